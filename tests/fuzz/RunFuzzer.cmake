# Runs one fuzzer over a fresh copy of its seeds and fails on any finding (a
# crash, a sanitizer report, a leak or a broken invariant).
# RUNS > 0: that many executions from a fixed seed, so every machine tries
# very nearly the same inputs however fast it is (SECONDS only caps a slow
# one). Not exactly the same: coverage differs a little from run to run.
# RUNS = -1: a search for new findings that lasts SECONDS.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(
    COMMAND "${FUZZER}" "${WORK}" "${SEEDS}" -runs=${RUNS} -max_total_time=${SECONDS} -seed=1 -print_final_stats=1
            -max_len=65536 -timeout=10 -rss_limit_mb=2048 -artifact_prefix=${WORK}/
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} found a failure; the input is in ${WORK}")
endif()
