# cmake -DTOOL=corvane-artwork -DRESOURCES=resources -DWORK=dir -P CheckSpotsChanges.cmake
# The tool's --check fails on pictures that are not what it draws, and names them: in a copy
# of the resources, one icon is swapped for another size, and the picture of key 5 (an F) for
# that of key 7 (a G), of the same size but cut around other black keys.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${RESOURCES}/" DESTINATION "${WORK}")

execute_process(COMMAND "${TOOL}" --check "${WORK}" RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the untouched copy does not pass:\n${out}")
endif()

file(COPY_FILE "${WORK}/icons/hicolor/64x64/apps/corvane.png" "${WORK}/icons/hicolor/48x48/apps/corvane.png")
file(COPY_FILE "${WORK}/key_07.png" "${WORK}/key_05.png")
execute_process(COMMAND "${TOOL}" --check "${WORK}" RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0)
    message(FATAL_ERROR "--check passed pictures that differ:\n${out}")
endif()
foreach(expected "icons/hicolor/48x48/apps/corvane.png: 64 x 64 instead of 48 x 48" "key_05.png: " " pixels differ, by up to " "58 of 60 pictures")
    string(FIND "${out}" "${expected}" at)
    if(at LESS 0)
        message(FATAL_ERROR "--check did not report \"${expected}\":\n${out}")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
