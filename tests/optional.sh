#!/usr/bin/env bash
# Tests and benchmarks are optional: configuring with -DBUILD_TESTING=OFF (as ./play does) works
# with GoogleTest and Google Benchmark made unfindable, never looks for them (CMake names the two
# CMAKE_DISABLE_FIND_PACKAGE_ switches as unused, and nothing else), and adds no test.
#   optional.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$1 work=$2
rm -rf "$work"
out=$(cmake -S "$src" -B "$work" -DBUILD_TESTING=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON 2>&1) || {
    echo "$out"
    echo "FAIL: configuring with -DBUILD_TESTING=OFF and no GoogleTest failed"
    exit 1
}
unused=$(sed -n '/Manually-specified variables were not used/,/^--/p' <<<"$out" | grep -E '^ +[A-Za-z_]+$' |
    tr -d ' ' | sort | tr '\n' ' ')
[ "$unused" = "CMAKE_DISABLE_FIND_PACKAGE_GTest CMAKE_DISABLE_FIND_PACKAGE_benchmark " ] || {
    echo "$out"
    echo "FAIL: unused variables are '$unused', not just the two find_package switches"
    exit 1
}
if grep -qi "gtest\|benchmark" <<<"$(grep -v DISABLE_FIND_PACKAGE <<<"$out")"; then
    echo "$out"
    echo "FAIL: the configure output speaks of GoogleTest or Google Benchmark"
    exit 1
fi
if [ -e "$work/tests" ] || [ -e "$work/bench" ]; then
    echo "FAIL: tests/ or bench/ was configured with BUILD_TESTING=OFF"
    exit 1
fi
grep -q '^BUILD_TESTING:BOOL=OFF$' "$work/CMakeCache.txt" || { echo "FAIL: BUILD_TESTING is not OFF in the cache"; exit 1; }
echo "ok: BUILD_TESTING=OFF configures without GoogleTest or Google Benchmark, and adds no test"
rm -rf "$work"
