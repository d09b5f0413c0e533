# Runs corvane-render and checks its outcome.
#   TOOL     the executable
#   INPUT    MIDI file (optional; without it the demo phrase is rendered)
#   OUTPUT   WAV file to write
#   EXPECT   success: exit code 0 and a non-empty OUTPUT;
#            failure: exit code exactly 1 (a crash gives a signal, not 1) and no OUTPUT
#   PATTERN  text that must appear in the tool's output (stdout and stderr)
#   CHECK    for a success, the arguments of check_render.py that say what the render must
#            sound like (its level, and the pitch of known notes), as one ;-separated list
#   PYTHON   the Python interpreter that runs check_render.py
set(args -o ${OUTPUT})
if(DEFINED INPUT)
    list(APPEND args ${INPUT})
endif()
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${TOOL} ${args}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
message(STATUS "exit: ${rc}\n${out}${err}")

if(EXPECT STREQUAL "success")
    if(NOT rc STREQUAL "0")
        message(FATAL_ERROR "expected success, got '${rc}'")
    endif()
    if(NOT EXISTS ${OUTPUT})
        message(FATAL_ERROR "no ${OUTPUT} was written")
    endif()
    if(DEFINED CHECK)
        execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_render.py ${OUTPUT} ${CHECK}
            RESULT_VARIABLE checked OUTPUT_VARIABLE report ERROR_VARIABLE problems TIMEOUT 120)
        message(STATUS "${report}")
        if(NOT checked STREQUAL "0")
            message(FATAL_ERROR "the render does not sound as it should:\n${problems}")
        endif()
    endif()
else()
    if(NOT rc STREQUAL "1")
        message(FATAL_ERROR "expected exit code 1, got '${rc}'")
    endif()
    if(EXISTS ${OUTPUT})
        message(FATAL_ERROR "a failed render left ${OUTPUT} behind")
    endif()
endif()

if(NOT "${out}${err}" MATCHES "${PATTERN}")
    message(FATAL_ERROR "output does not mention '${PATTERN}'")
endif()
