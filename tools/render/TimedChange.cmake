# A parameter set during the render takes effect at the block that holds its time: the
# Moog at 800 Hz switched Off at 1 s renders as the Moog alone up to that block, crossfades
# to the unfiltered sound within that block (the fade lasts 5 ms, 240 samples, shorter than
# a block), and renders as the unfiltered render from the next block on (switched Off, the
# filter plays the input a latency late, which it keeps whichever type plays).
#   TOOL, DIR
set(switched ${DIR}/at-switched.wav)
set(moog ${DIR}/at-moog.wav)
set(dry ${DIR}/at-dry.wav)
set(common -f -r 48000 -b 512 -t 0.5)
execute_process(COMMAND ${TOOL} ${common} -p filterType=Moog -p filterCutoff=800 --at 1 filterType=Off -o ${switched}
                RESULT_VARIABLE rc1 OUTPUT_VARIABLE out1 ERROR_VARIABLE err1 TIMEOUT 120)
execute_process(COMMAND ${TOOL} ${common} -p filterType=Moog -p filterCutoff=800 -o ${moog}
                RESULT_VARIABLE rc2 OUTPUT_VARIABLE out2 ERROR_VARIABLE err2 TIMEOUT 120)
execute_process(COMMAND ${TOOL} ${common} -p filterType=Off -o ${dry}
                RESULT_VARIABLE rc3 OUTPUT_VARIABLE out3 ERROR_VARIABLE err3 TIMEOUT 120)
message(STATUS "${out1}${err1}${out2}${err2}${out3}${err3}")
if(NOT rc1 STREQUAL "0" OR NOT rc2 STREQUAL "0" OR NOT rc3 STREQUAL "0")
    message(FATAL_ERROR "renders failed: ${rc1}, ${rc2}, ${rc3}")
endif()

# Byte offset of the samples: after the "data" chunk's id and size.
file(READ ${switched} header LIMIT 256 HEX)
string(FIND "${header}" "64617461" at)
math(EXPR data "${at} / 2 + 8")

set(switchBlock 47616)                     # 93 blocks of 512: the block that holds 1 s
math(EXPR headBytes "${switchBlock} * 4")
math(EXPR tailStart "${data} + (${switchBlock} + 512) * 4")

file(READ ${switched} a OFFSET ${data} LIMIT ${headBytes} HEX)
file(READ ${moog} b OFFSET ${data} LIMIT ${headBytes} HEX)
if(NOT a STREQUAL b)
    message(FATAL_ERROR "before the change the render differs from the Moog's")
endif()

file(READ ${switched} a OFFSET ${tailStart} HEX)
file(READ ${dry} b OFFSET ${tailStart} HEX)
file(READ ${moog} c OFFSET ${tailStart} HEX)
if(NOT a STREQUAL b)
    message(FATAL_ERROR "after the change the render differs from the unfiltered one")
endif()
if(a STREQUAL c)
    message(FATAL_ERROR "the change did nothing: the Moog plays on")
endif()
