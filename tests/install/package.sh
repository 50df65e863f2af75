#!/usr/bin/env bash
# Builds the Debian packages the distribution's way, in a copy of the source tree (so the working
# tree stays clean): dpkg-buildpackage -us -uc, which runs the package build's own tests. Then
# checks them as a distribution would: lintian with no error and no warning, hardening-check on the
# packaged binaries, the control fields, the file lists (owners, modes), the debug-symbol packages,
# the board's service unit (systemd-analyze security, offline), and that the packaged binaries run.
# Leaves both packages unpacked in OUT_DIR/root for gui.sh.
#   package.sh SOURCE_DIR OUT_DIR VERSION
set -euo pipefail
. "$(dirname "$0")/expected.sh"
src=$1 out=$2 version=$3
arch=$(dpkg --print-architecture)

# The copy: every file git tracks or would track (not the ignored build folders). Outside a git
# checkout (a tree copied without .git), everything but the build folders.
rm -rf "$out"
tree=$out/mindthefuse-$version
mkdir -p "$tree" "$out/home"
# No test touches the real home folder: the build, its tests and lintian get a scratch one.
export HOME=$out/home
if command -v git >/dev/null && git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$src" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
        tar --null -T - -cf -) | tar -xf - -C "$tree"
else
    echo "$src is not a git checkout: copying it without its build folders"
    (cd "$src" && tar --exclude=./.git --exclude='./build' --exclude='./build-*' --exclude='./obj-*' \
        --exclude=./debian/.debhelper --exclude=./debian/mindthefuse --exclude=./debian/tmp -cf - .) |
        tar -xf - -C "$tree"
fi

# The changelog's version is the project's version.
[ "$(cd "$tree" && dpkg-parsechangelog -S Version)" = "$version" ] ||
    fail "debian/changelog is at $(cd "$tree" && dpkg-parsechangelog -S Version), the project at $version"

(cd "$tree" && dpkg-checkbuilddeps) 2>&1 || fail "the Build-Depends are not installed (apt-get build-dep ./)"
# Source and binary packages, so that lintian sees debian/ as well as what gets installed.
echo "building the package in $tree (log: $out/build.log)"
if ! (cd "$tree" && DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -us -uc >"$out/build.log" 2>&1); then
    tail -n 60 "$out/build.log" >&2
    fail "dpkg-buildpackage failed (whole log: $out/build.log)"
fi
deb=$out/mindthefuse_${version}_${arch}.deb
dbgsym=$out/mindthefuse-dbgsym_${version}_${arch}.deb
boarddeb=$out/mindthefuse-board_${version}_${arch}.deb
boarddbgsym=$out/mindthefuse-board-dbgsym_${version}_${arch}.deb
changes=$out/mindthefuse_${version}_${arch}.changes
for f in "$deb" "$dbgsym" "$boarddeb" "$boarddbgsym" "$changes"; do
    [ -f "$f" ] || fail "no $f; the folder holds: $(ls "$out")"
done
# The package build ran the tests that need no display, the pinned replay among them.
grep -Eq '^ *[0-9]+/[0-9]+ Test +#[0-9]+: replay_pinned_trace \.+ +Passed' "$out/build.log" ||
    fail "the package build did not run the pinned replay test"
grep -Eq '100% tests passed' "$out/build.log" || fail "the package build's test run did not pass everything"
grep -q ' -ffp-contract=off ' "$out/build.log" || fail "the game's floating-point flags did not reach the package build"

# lintian: errors and warnings fail; the pedantic and info tags are shown for a person to read
# (docs/packaging.md says why each that remains stays).
echo "--- lintian -I --pedantic --fail-on error,warning"
lintian -I --pedantic --fail-on error,warning "$changes" || fail "lintian reports errors or warnings (above)"
echo "--- end of lintian"

dpkg-deb -x "$deb" "$out/root"
dpkg-deb -x "$boarddeb" "$out/root"
games=$out/root/usr/games
bin=$games/mindthefuse

