# Renders with some parameters and a saved state, then again from that state:
# the two WAV files must be identical.
#   TOOL, DIR
set(first ${DIR}/roundtrip-first.wav)
set(second ${DIR}/roundtrip-second.wav)
set(state ${DIR}/roundtrip.state)
file(REMOVE ${first} ${second} ${state})
execute_process(COMMAND ${TOOL} -v 12 -p filterType=SH-101 -p filterCutoff=900 -p filterResonance=0.6
                        -p tuning=3 -t 0.5 -o ${first} --save-state ${state}
                RESULT_VARIABLE rc1 OUTPUT_VARIABLE out1 ERROR_VARIABLE err1 TIMEOUT 120)
execute_process(COMMAND ${TOOL} --state ${state} -t 0.5 -o ${second}
                RESULT_VARIABLE rc2 OUTPUT_VARIABLE out2 ERROR_VARIABLE err2 TIMEOUT 120)
message(STATUS "${out1}${err1}${out2}${err2}")
if(NOT rc1 STREQUAL "0" OR NOT rc2 STREQUAL "0")
    message(FATAL_ERROR "renders failed: ${rc1}, ${rc2}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${first} ${second} RESULT_VARIABLE same)
if(NOT same STREQUAL "0")
    message(FATAL_ERROR "the render from the saved state differs")
endif()
