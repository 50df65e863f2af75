#!/usr/bin/env bash
# The sound generator is reproducible: it makes every committed effect in assets/sounds again,
# byte for byte, and no other.
# usage: sounds.sh MAKESOUND ASSETS-SOUNDS-DIR
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$1" "$work/a"
"$1" "$work/b"
diff <(cd "$work/a" && ls) <(cd "$2" && ls) || { echo "FAIL: the generator's files differ from the committed ones"; exit 1; }
diff <("$1" --list | sed 's/$/.wav/' | sort) <(cd "$2" && ls | sort) || { echo "FAIL: --list does not name the files"; exit 1; }
for f in "$work"/a/*.wav; do
    name=$(basename "$f")
    cmp "$f" "$work/b/$name" || { echo "FAIL: two runs differ in $name"; exit 1; }
    cmp "$f" "$2/$name" || { echo "FAIL: $name differs from the committed file (rerun: build/makesound assets/sounds)"; exit 1; }
done
echo "$(ls "$work/a" | wc -l) effects made again byte for byte"
