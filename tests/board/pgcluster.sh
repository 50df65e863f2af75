#!/usr/bin/env bash
# A PostgreSQL 15 cluster of the tests' own, without systemd or the system's clusters: initdb in a
# new temporary folder as a user who is not root (nobody, when run as root), listening only on a
# socket in that folder (no TCP port), fsync off (a test's data need not outlive the machine).
#
#   pgcluster.sh start STATE   writes to STATE "uri postgresql://…" and "dir FOLDER", or
#                              "skip REASON" where PostgreSQL 15 is not installed
#   pgcluster.sh stop STATE    stops it and removes its folder
set -euo pipefail
bin=/usr/lib/postgresql/15/bin
PATH=/usr/sbin:/usr/bin:/sbin:/bin:$PATH  # runuser
what=${1:-} state=${2:-}
[ -n "$state" ] || { echo "usage: pgcluster.sh start|stop STATE" >&2; exit 2; }
case "$what" in
start)
    rm -f "$state"
    if [ ! -x "$bin/initdb" ] || [ ! -x "$bin/pg_ctl" ]; then
        echo "skip PostgreSQL 15 is not installed (the package postgresql-15; ./test installs it)" >"$state"
        exit 0
    fi
    as=()
    if [ "$(id -u)" -eq 0 ]; then
        # initdb will not run as root: the cluster belongs to nobody, and so does its folder (in
        # /tmp, which nobody can reach whatever TMPDIR says).
        dir=$(mktemp -d /tmp/mtf-pg-XXXXXX)
        chown nobody: "$dir"
        as=(runuser -u nobody --)
    else
        dir=$(mktemp -d "${TMPDIR:-/tmp}/mtf-pg-XXXXXX")
    fi
    t0=$(date +%s%N)
    if ! "${as[@]}" "$bin/initdb" -D "$dir/data" -U board -A trust --no-sync -E UTF8 --locale=C \
        >"$dir/initdb.log" 2>&1; then
        cat "$dir/initdb.log" >&2
        rm -rf "$dir"
        echo "FAIL: initdb did not make the cluster" >&2
        exit 1
    fi
    if ! "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
        -o "-c listen_addresses='' -k $dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300" \
        start >/dev/null; then
        cat "$dir/server.log" >&2
        rm -rf "$dir"
        echo "FAIL: the cluster did not start" >&2
        exit 1
    fi
    printf 'uri postgresql://board@/postgres?host=%s\ndir %s\n' "$dir" "$dir" >"$state"
    echo "PostgreSQL 15 cluster in $dir, made and started in $((($(date +%s%N) - t0) / 1000000)) ms"
    ;;
stop)
    [ -f "$state" ] || exit 0
    dir=$(sed -n 's/^dir //p' "$state")
    rm -f "$state"
    [ -n "$dir" ] || exit 0
    as=()
    [ "$(id -u)" -eq 0 ] && as=(runuser -u nobody --)
    "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$dir"
    ;;
*)
    echo "usage: pgcluster.sh start|stop STATE" >&2
    exit 2
    ;;
esac
