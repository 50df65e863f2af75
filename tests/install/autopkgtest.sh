#!/usr/bin/env bash
# Runs the package's own autopkgtest (debian/tests: the installed game under xvfb-run shows its
# window and quits on Escape with status 0, --version, the table in the data folder) with
# autopkgtest's null runner on this machine: the package built by package.sh is installed, tested
# and removed again. It needs root and a machine without the game installed (it would be
# replaced); elsewhere it is skipped with the reason.
#   autopkgtest.sh OUT_DIR VERSION     (OUT_DIR as package.sh left it)
set -euo pipefail
. "$(dirname "$0")/expected.sh"
out=$1 version=$2
arch=$(dpkg --print-architecture)
deb=$out/mindthefuse_${version}_${arch}.deb
tree=$out/mindthefuse-$version
[ -f "$deb" ] && [ -f "$tree/debian/tests/control" ] || fail "no package or source tree in $out (package.sh makes them)"
command -v autopkgtest >/dev/null || fail "autopkgtest is not installed (tools/deps.sh lists it)"
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: the null runner installs the package, which needs root"
    exit 77
fi
if dpkg-query -W -f='${Status}' mindthefuse 2>/dev/null | grep -q "installed"; then
    echo "skipped: mindthefuse is installed on this machine; the test would replace it"
    exit 77
fi
trap 'dpkg --purge mindthefuse >/dev/null 2>&1 || true' EXIT
log=$out/autopkgtest.log
status=0
autopkgtest "$deb" "$tree/" -- null >"$log" 2>&1 || status=$?
sed -n '/test smoke: \[---/,/test smoke: ---*\]/p' "$log"
[ "$status" -eq 0 ] || { tail -n 30 "$log" >&2; fail "autopkgtest exited with status $status (whole log: $log)"; }
grep -Eq '^smoke +PASS' "$log" || fail "the smoke test did not pass (log: $log)"
echo "ok: autopkgtest smoke PASS"
