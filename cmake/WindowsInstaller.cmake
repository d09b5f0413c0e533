# The Windows packages, made from what the build has built (target corvane_windows_installer):
#   installer/Corvane-<version>-windows-x64-setup.exe   the NSIS installer (packaging/windows)
#   installer/Corvane-<version>-windows-x64-vst3.zip    the VST3 bundle alone, for copying by hand
# The binaries are shipped without their debug information.

find_program(CORVANE_MAKENSIS makensis)
if(NOT CORVANE_MAKENSIS)
    message(STATUS "No makensis: the Windows installer cannot be made")
    return()
endif()

set(CORVANE_INSTALLER_DIR "${CMAKE_BINARY_DIR}/installer")
set(CORVANE_INSTALLER_STAGE "${CORVANE_INSTALLER_DIR}/stage")
set(CORVANE_INSTALLER "${CORVANE_INSTALLER_DIR}/Corvane-${PROJECT_VERSION}-windows-x64-setup.exe")
set(CORVANE_BUNDLE_ZIP "${CORVANE_INSTALLER_DIR}/Corvane-${PROJECT_VERSION}-windows-x64-vst3.zip")
get_target_property(CORVANE_INSTALLER_ICON Corvane JUCE_ICON_FILE)
configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/Corvane.nsi.in" "${CORVANE_INSTALLER_DIR}/Corvane.nsi" @ONLY)

set(stage_bundle "${CORVANE_INSTALLER_STAGE}/Corvane.vst3")
add_custom_command(
    OUTPUT "${CORVANE_INSTALLER}" "${CORVANE_BUNDLE_ZIP}"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${CORVANE_INSTALLER_STAGE}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CORVANE_INSTALLER_STAGE}"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${CORVANE_ARTEFACTS_DIR}/VST3/Corvane.vst3" "${stage_bundle}"
    COMMAND ${CMAKE_COMMAND} -E copy "${CORVANE_ARTEFACTS_DIR}/Standalone/Corvane.exe" "${CORVANE_INSTALLER_STAGE}"
    COMMAND ${CMAKE_STRIP} --strip-debug "${stage_bundle}/Contents/x86_64-win/Corvane.vst3" "${CORVANE_INSTALLER_STAGE}/Corvane.exe"
    COMMAND ${CMAKE_COMMAND} -E copy "${PROJECT_SOURCE_DIR}/LICENSE" "${CORVANE_INSTALLER_STAGE}/LICENSE.txt"
    COMMAND ${CMAKE_COMMAND} -E copy "${PROJECT_SOURCE_DIR}/resources/fonts/OFL.txt" "${CORVANE_INSTALLER_STAGE}/Fonts licence.txt"
    COMMAND ${CMAKE_COMMAND} -E chdir "${CORVANE_INSTALLER_STAGE}"
            ${CMAKE_COMMAND} -E tar cf "${CORVANE_BUNDLE_ZIP}" --format=zip Corvane.vst3
    COMMAND ${CORVANE_MAKENSIS} -V2 -NOCD "${CORVANE_INSTALLER_DIR}/Corvane.nsi"
    DEPENDS Corvane_VST3 Corvane_Standalone "${CORVANE_INSTALLER_DIR}/Corvane.nsi"
            "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/resources/fonts/OFL.txt"
    COMMENT "Making the Windows installer and the VST3 zip"
    VERBATIM)
add_custom_target(corvane_windows_installer DEPENDS "${CORVANE_INSTALLER}" "${CORVANE_BUNDLE_ZIP}")
