# Runs corvane-bank's commands on files in DIR and checks their outcome.
#   TOOL  the executable
#   DIR   a scratch folder, emptied first

file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})

# The user's own bank lives under HOME: a scratch one here.
set(ENV{HOME} ${DIR}/home)
unset(ENV{XDG_CONFIG_HOME})
set(own_bank "${DIR}/home/.config/Application Support/Hollowmere/Corvane/User Bank.json")

set(hex "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef")
set(line "corvane-voice/1 ${hex} 09 SHARED BASS")

# run(<expected exit code> <pattern the output must match> args...)
function(run expected pattern)
    execute_process(COMMAND ${TOOL} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
    if(NOT rc STREQUAL "${expected}")
        message(FATAL_ERROR "corvane-bank ${ARGN}: exit '${rc}', expected ${expected}\n${out}${err}")
    endif()
    if(NOT "${out}${err}" MATCHES "${pattern}")
        message(FATAL_ERROR "corvane-bank ${ARGN}: output does not match '${pattern}'\n${out}${err}")
    endif()
    set(output "${out}" PARENT_SCOPE)
endfunction()

# A file that does not exist yet is created as a bank with the voice in its slot, in the
# plug-in's format (CR LF line ends, 100 entries).
set(bank ${DIR}/bank.json)
run(0 "" put ${bank} 7 "${line}")
file(READ ${bank} text)
file(READ ${bank} bytes HEX)
if(NOT text MATCHES "\"format\": \"Corvane user bank\"" OR NOT bytes MATCHES "^7b0d0a")
    message(FATAL_ERROR "the written bank is not in the plug-in's format:\n${text}")
endif()
string(REGEX MATCHALL "\"voice\"" voices "${text}")
list(LENGTH voices count)
if(NOT count EQUAL 100)
    message(FATAL_ERROR "the written bank holds ${count} voices, not 100")
endif()

run(0 "07  SHARED BASS\n" list ${bank})
run(0 "00  INIT\n" list ${bank})
run(0 "" voice ${bank} 7)
if(NOT output STREQUAL "${line}\n")
    message(FATAL_ERROR "slot 7 reads back as '${output}', not '${line}'")
endif()
run(0 "100 slots" check ${bank})

# A name is stored as the bank stores names.
run(0 "" put ${bank} 99 "corvane-voice/1 ${hex} 00 lead (soft)")
run(0 "99  LEAD \\(SOFT\\)" list ${bank})

# Wrong slots and wrong lines change nothing.
file(SHA256 ${bank} before)
foreach(slot 100 -1 x 007 1.5)
    run(1 "from 0 to 99" voice ${bank} "${slot}")
    run(1 "from 0 to 99" put ${bank} "${slot}" "${line}")
endforeach()
foreach(bad "corvane-voice/2 ${hex} 00 NAME" "corvane-voice/1 ${hex} 0c NAME" "hello"
            "corvane-voice/1 ${hex} 00 SEVENTEEN CHARACTE")
    run(1 "not a voice line" put ${bank} 3 "${bad}")
endforeach()
file(SHA256 ${bank} after)
if(NOT before STREQUAL after)
    message(FATAL_ERROR "a refused command changed the bank")
endif()

# Files it cannot read: every command says so and leaves them alone.
run(1 "no such file" list ${DIR}/missing.json)
run(1 "no such file" check ${DIR}/missing.json)
run(1 "no such file" voice ${DIR}/missing.json 0)
file(WRITE ${DIR}/garbage.json "this is no bank {")
file(WRITE ${DIR}/noslots.json "{\"format\": \"Corvane user bank\", \"version\": 1}")
file(WRITE ${DIR}/deep.json "{\"slots\": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}")
foreach(name garbage noslots deep)
    file(SHA256 ${DIR}/${name}.json before)
    run(1 "not a Corvane bank file" list ${DIR}/${name}.json)
    run(1 "not a Corvane bank file" check ${DIR}/${name}.json)
    run(1 "not a Corvane bank file" put ${DIR}/${name}.json 0 "${line}")
    file(SHA256 ${DIR}/${name}.json after)
    if(NOT before STREQUAL after)
        message(FATAL_ERROR "put changed the unreadable ${name}.json")
    endif()
endforeach()

# A damaged bank still lists, and check names what is wrong with it.
file(WRITE ${DIR}/damaged.json "{\"slots\": [{\"name\": \"ONE\", \"voice\": \"${hex}\"}, {\"name\": \"TWO\", \"voice\": \"12zz\"}]}")
run(0 "00  ONE\n01  INIT\n" list ${DIR}/damaged.json)
run(1 "slot 01: its voice.*2 slots; 98 are missing.*damaged" check ${DIR}/damaged.json)

# A file it cannot write: its folder is a plain file.
file(WRITE ${DIR}/plain "not a folder")
run(1 "could not be written" put ${DIR}/plain/bank.json 0 "${line}")

# This user's own bank: where it lives, exported while it has no file yet (100 empty slots),
# filled from a bank file with the bank as it was kept beside it, and exported again.
run(0 "^${own_bank}\n$" where)
run(0 "" export ${DIR}/exported.json)
run(0 "100 slots" check ${DIR}/exported.json)
run(0 "07  INIT\n" list ${DIR}/exported.json)
run(0 "imported 100 slots" import ${bank})
run(0 "07  SHARED BASS\n" list ${own_bank})
run(0 "07  INIT\n" list "${DIR}/home/.config/Application Support/Hollowmere/Corvane/User Bank backup.json")
run(0 "" export ${DIR}/exported.json)
run(0 "" voice ${DIR}/exported.json 7)
if(NOT output STREQUAL "${line}\n")
    message(FATAL_ERROR "slot 7 of the exported bank reads '${output}', not '${line}'")
endif()

# An import takes only the slots it can read; one with none changes nothing.
run(0 "imported 1 slot into" import ${DIR}/damaged.json)
run(0 "00  ONE\n01  INIT\n" list ${own_bank})
run(0 "\n07  SHARED BASS\n" list ${own_bank})
file(SHA256 ${own_bank} before)
run(1 "not a Corvane bank file" import ${DIR}/garbage.json)
run(1 "not a Corvane bank file" import ${DIR}/missing.json)
file(SHA256 ${own_bank} after)
if(NOT before STREQUAL after)
    message(FATAL_ERROR "a refused import changed the user's bank")
endif()

# A wrong command line.
run(2 "usage" list)
run(2 "usage" copy ${bank})
run(2 "usage" where ${bank})
run(2 "usage" import)
