#!/usr/bin/env bash
# Two builds of one commit, from two copies of the clone in folders of other names, give the same
# bytes: mindthefuse.exe, mindthefuse-replay.exe, the zip and the installer. Each copy holds the
# clone's tracked files as they are in the work tree; both take their time from the same commit.
# Prints one line per file and the differing bytes' count; exits 1 when one differs.
#   tests/windows/reproducible.sh [DEPS_DIR]
set -uo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
deps=${1:-${MTF_WINDOWS_DEPS:-}}
if [ -z "$deps" ]; then
    for d in "$here/deps" "$here/../shared/deps"; do
        if [ -f "$d/SDL2-2.26.5.tar.gz" ]; then deps=$(cd "$d" && pwd); break; fi
    done
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct)}
version=$(sed -n 's/^project(mindthefuse VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
for copy in one/mindthefuse two/another-clone; do
    mkdir -p "$work/$copy"
    git -C "$here" ls-files -z | while IFS= read -r -d '' f; do [ -e "$here/$f" ] && printf '%s\0' "$f"; done |
        tar -C "$here" --null -T - -cf - | tar -C "$work/$copy" -xf -
    "$work/$copy/tools/windows/build" ${deps:+--deps "$deps"} >"$work/${copy%%/*}.log" 2>&1 ||
        { tail -n 20 "$work/${copy%%/*}.log"; echo "FAIL: the build in $copy failed"; exit 1; }
done
bad=0
for f in mindthefuse.exe mindthefuse-replay.exe "mindthefuse-$version-win64.zip" "mindthefuse-$version-win64-setup.exe"; do
    a=$work/one/mindthefuse/build-windows/$f b=$work/two/another-clone/build-windows/$f
    if cmp -s "$a" "$b"; then
        echo "same: $f ($(stat -c %s "$a") bytes)"
    else
        echo "DIFFERENT: $f ($(cmp -l "$a" "$b" 2>/dev/null | wc -l) bytes differ)"
        bad=1
    fi
done
exit "$bad"
