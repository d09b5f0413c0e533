# Runs corvane-render and checks its outcome.
#   TOOL     the executable
#   INPUT    MIDI file (optional; without it the demo phrase is rendered)
#   OUTPUT   WAV file to write
#   EXPECT   success: exit code 0 and a non-empty OUTPUT;
#            failure: exit code exactly 1 (a crash gives a signal, not 1) and no OUTPUT
#   PATTERN  text that must appear in the tool's output (stdout and stderr)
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
    file(SIZE ${OUTPUT} size)
    if(size LESS 1000)
        message(FATAL_ERROR "${OUTPUT} holds only ${size} bytes")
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
