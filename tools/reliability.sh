#!/usr/bin/env bash
# The reliability stage, run after the normal tests:
#   1. the unit tests, the fault tests, the pinned replay, the short soak and the recorded-game
#      checker on its crafted and worst files on a build with AddressSanitizer (leaks included)
#      and UndefinedBehaviorSanitizer (gcc, build/asan); any sanitizer report fails the stage;
#   2. bounded runs of the high-score file fuzzer, of the recorded-game file fuzzer (seeded with
#      the crafted files too) and of the board's submission handler (clang and libFuzzer,
#      build/fuzz), each for the fuzzing time.
# usage: tools/reliability.sh [--fuzz-seconds N] [--soak-frames N]
#   (defaults 60 and 100000; MTF_FUZZ_SECONDS and MTF_SOAK_FRAMES do the same; the builds go
#   under build/, or under MTF_RELIABILITY_BUILD when set)
# Needs g++, clang and libclang-rt-14-dev (./test installs them). The tests that need an X server
# are left out here: the normal run has them.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
fuzzseconds="${MTF_FUZZ_SECONDS:-60}"
soakframes="${MTF_SOAK_FRAMES:-100000}"
while [ $# -gt 0 ]; do
    case "$1" in
    --fuzz-seconds) fuzzseconds="$2"; shift 2 ;;
    --soak-frames) soakframes="$2"; shift 2 ;;
    *) echo "usage: tools/reliability.sh [--fuzz-seconds N] [--soak-frames N]" >&2; exit 2 ;;
    esac
done
jobs="$(nproc)"
builds="${MTF_RELIABILITY_BUILD:-$here/build}"
asan="$builds/asan"
fuzz="$builds/fuzz"
logs="$builds/reliability-logs"
mkdir -p "$logs"
rm -f "$logs"/*.log

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$here/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
start=$SECONDS
step() { echo "== reliability: $* ($((SECONDS - start)) s)"; }

# Runs a command with its output kept in a log; fails on a bad exit or on any sanitizer report
# (a report in a forked child shows up in the log even when the parent survives it).
run() {
    local name="$1"
    shift
    local status=0
    "$@" >"$logs/$name.log" 2>&1 || status=$?
    if [ $status -ne 0 ] || grep -qE "runtime error:|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer" "$logs/$name.log"; then
        tail -n 60 "$logs/$name.log"
        echo "reliability: $name failed (exit $status); the whole output is in $logs/$name.log" >&2
        exit 1
    fi
}

step "1/2 sanitizer build (gcc, -fsanitize=address,undefined)"
cmake -S "$here" -B "$asan" -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O0" -DCMAKE_C_FLAGS_DEBUG="-g -O0" \
    -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_C_FLAGS="$sanitize" >"$logs/asan-configure.log" 2>&1 ||
    { cat "$logs/asan-configure.log"; exit 1; }
cmake --build "$asan" -j"$jobs" --target unit_tests reliability_tests mindthefuse-soak mindthefuse-replay mindthefuse-checker \
    >"$logs/asan-build.log" 2>&1 || { tail -n 60 "$logs/asan-build.log"; exit 1; }

step "unit tests under the sanitizers"
run asan-unit-tests "$asan/tests/unit_tests"
grep -E "^\[  (PASSED|SKIPPED) " "$logs/asan-unit-tests.log" || true
step "fault tests under the sanitizers"
run asan-fault-tests "$asan/tests/reliability/reliability_tests"
grep -E "^\[ figures|^\[  (PASSED|SKIPPED) " "$logs/asan-fault-tests.log" || true
if [ -x "$here/tests/replay/check.sh" ]; then
    step "pinned replay under the sanitizers"
    run asan-replay "$here/tests/replay/check.sh" "$asan/mindthefuse-replay"
    tail -n 1 "$logs/asan-replay.log"
fi
step "the recorded-game checker on crafted and worst files, under the sanitizers"
# The crafted files stay in $crafted for the fuzzer below.
crafted="$builds/crafted-recordings"
rm -rf "$crafted"
run asan-checker "$asan/tests/reliability/mindthefuse-checker" "$asan/mindthefuse-replay" --frames 20000 --crafted "$crafted"
tail -n 1 "$logs/asan-checker.log"
step "soak of $soakframes frames under the sanitizers"
run asan-soak "$asan/tests/reliability/mindthefuse-soak" --frames "$soakframes" --seed 1
tail -n 1 "$logs/asan-soak.log"
step "two soaks of $soakframes frames sharing one table file, under the sanitizers"
run asan-soak-pair "$asan/tests/reliability/mindthefuse-soak" --frames "$soakframes" --seed 3 --pair
tail -n 1 "$logs/asan-soak-pair.log"

step "2/2 fuzzer build (clang, -fsanitize=fuzzer,address,undefined)"
cmake -S "$here" -B "$fuzz" -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DMTF_FUZZ=ON -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
    -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" \
    >"$logs/fuzz-configure.log" 2>&1 || { cat "$logs/fuzz-configure.log"; exit 1; }
cmake --build "$fuzz" -j"$jobs" --target highscores_fuzz recording_fuzz submission_fuzz >"$logs/fuzz-build.log" 2>&1 ||
    { tail -n 60 "$logs/fuzz-build.log"; exit 1; }

step "fuzzing the high-score file for $fuzzseconds s"
# New inputs go to a working corpus; the committed seeds in fuzz/corpus are only read.
rm -rf "$fuzz/work" && mkdir -p "$fuzz/work" "$fuzz/artifacts"
run fuzz "$fuzz/fuzz/highscores_fuzz" -max_total_time="$fuzzseconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$fuzz/artifacts/" "$fuzz/work" "$here/fuzz/corpus"
execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/fuzz.log" | tail -n 1)
echo "fuzzer: ${execs:-?} inputs in ${fuzzseconds} s, nothing found; corpus grew to $(ls "$fuzz/work" | wc -l) new inputs"

step "fuzzing the recorded-game file for $fuzzseconds s"
rm -rf "$fuzz/work-recordings" && mkdir -p "$fuzz/work-recordings"
run fuzz-recordings "$fuzz/fuzz/recording_fuzz" -max_total_time="$fuzzseconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$fuzz/artifacts/" "$fuzz/work-recordings" "$here/fuzz/recordings-corpus" "$crafted"
execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/fuzz-recordings.log" | tail -n 1)
echo "recording fuzzer: ${execs:-?} inputs in ${fuzzseconds} s, nothing found; corpus grew to $(ls "$fuzz/work-recordings" | wc -l) new inputs"

step "fuzzing the board's submission handler for $fuzzseconds s"
# Seeded with the recordings' corpus: genuine games, damaged and foreign files.
rm -rf "$fuzz/work-submissions" && mkdir -p "$fuzz/work-submissions"
run fuzz-submissions "$fuzz/fuzz/submission_fuzz" -max_total_time="$fuzzseconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$fuzz/artifacts/" "$fuzz/work-submissions" "$here/fuzz/recordings-corpus"
execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/fuzz-submissions.log" | tail -n 1)
echo "submission fuzzer: ${execs:-?} inputs in ${fuzzseconds} s, nothing found; corpus grew to $(ls "$fuzz/work-submissions" | wc -l) new inputs"

step "all reliability checks passed"
