# The editor's embedded resources: pictures, keyboard geometry and fonts.
# Lookups go by the original file name (see theme::image); the symbols are
# derived from the file names (logo_png, key_00_png, BarlowCondensedMedium_ttf).

set(CORVANE_RESOURCE_DIR ${PROJECT_SOURCE_DIR}/resources)

set(CORVANE_RESOURCE_FILES
    ${CORVANE_RESOURCE_DIR}/logo.png
    ${CORVANE_RESOURCE_DIR}/keyboard.png
    ${CORVANE_RESOURCE_DIR}/keys.json
    ${CORVANE_RESOURCE_DIR}/fonts/Barlow-Regular.ttf
    ${CORVANE_RESOURCE_DIR}/fonts/BarlowCondensed-Bold.ttf
    ${CORVANE_RESOURCE_DIR}/fonts/BarlowCondensed-Medium.ttf
    ${CORVANE_RESOURCE_DIR}/fonts/BarlowCondensed-SemiBold.ttf)

foreach(key RANGE 0 48)
    if(key LESS 10)
        set(key "0${key}")
    endif()
    list(APPEND CORVANE_RESOURCE_FILES ${CORVANE_RESOURCE_DIR}/key_${key}.png)
endforeach()

juce_add_binary_data(corvane_resources
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${CORVANE_RESOURCE_FILES})
