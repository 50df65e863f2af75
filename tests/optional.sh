#!/usr/bin/env bash
# Tests and benchmarks are optional and off unless asked for: the plain configure of README's
# recipe (no BUILD_TESTING given) works with GoogleTest and Google Benchmark made unfindable, never
# looks for them (CMake names the two CMAKE_DISABLE_FIND_PACKAGE_ switches as unused, and nothing
# else), says in one line that the tests are off, adds no test, and builds by default only what is
# installed (the game, the replay tool, the manual pages and the library they share).
#   optional.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$1 work=$2
rm -rf "$work"
out=$(cmake -S "$src" -B "$work" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON 2>&1) || {
    echo "$out"
    echo "FAIL: the plain configure with no GoogleTest failed"
    exit 1
}
grep -q "Tests are off: configure with -DBUILD_TESTING=ON" <<<"$out" || {
    echo "$out"
    echo "FAIL: the configure does not say that the tests are off"
    exit 1
}
built=$(sed -n 's|^all: CMakeFiles/\(.*\)\.dir/all$|\1|p' "$work/CMakeFiles/Makefile2" | sort | tr '\n' ' ')
[ "$built" = "coremath manpage mindthefuse mindthefuse-replay mtfcore " ] || {
    echo "FAIL: the default build makes '$built', not only what is installed"
    exit 1
}
unused=$(sed -n '/Manually-specified variables were not used/,/^--/p' <<<"$out" | grep -E '^ +[A-Za-z_]+$' |
    tr -d ' ' | sort | tr '\n' ' ')
[ "$unused" = "CMAKE_DISABLE_FIND_PACKAGE_GTest CMAKE_DISABLE_FIND_PACKAGE_benchmark " ] || {
    echo "$out"
    echo "FAIL: unused variables are '$unused', not just the two find_package switches"
    exit 1
}
if grep -qi "gtest\|benchmark" <<<"$(grep -v "DISABLE_FIND_PACKAGE\|Tests are off" <<<"$out")"; then
    echo "$out"
    echo "FAIL: the configure output speaks of GoogleTest or Google Benchmark"
    exit 1
fi
if [ -e "$work/tests" ] || [ -e "$work/bench" ]; then
    echo "FAIL: tests/ or bench/ was configured without BUILD_TESTING"
    exit 1
fi
grep -q '^BUILD_TESTING:BOOL=OFF$' "$work/CMakeCache.txt" || { echo "FAIL: BUILD_TESTING is not OFF in the cache"; exit 1; }
echo "ok: the plain configure needs neither GoogleTest nor Google Benchmark, adds no test and builds what is installed"
rm -rf "$work"
