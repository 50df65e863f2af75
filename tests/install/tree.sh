#!/usr/bin/env bash
# Installs the whole project (no component named: what a user gets from `cmake --install`, the board
# too where the build was configured with MTF_BOARD) into
# DESTDIR with prefix /usr, and checks that exactly the expected files arrive, with their
# contents, that the icons have the sizes of their folders, and that the menu entry, the
# AppStream metadata, the icon and the binary name each other correctly, and that removing what
# install_manifest.txt lists takes every file away again.
#   tree.sh BUILD_DIR SOURCE_DIR DESTDIR
set -euo pipefail
. "$(dirname "$0")/expected.sh"
build=$1 src=$2 dest=$3
games=$(gamesdir "$build")

rm -rf "$dest"
DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null

got=$(cd "$dest" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
board=$(boardbuilt "$build")
want=$(expectedfiles "$games" $board | sed 's|^|usr/|')
if [ "$got" != "$want" ]; then
    diff <(echo "$want") <(echo "$got") >&2 || true
    fail "the installed files differ from the expected list (< expected, > installed)"
fi

usr=$dest/usr
[ -x "$usr/$games/mindthefuse" ] || fail "the game binary is not executable"
cmp -s "$build/mindthefuse" "$usr/$games/mindthefuse" || fail "the installed binary is not the built game"
cmp -s "$src/data/mindthefuse.desktop" "$usr/share/applications/mindthefuse.desktop" ||
    fail "the installed desktop file differs from data/"
cmp -s "$src/data/io.github.mindthefuse.MindTheFuse.metainfo.xml" \
    "$usr/share/metainfo/io.github.mindthefuse.MindTheFuse.metainfo.xml" || fail "the installed metainfo differs from data/"
for page in mindthefuse mindthefuse-replay ${board:+mindthefuse-board}; do
    gzip -dc "$usr/share/man/man6/$page.6.gz" | cmp -s - "$src/data/$page.6" ||
        fail "the installed manual page is not data/$page.6"
done
cmp -s "$build/mindthefuse-replay" "$usr/$games/mindthefuse-replay" || fail "the installed checker is not the built one"
if [ -n "$board" ]; then
    cmp -s "$build/mindthefuse-board" "$usr/$games/mindthefuse-board" || fail "the installed board is not the built one"
fi

# Each icon is the art tool's file, and its PNG header gives the size its folder claims.
for dir in "$usr"/share/icons/hicolor/*x*; do
    n=${dir##*/}
    n=${n%x*}
    icon=$dir/apps/mindthefuse.png
    cmp -s "$icon" "$src/assets/icons/${n}x${n}/mindthefuse.png" || fail "$icon is not the ${n}-pixel icon"
    read -r w h < <(od -An -tu1 -j16 -N8 "$icon" |
        awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
    [ "$w" = "$n" ] && [ "$h" = "$n" ] || fail "$icon is ${w}x${h}, not ${n}x${n}"
done

# The menu entry starts the installed binary and names an installed icon.
desktop=$usr/share/applications/mindthefuse.desktop
exec=$(desktopkey "$desktop" Exec)
[ "${exec%% *}" = mindthefuse ] || fail "Exec=$exec does not start mindthefuse"
icon=$(desktopkey "$desktop" Icon)
[ -f "$usr/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "no hicolor icon for Icon=$icon"
desktop-file-validate "$desktop" || fail "the installed desktop file does not validate"

# The AppStream metadata and its launchable desktop file, checked together as installed.
appstreamcli validate-tree --no-net "$dest" || fail "appstreamcli validate-tree rejects the installed tree"
grep -q "<launchable type=\"desktop-id\">mindthefuse.desktop</launchable>" \
    "$usr/share/metainfo/io.github.mindthefuse.MindTheFuse.metainfo.xml" || fail "the metainfo does not launch mindthefuse.desktop"
grep -q "<binary>mindthefuse</binary>" "$usr/share/metainfo/io.github.mindthefuse.MindTheFuse.metainfo.xml" ||
    fail "the metainfo does not provide the binary mindthefuse"
# The uninstall the README gives (every file of install_manifest.txt removed) leaves no file behind;
# tried on a copy, as the tests after this one use the tree.
copy=$dest.uninstall
rm -rf "$copy"
cp -a "$dest" "$copy"
sed "s|^|$copy|" "$build/install_manifest.txt" | xargs -d '\n' rm -f
left=$(cd "$copy" && find . ! -type d)
rm -rf "$copy"
[ -z "$left" ] || fail "removing the files of install_manifest.txt leaves: $left"

echo "ok: $(echo "$got" | wc -l) files installed under $dest, and none left after the uninstall"
