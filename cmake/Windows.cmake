# Corvane for 64-bit Windows, cross-built with MinGW-w64 (cmake/toolchains/mingw-w64-x86_64.cmake;
# scripts/windows.sh configures, builds and tests it): the VST3 and the standalone, no LV2.

# The Linux tests and benchmarks need libraries built for Linux; the Windows build has tests of
# its own, run under Wine (tests/windows).
set(CORVANE_WITH_TESTS OFF)
set(CORVANE_WITH_BENCH OFF)

# The system's JUCE modules leave out the zlib, libpng and libjpeg sources they bundle upstream
# and include the libraries' headers instead. Debian has zlib built for MinGW-w64 (the framework
# links it as "z"); libpng and libjpeg are built for Windows from their Debian sources into
# CORVANE_WINDOWS_DEPS. All three are linked statically, like the compiler's runtime.
set(CORVANE_WINDOWS_DEPS "" CACHE PATH "Prefix holding libpng and libjpeg built for Windows")
foreach(library png jpeg)
    if(NOT EXISTS "${CORVANE_WINDOWS_DEPS}/lib/lib${library}.a")
        message(FATAL_ERROR "No lib${library}.a in CORVANE_WINDOWS_DEPS (\"${CORVANE_WINDOWS_DEPS}\"): "
                            "scripts/windows.sh builds both from their Debian sources")
    endif()
endforeach()

add_library(corvane_windows_image_libraries INTERFACE)
target_include_directories(corvane_windows_image_libraries INTERFACE "${CORVANE_WINDOWS_DEPS}/include")
target_link_libraries(corvane_windows_image_libraries INTERFACE
    "${CORVANE_WINDOWS_DEPS}/lib/libpng.a" "${CORVANE_WINDOWS_DEPS}/lib/libjpeg.a" z)
target_link_libraries(juce_graphics INTERFACE corvane_windows_image_libraries)

# After building the VST3 the framework marks its bundle as a system folder (Windows' attrib +s),
# so that Explorer shows the bundle's icon from its desktop.ini. The build machine has no such
# attribute and no attrib: the command does nothing here, and the installer marks the installed
# bundle.
add_executable(attrib IMPORTED)
set_target_properties(attrib PROPERTIES IMPORTED_LOCATION /bin/true)

# Faults of the system's JUCE 7.0.5 that only a MinGW-w64 build meets, fixed in a copy of the
# module as cmake/Plugin.cmake fixes the plug-in wrappers:
# - juce_graphics: the JPEG reader names a `boolean` type inside its libjpeg namespace, which
#   only its bundled libjpeg declares there for MinGW; with the system's libjpeg the type is the
#   one Windows' own headers declare globally, and libjpeg's Windows configuration leaves it to them.
function(corvane_patch_framework_module module)
    set(copy "${CMAKE_BINARY_DIR}/juce-patched-windows/${module}")
    set(patch_set "")
    foreach(patch ${ARGN})
        file(SHA256 "${patch}" patch_hash)
        string(APPEND patch_set "${patch_hash}\n")
    endforeach()
    set(applied_patch_set "")
    if(EXISTS "${copy}/.patched")
        file(READ "${copy}/.patched" applied_patch_set)
    endif()
    if(NOT applied_patch_set STREQUAL patch_set)
        file(REMOVE_RECURSE "${copy}")
        file(COPY "${JUCE_MODULES_DIR}/${module}" DESTINATION "${CMAKE_BINARY_DIR}/juce-patched-windows")
        foreach(patch ${ARGN})
            execute_process(COMMAND patch --batch --forward -p1 -d "${copy}" -i "${patch}"
                            RESULT_VARIABLE patch_result OUTPUT_VARIABLE patch_output ERROR_VARIABLE patch_output)
            if(NOT patch_result EQUAL 0)
                message(FATAL_ERROR "Could not apply ${patch} to the JUCE module ${module}:\n${patch_output}")
            endif()
        endforeach()
        file(WRITE "${copy}/.patched" "${patch_set}")
    endif()
    # The module's translation units come from the copy; its headers are unchanged.
    get_target_property(sources ${module} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^${JUCE_MODULES_DIR}/${module}/" "${copy}/")
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "${sources}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARGN})
endfunction()

corvane_patch_framework_module(juce_graphics
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-7.0.5-mingw-system-jpeg.patch")

include(${PROJECT_SOURCE_DIR}/cmake/WindowsInstaller.cmake)

enable_testing()
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/windows ${CMAKE_BINARY_DIR}/tests/windows)
