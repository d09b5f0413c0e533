# Installing Corvane system-wide, and the Debian package made from that installation:
#   cpack -G DEB --config <build>/CPackConfig.cmake  ->  corvane_<version>_<arch>.deb
# It packages what the build folder has already built (see CMAKE_SKIP_INSTALL_ALL_DEPENDENCY
# below): the plug-ins in the folders hosts scan, the standalone as /usr/bin/corvane with
# its menu entry, icons and manual page, and the copyright and changelog Debian asks for.

include(GNUInstallDirs)

# Packaging never starts a build of everything (benchmarks, tools and tests included):
# whoever packages builds the plug-in's targets first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CORVANE_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
set(CORVANE_PACKAGE_STAGING "${CMAKE_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${CORVANE_PACKAGE_STAGING}")

# The changelog names the version it releases; the project names it too, and they must agree.
file(STRINGS "${CORVANE_PACKAGING_DIR}/changelog" changelog_head LIMIT_COUNT 1)
string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}")
if(NOT changelog_head MATCHES "^corvane \\(${version_pattern}\\) ")
    message(FATAL_ERROR "packaging/changelog starts with \"${changelog_head}\", "
                        "not with an entry for version ${PROJECT_VERSION}")
endif()

# Debian wants the changelog and the manual page compressed to the maximum, without a timestamp.
# The manual page names the version in its footer.
configure_file("${CORVANE_PACKAGING_DIR}/corvane.1" "${CORVANE_PACKAGE_STAGING}/corvane.1" @ONLY)
foreach(source "${CORVANE_PACKAGING_DIR}/changelog" "${CORVANE_PACKAGE_STAGING}/corvane.1")
    get_filename_component(name "${source}" NAME)
    execute_process(COMMAND gzip -9 -n -c "${source}"
                    OUTPUT_FILE "${CORVANE_PACKAGE_STAGING}/${name}.gz"
                    RESULT_VARIABLE gzip_result)
    if(NOT gzip_result EQUAL 0)
        message(FATAL_ERROR "Could not compress ${source}")
    endif()
endforeach()

# The copyright file carries the fonts' licence from its one copy beside the fonts, in the
# copyright format's layout: every line indented by one space, empty lines as " .".
file(READ "${PROJECT_SOURCE_DIR}/resources/fonts/OFL.txt" ofl)
string(REPLACE "\r" "" ofl "${ofl}")
string(STRIP "${ofl}" ofl)
string(REGEX REPLACE "[ \t]+\n" "\n" ofl "${ofl}")
string(REGEX REPLACE "\n\n" "\n.\n" ofl "${ofl}")
string(REGEX REPLACE "\n\n" "\n.\n" ofl "${ofl}")
string(REPLACE "\n" "\n " CORVANE_OFL_TEXT " ${ofl}")
configure_file("${CORVANE_PACKAGING_DIR}/copyright.in" "${CORVANE_PACKAGE_STAGING}/copyright" @ONLY)

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${CORVANE_PACKAGING_DIR}/changelog" "${CORVANE_PACKAGING_DIR}/corvane.1")

# The plug-in bundles as the build laid them out, into the folders hosts scan.
install(DIRECTORY "${CORVANE_ARTEFACTS_DIR}/VST3/Corvane.vst3" DESTINATION lib/vst3
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(DIRECTORY "${CORVANE_ARTEFACTS_DIR}/LV2/Corvane.lv2" DESTINATION lib/lv2
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(PROGRAMS "${CORVANE_ARTEFACTS_DIR}/Standalone/Corvane" DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME corvane)

# Installed binaries lose their symbols and notes the way Debian's own packages do.
foreach(entry "lib/vst3/Corvane.vst3/Contents/x86_64-linux/Corvane.so|--strip-unneeded"
              "lib/lv2/Corvane.lv2/libCorvane.so|--strip-unneeded"
              "${CMAKE_INSTALL_BINDIR}/corvane|--strip-all")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 file)
    list(GET entry 1 mode)
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_STRIP}\" ${mode} --remove-section=.comment --remove-section=.note
                                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\"
                            RESULT_VARIABLE strip_result)
            if(NOT strip_result EQUAL 0)
                message(FATAL_ERROR \"Could not strip ${file}\")
            endif()
        endif()")
endforeach()

install(FILES "${CORVANE_PACKAGING_DIR}/corvane.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/resources/icons/hicolor" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES "${CORVANE_PACKAGE_STAGING}/corvane.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${CORVANE_PACKAGE_STAGING}/copyright" "${CORVANE_PACKAGE_STAGING}/changelog.gz"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvane)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR Hollowmere)
set(CPACK_PACKAGE_CONTACT "Hollowmere <packages@hollowmere.audio>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-operator FM synthesizer plug-in (VST3, LV2) and application")
set(CPACK_PACKAGE_DESCRIPTION
"Corvane models a small portable home keyboard of the 1980s down to its
firmware and its FM sound chip, with an optional post filter modelled on
classic analogue filters (Moog ladder, TB-303 diode ladder, SH-101, Wasp,
MS-20). It plays 300 voices in three banks of 100: the keyboard's own,
TECHNO/ELECTRO voices and a USER bank of voices saved from its editor.

This package holds the VST3 plug-in, the LV2 plug-in and the desktop
application, with its menu entry.")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://hollowmere.audio")
# The dependencies are those dpkg-shlibdeps finds for the libraries the binaries link, and the
# X11 libraries the framework opens at run time, which no link names: a window needs the first
# two; cursor shapes, the monitors' layout and holding off the screen saver use the others
# when they are there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxcursor1, libxinerama1, libxrandr2, libxss1")
include(CPack)
