#!/usr/bin/env bash
# tools/deps.sh waits while another package manager holds apt's lock: with an apt-get that
# fails twice as apt does when the lock is held, aptget says once that it waits and then goes on;
# with the lock held past the wait it gives up with apt's own message and status.
#   deps.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir "$work/bin"
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
n=$(cat "$STUBCOUNT" 2>/dev/null || echo 0)
echo $((n + 1)) >"$STUBCOUNT"
if [ "$n" -lt "$STUBFAILS" ]; then
    if [ -n "${STUBFRONTEND:-}" ]; then  # a holder apt cannot name (another namespace's, say)
        echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
    else
        echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
        echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
    fi
    exit 100
fi
echo "apt-get $*"
STUB
chmod +x "$work/bin/apt-get"
run() {
    rm -f "$work/count"
    # shellcheck source=/dev/null
    PATH="$work/bin:$PATH" STUBCOUNT="$work/count" STUBFAILS=$1 aptlockpause=0.1 aptlockwait=$2 \
        bash -c ". '$src/tools/deps.sh'; aptget update -qq" >"$work/out" 2>"$work/err"
}
run 2 60 || fail "aptget failed though the lock was let go: $(cat "$work/err")"
[ "$(cat "$work/count")" -eq 3 ] || fail "apt-get ran $(cat "$work/count") times, not 3"
[ "$(grep -c "Waiting for another package manager" "$work/err")" -eq 1 ] || fail "no single line about the wait: $(cat "$work/err")"
grep -q "lock /var/lib/apt/lists/lock" "$work/err" || fail "the line does not name the lock: $(cat "$work/err")"
grep -q "apt-get -o DPkg::Lock::Timeout=5 update -qq" "$work/out" || fail "apt-get was not run as asked: $(cat "$work/out")"
status=0
run 1000 1 || status=$?
[ "$status" -eq 100 ] || fail "a lock held past the wait gave status $status, not apt-get's 100"
grep -q "Could not get lock" "$work/err" || fail "the give-up does not show apt's message"
STUBFRONTEND=1 run 1 60 || fail "aptget failed though dpkg's lock was let go: $(cat "$work/err")"
grep -q "Waiting for another package manager to finish (lock /var/lib/dpkg/lock-frontend)" "$work/err" ||
    fail "no wait for a lock whose holder apt cannot name: $(cat "$work/err")"
echo "ok: apt's lock is waited for, with one line, and a lock held too long fails as apt-get does"
