#!/usr/bin/env bash
# An unoptimised (-O0) build of the replay command must give the same trace as the optimised
# one: the float roundings between steps must survive the optimiser.
# usage: unoptimised.sh SOURCE-DIR WORK-DIR OPTIMISED-REPLAY-COMMAND
set -euo pipefail
src=$1 work=$2 optimised=$3
cmake -S "$src" -B "$work" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work" --target mindthefuse-replay -j"$(nproc)" >/dev/null
a=$(mktemp) b=$(mktemp)
trap 'rm -f "$a" "$b"' EXIT
"$src/tests/replay/run.sh" "$optimised" > "$a"
"$src/tests/replay/run.sh" "$work/mindthefuse-replay" > "$b"
cmp "$a" "$b"
echo "-O0 and optimised traces agree ($(wc -l < "$a") frames)"
"$src/tests/replay/run.sh" "$optimised" --gains > "$a"
"$src/tests/replay/run.sh" "$work/mindthefuse-replay" --gains > "$b"
cmp "$a" "$b"
echo "-O0 and optimised traces with every gain agree ($(wc -l < "$a") frames)"