# The distribution's build flags reached the compiler and the linker, in both programs.
echo "--- hardening-check"
for program in "$bin" "$games/mindthefuse-replay" "$games/mindthefuse-board"; do
    report=$(hardening-check "$program" || true)
    echo "$report"
    for check in 'Position Independent Executable' 'Stack protected' 'Fortify Source functions' \
        'Read-only relocations' 'Immediate binding'; do
        grep -q "^ $check: yes" <<<"$report" || fail "hardening-check: ${program##*/}: $check is not yes"
    done
done

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = mindthefuse ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
description=$(field Description)
[ "$(wc -l <<<"$description")" -ge 2 ] || fail "the Description has no long part: $description"

# Every library the game links comes from a package named in Depends, with a minimum version.
depends=$(field Depends)
for lib in $(readelf -d "$bin" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
    owners=$(dpkg -S "*/$lib" | cut -d: -f1 | sort -u) || fail "no installed package holds $lib"
    named=
    for o in $owners; do
        if [[ ", $depends," == *", $o (>= "* ]]; then named=$o; fi
    done
    [ -n "$named" ] || fail "$lib comes from $(echo $owners), which Depends does not name with a version: $depends"
done

# The contents: exactly the installed files and Debian's two documents, all root's, usual modes.
listing=$(dpkg-deb -c "$deb")
got=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sed 's|^\./||' | LC_ALL=C sort)
want=$({
    expectedfiles games | sed 's|^|usr/|'
    echo usr/share/doc/mindthefuse/changelog.gz
    echo usr/share/doc/mindthefuse/copyright
} | LC_ALL=C sort)
if [ "$got" != "$want" ]; then
    diff <(echo "$want") <(echo "$got") >&2 || true
    fail "the package's files differ from the expected list (< expected, > packaged)"
fi
awk '$2 != "root/root" { bad = 1; print "not root/root: " $0 }  END { exit bad }' <<<"$listing" >&2 ||
    fail "files in the package not owned by root"
awk '
    $1 ~ /^d/ && $1 != "drwxr-xr-x" { bad = 1; print "directory mode: " $0 }
    $1 ~ /^-/ && $6 ~ /^\.\/usr\/games\// && $1 != "-rwxr-xr-x" { bad = 1; print "binary mode: " $0 }
    $1 ~ /^-/ && $6 !~ /^\.\/usr\/games\// && $1 != "-rw-r--r--" { bad = 1; print "file mode: " $0 }
    END { exit bad }' <<<"$listing" >&2 || fail "unexpected modes in the package"
cmp -s "$out/root/usr/share/doc/mindthefuse/copyright" "$src/debian/copyright" ||
    fail "the packaged copyright file is not debian/copyright"

# The binary is stripped; its debugging information is in the -dbgsym package under its build id.
if readelf -S "$bin" | grep -q '\.debug_info'; then
    fail "the packaged binary still has debugging information"
