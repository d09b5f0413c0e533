# cmake -DCPACK=cpack -DBUILD_DIR=... -DOUT_DIR=... -DDEB=... -P BuildPackage.cmake
# Makes the Debian package from what BUILD_DIR has built, into OUT_DIR, and checks it is DEB.
file(REMOVE_RECURSE "${OUT_DIR}")
execute_process(COMMAND "${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${OUT_DIR}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cpack failed")
endif()
if(NOT EXISTS "${DEB}")
    file(GLOB made "${OUT_DIR}/*.deb")
    message(FATAL_ERROR "cpack made \"${made}\", not ${DEB}")
endif()
