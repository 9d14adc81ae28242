# Fuzzes FUZZER for SECONDS from a fresh copy of the SEEDS corpus in WORK; fails on a crash.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/root)
file(GLOB seeds ${SEEDS}/*)
if(seeds)
  file(COPY ${seeds} DESTINATION ${WORK}/corpus)
endif()
# Tokens of the input format, when the target has a dictionary beside it.
set(dictionary "")
if(DICTIONARY AND EXISTS ${DICTIONARY})
  set(dictionary -dict=${DICTIONARY})
endif()
# The parser library leaks its string buffer on some parse errors; that is not ours to fix.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LSAN_OPTIONS=suppressions=${SUPPRESSIONS}
                        ${FUZZER} -max_total_time=${SECONDS} -print_final_stats=1 ${dictionary}
                        -artifact_prefix=${WORK}/ ${WORK}/corpus
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "fuzzer found a failing input (kept in ${WORK})")
endif()