fi
id=$(readelf -n "$bin" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
[ -n "$id" ] || fail "the packaged binary has no build id"
dbglisting=$(dpkg-deb -c "$dbgsym")
grep -q "\./usr/lib/debug/\.build-id/${id:0:2}/${id:2}\.debug$" <<<"$dbglisting" ||
    fail "the -dbgsym package has no debugging information for build id $id"

# It runs: name and version on stdout, status 0.
got=$("$bin" --version) || fail "the packaged binary's --version exits with status $?"
[[ "$got" == *"$version"* ]] || fail "the packaged binary's --version says '$got', not $version"
echo "ok: $deb ($(stat -c %s "$deb") bytes), Depends: $depends"

# The board's package: the server beside the checker of the very same version, its manual page,
# its service and the service's options (a conffile), the nginx example; stripped, its debugging
# information in its own -dbgsym package.
boardfield() { dpkg-deb -f "$boarddeb" "$1"; }
[ "$(boardfield Package)" = mindthefuse-board ] || fail "Package: $(boardfield Package)"
[ "$(boardfield Version)" = "$version" ] || fail "the board's Version: $(boardfield Version)"
[ "$(boardfield Architecture)" = "$arch" ] || fail "the board's Architecture: $(boardfield Architecture)"
boarddepends=$(boardfield Depends)
[[ ", $boarddepends," == *", mindthefuse (= $version),"* ]] ||
    fail "the board does not depend on its own version of the checker's package: $boarddepends"
for lib in $(readelf -d "$games/mindthefuse-board" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
    owners=$(dpkg -S "*/$lib" | cut -d: -f1 | sort -u) || fail "no installed package holds $lib"
    named=
    # Named, with the version its symbols call for (none where the board uses only symbols the
    # library has always had, as with libpq5's).
    for o in $owners; do
        if [[ ", $boarddepends," == *", $o (>= "* || ", $boarddepends," == *", $o,"* ]]; then named=$o; fi
    done
    [ -n "$named" ] || fail "the board's $lib comes from $(echo $owners), which its Depends does not name: $boarddepends"
done
boardlisting=$(dpkg-deb -c "$boarddeb")
got=$(awk '$1 !~ /^d/ { print $6 }' <<<"$boardlisting" | sed 's|^\./||' | LC_ALL=C sort)
want=$(printf '%s\n' etc/default/mindthefuse-board lib/systemd/system/mindthefuse-board.service \
    usr/games/mindthefuse-board usr/share/doc/mindthefuse-board/changelog.gz usr/share/doc/mindthefuse-board/copyright \
    usr/share/doc/mindthefuse-board/examples/nginx.conf usr/share/lintian/overrides/mindthefuse-board \
    usr/share/man/man6/mindthefuse-board.6.gz | LC_ALL=C sort)
if [ "$got" != "$want" ]; then
    diff <(echo "$want") <(echo "$got") >&2 || true
    fail "the board package's files differ from the expected list (< expected, > packaged)"
fi
awk '
    $2 != "root/root" { bad = 1; print "not root/root: " $0 }
    $1 ~ /^d/ && $1 != "drwxr-xr-x" { bad = 1; print "directory mode: " $0 }
    $1 ~ /^-/ && $6 ~ /^\.\/usr\/games\// && $1 != "-rwxr-xr-x" { bad = 1; print "binary mode: " $0 }
    $1 ~ /^-/ && $6 !~ /^\.\/usr\/games\// && $1 != "-rw-r--r--" { bad = 1; print "file mode: " $0 }
    END { exit bad }' <<<"$boardlisting" >&2 || fail "unexpected owners or modes in the board's package"
[ "$(dpkg-deb --ctrl-tarfile "$boarddeb" | tar -xOf - ./conffiles)" = /etc/default/mindthefuse-board ] ||
    fail "/etc/default/mindthefuse-board is not the board package's one conffile"
cmp -s "$out/root/usr/share/doc/mindthefuse-board/examples/nginx.conf" "$src/server/nginx.conf" ||
    fail "the packaged nginx example is not server/nginx.conf"
if readelf -S "$games/mindthefuse-board" | grep -q '\.debug_info'; then
    fail "the packaged board still has debugging information"
fi
id=$(readelf -n "$games/mindthefuse-board" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
# (The listing read whole first: grep -q ending the pipe early would fail it under pipefail.)
boarddbglisting=$(dpkg-deb -c "$boarddbgsym")
grep -q "\./usr/lib/debug/\.build-id/${id:0:2}/${id:2}\.debug$" <<<"$boarddbglisting" ||
    fail "the board's -dbgsym package has no debugging information for build id $id"
# The service's sandbox, as systemd rates it offline: an exposure from 0 to 10, at most 2 here.
echo "--- systemd-analyze security --offline"
systemd-analyze security --offline=true --threshold=20 --no-pager --root="$out/root" mindthefuse-board.service |
    tail -n 1 || fail "the board's service is exposed more than 2.0 (systemd-analyze security)"
got=$("$games/mindthefuse-board" --version) || fail "the packaged board's --version exits with status $?"
[ "$got" = "Mind the Fuse! board (mindthefuse-board) $version" ] || fail "the packaged board's --version says '$got'"
echo "ok: $boarddeb ($(stat -c %s "$boarddeb") bytes), Depends: $boarddepends"
