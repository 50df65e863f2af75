#!/usr/bin/env bash
# Runs the packages' own autopkgtest (debian/tests: smoke, the installed game under xvfb-run shows
# its window and quits on Escape with status 0, --version, the table in the data folder; board,
# the installed board verifies and places a game sent to it) with autopkgtest's null runner on
# this machine: the packages built by package.sh are installed, tested and removed again. It needs
# root and a machine without the game or the board installed (they would be replaced); elsewhere
# it is skipped with the reason.
#   autopkgtest.sh OUT_DIR VERSION     (OUT_DIR as package.sh left it)
set -euo pipefail
. "$(dirname "$0")/expected.sh"
out=$1 version=$2
arch=$(dpkg --print-architecture)
deb=$out/mindthefuse_${version}_${arch}.deb
boarddeb=$out/mindthefuse-board_${version}_${arch}.deb
tree=$out/mindthefuse-$version
[ -f "$deb" ] && [ -f "$boarddeb" ] && [ -f "$tree/debian/tests/control" ] ||
    fail "no packages or source tree in $out (package.sh makes them)"
command -v autopkgtest >/dev/null || fail "autopkgtest is not installed (tools/deps.sh lists it)"
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: the null runner installs the package, which needs root"
    exit 77
fi
for p in mindthefuse mindthefuse-board; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "installed"; then
        echo "skipped: $p is installed on this machine; the test would replace it"
        exit 77
    fi
done
trap 'dpkg --purge mindthefuse-board mindthefuse >/dev/null 2>&1 || true' EXIT
log=$out/autopkgtest.log
status=0
autopkgtest "$deb" "$boarddeb" "$tree/" -- null >"$log" 2>&1 || status=$?
for t in smoke board; do
    sed -n "/test $t: \[---/,/test $t: ---*\]/p" "$log"
done
[ "$status" -eq 0 ] || { tail -n 30 "$log" >&2; fail "autopkgtest exited with status $status (whole log: $log)"; }
for t in smoke board; do
    grep -Eq "^$t +PASS" "$log" || fail "the $t test did not pass (log: $log)"
done
echo "ok: autopkgtest smoke PASS, board PASS"
