# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 compilers, posix thread model (the
# one whose libstdc++ has std::thread and std::mutex). Everything the programs need from the
# compiler's runtime (libgcc, libstdc++, winpthread) is linked in statically, so a built
# program or plug-in needs nothing but the DLLs Windows itself has.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CORVANE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CORVANE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CORVANE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${CORVANE_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${CORVANE_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${CORVANE_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers for Windows come from the cross prefix (and the libraries built for it
# beside the build, added through CMAKE_PREFIX_PATH); programs run at build time are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${CORVANE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")


# The framework's CMake package is the build machine's own (its modules are sources, its helper
# juceaide a program run at build time): found among the host's packages, not the cross prefix's.
file(GLOB CORVANE_HOST_JUCE_DIRS "/usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake/JUCE-*")
if(CORVANE_HOST_JUCE_DIRS)
    list(GET CORVANE_HOST_JUCE_DIRS 0 JUCE_DIR)
endif()
