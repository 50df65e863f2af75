#!/usr/bin/env bash
# Checks one of the desktop files with the tool its format has:
#   validate.sh desktop FILE    desktop-file-validate, with no errors or hints at all
#   validate.sh metainfo FILE   appstreamcli validate --no-net
#   validate.sh manpage FILE    renders with man -l without a groff warning; whatis can read NAME
set -euo pipefail
. "$(dirname "$0")/expected.sh"
what=$1 file=$2
case "$what" in
desktop)
    out=$(desktop-file-validate "$file" 2>&1) || fail "desktop-file-validate: $out"
    [ -z "$out" ] || fail "desktop-file-validate has remarks: $out"
    ;;
metainfo)
    appstreamcli validate --no-net "$file" || fail "appstreamcli rejects $file"
    ;;
manpage)
    err=$(mktemp)
    trap 'rm -f "$err"' EXIT
    # man-db's seccomp filter can fail inside containers; the page is our own file.
    page=$(MAN_DISABLE_SECCOMP=1 LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>"$err") || fail "man -l failed: $(cat "$err")"
    [ ! -s "$err" ] || fail "man -l warns: $(cat "$err")"
    name=$(basename "$file" .6)
    sections=(NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO")
    [ "$name" != mindthefuse ] || sections+=(ENVIRONMENT FILES)
    for section in "${sections[@]}"; do
        grep -qx "$section" <<<"$page" || fail "the page has no section $section"
    done
    # The game's pickups are a tbl table; without tbl their rows come out as raw text.
    [ "$name" != mindthefuse ] || grep -Eq '^ +red +20 points$' <<<"$page" || fail "the table of pickups does not render"
    whatis=$(lexgrog "$file") || fail "lexgrog cannot read the NAME section: $whatis"
    grep -q "\"$name - " <<<"$whatis" || fail "unexpected NAME line: $whatis"
    ;;
*)
    fail "unknown check $what"
    ;;
esac
echo "ok: $what $file"
