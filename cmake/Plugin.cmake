# The Corvane plug-in (VST3, LV2, Standalone) on the system's JUCE.

find_package(JUCE 7.0.5 CONFIG REQUIRED)

# Faults of the system's JUCE 7.0.5 plug-in wrappers, fixed in a copy of the module (the
# installed one cannot be edited), the way distributions carry patches:
# - VST3: the wrapper trusted the size field of the private-data trailer it appends to the
#   plug-in state, so a damaged state block read it past its end; it sized its channel scratch
#   by the block size the host announced, so a host sending longer blocks overran it; and the
#   values a plug-in sets while loading a program the host chose reached the host as edits.
# - LV2: the description gave the scale points of choice and switch parameters in normalised
#   values while their ranges are plain values, and left the preset properties undefined.
set(CORVANE_PATCHED_CLIENT "${CMAKE_BINARY_DIR}/juce-patched/juce_audio_plugin_client")
set(CORVANE_CLIENT_PATCHES
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-7.0.5-vst3-state-trailer.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-7.0.5-vst3-block-size.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-7.0.5-vst3-program-values.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-7.0.5-lv2-description.patch")
set(CORVANE_PATCH_SET "")
foreach(patch ${CORVANE_CLIENT_PATCHES})
    file(SHA256 "${patch}" patch_hash)
    string(APPEND CORVANE_PATCH_SET "${patch_hash}\n")
endforeach()
set(CORVANE_APPLIED_PATCH_SET "")
if(EXISTS "${CORVANE_PATCHED_CLIENT}/.patched")
    file(READ "${CORVANE_PATCHED_CLIENT}/.patched" CORVANE_APPLIED_PATCH_SET)
endif()
if(NOT CORVANE_APPLIED_PATCH_SET STREQUAL CORVANE_PATCH_SET)
    file(REMOVE_RECURSE "${CORVANE_PATCHED_CLIENT}")
    file(COPY "${JUCE_MODULES_DIR}/juce_audio_plugin_client" DESTINATION "${CMAKE_BINARY_DIR}/juce-patched")
    foreach(patch ${CORVANE_CLIENT_PATCHES})
        execute_process(COMMAND patch --batch --forward -p1 -d "${CORVANE_PATCHED_CLIENT}" -i "${patch}"
                        RESULT_VARIABLE patch_result OUTPUT_VARIABLE patch_output ERROR_VARIABLE patch_output)
        if(NOT patch_result EQUAL 0)
            message(FATAL_ERROR "Could not apply ${patch} to the JUCE plug-in wrappers:\n${patch_output}")
        endif()
    endforeach()
    file(WRITE "${CORVANE_PATCHED_CLIENT}/.patched" "${CORVANE_PATCH_SET}")
endif()
foreach(format VST3 LV2)
    set_property(TARGET juce_audio_plugin_client_${format} PROPERTY
                 INTERFACE_SOURCES "${CORVANE_PATCHED_CLIENT}/juce_audio_plugin_client_${format}.cpp")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CORVANE_CLIENT_PATCHES})

# Hosts save sessions by this URI: it must never depend on where the bundle lies.
set(CORVANE_LV2_URI "https://hollowmere.audio/plugins/corvane")

# Windows has no LV2 hosts to speak of, and shows a program's icon from the program itself
# (cmake/Windows.cmake holds the rest of that build).
set(CORVANE_PLUGIN_FORMATS VST3 LV2 Standalone)
set(CORVANE_PLUGIN_ICONS "")
if(WIN32)
    set(CORVANE_PLUGIN_FORMATS VST3 Standalone)
    set(CORVANE_PLUGIN_ICONS
        ICON_BIG "${PROJECT_SOURCE_DIR}/resources/icons/hicolor/256x256/apps/corvane.png"
        ICON_SMALL "${PROJECT_SOURCE_DIR}/resources/icons/hicolor/32x32/apps/corvane.png")
endif()

juce_add_plugin(Corvane
    COMPANY_NAME "Hollowmere"
    COMPANY_WEBSITE "https://hollowmere.audio"
    PRODUCT_NAME "Corvane"
    VERSION ${PROJECT_VERSION}
    PLUGIN_MANUFACTURER_CODE Hlwm
    PLUGIN_CODE Crvn
    FORMATS ${CORVANE_PLUGIN_FORMATS}
    ${CORVANE_PLUGIN_ICONS}
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Instrument Synth
    LV2URI "${CORVANE_LV2_URI}")

# The patched wrapper's own includes of its module must find the copy, never the installed
# original: compilers that tell headers apart by path (clang) would otherwise read both.
foreach(module Corvane_VST3 Corvane_LV2)
    if(TARGET ${module})
        target_include_directories(${module} BEFORE PRIVATE "${CMAKE_BINARY_DIR}/juce-patched")
    endif()
endforeach()

# The shipped binaries resolve every symbol when they are loaded, so their relocations can be
# made read-only at once (full RELRO), as Debian hardens its own packages.
if(NOT CORVANE_SANITIZE AND NOT WIN32)
    foreach(binary Corvane_VST3 Corvane_LV2 Corvane_Standalone)
        target_link_options(${binary} PRIVATE "LINKER:-z,relro,-z,now")
    endforeach()
endif()

# clang links its sanitizer runtimes into executables only; a sanitized plug-in module finds
# them in the host that loads it, so its link may not insist on resolving everything.
if(CORVANE_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    foreach(module Corvane_VST3 Corvane_LV2)
        target_link_options(${module} PRIVATE "-Wl,-z,undefs")
    endforeach()
endif()

file(GLOB CORVANE_PLUGIN_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/plugin/*.cpp
    ${PROJECT_SOURCE_DIR}/editor/*.cpp)
set(CORVANE_VINTAGE_FILTER_SOURCE ${PROJECT_SOURCE_DIR}/filters/VintageFilter.cpp)
if(EXISTS ${CORVANE_VINTAGE_FILTER_SOURCE})
    list(APPEND CORVANE_PLUGIN_SOURCES ${CORVANE_VINTAGE_FILTER_SOURCE})
endif()

target_sources(Corvane PRIVATE ${CORVANE_PLUGIN_SOURCES})
target_include_directories(Corvane PUBLIC
    ${PROJECT_SOURCE_DIR}/plugin
    ${PROJECT_SOURCE_DIR}/editor
    ${PROJECT_SOURCE_DIR}/filters)

target_compile_definitions(Corvane
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        # The system JUCE ignores LV2URI above and would default the URI to the product name.
        JucePlugin_LV2URI="${CORVANE_LV2_URI}")

target_link_libraries(Corvane
    PRIVATE
        corvane_engine
        corvane_filters
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_lto_flags
        juce::juce_recommended_warning_flags)

# Embedded images, fonts and the keyboard geometry.
if(EXISTS ${PROJECT_SOURCE_DIR}/cmake/Resources.cmake)
    include(${PROJECT_SOURCE_DIR}/cmake/Resources.cmake)
    target_link_libraries(Corvane PRIVATE corvane_resources)
endif()

# Where the built bundles end up, for the install step and the host-level tests.
set(CORVANE_ARTEFACTS_DIR "${CMAKE_CURRENT_BINARY_DIR}/Corvane_artefacts/$<CONFIG>")
