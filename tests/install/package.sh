#!/usr/bin/env bash
# Builds the Debian package with CPack into OUT_DIR and checks its control fields (Depends as
# dpkg-shlibdeps works them out), its file list (exactly the installed files under /usr, owned
# by root, with the usual modes), that the packaged binary is stripped and that it runs.
#   package.sh BUILD_DIR OUT_DIR VERSION
set -euo pipefail
. "$(dirname "$0")/expected.sh"
build=$1 out=$2 version=$3
games=$(gamesdir "$build")

rm -rf "$out"
mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || {
    cat "$out/cpack.log" >&2
    fail "cpack -G DEB failed"
}
arch=$(dpkg --print-architecture)
deb=$out/mindthefuse_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $deb; the folder holds: $(ls "$out")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = mindthefuse ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
description=$(field Description)
[ "$(wc -l <<<"$description")" -ge 2 ] || fail "the Description has no long part: $description"
[ -n "$(field Installed-Size)" ] || fail "no Installed-Size"

# Every library the game links comes from a package named in Depends, with a minimum version.
depends=$(field Depends)
for p in libc6 libsdl2-2.0-0 libpng16-16 libstdc++6; do
    [[ ", $depends," == *", $p (>= "* ]] || fail "Depends lacks $p (>= ...): $depends"
done
for lib in $(readelf -d "$build/mindthefuse" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
    owners=$(dpkg -S "*/$lib" | cut -d: -f1 | sort -u) || fail "no installed package holds $lib"
    named=
    for o in $owners; do
        if [[ ", $depends," == *", $o "* ]]; then named=$o; fi
    done
    [ -n "$named" ] || fail "$lib comes from $(echo $owners), which Depends does not name: $depends"
done

# The contents: exactly the installed files, nothing of the tests or tools, all root's.
listing=$(dpkg-deb -c "$deb")
got=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sed 's|^\./||' | LC_ALL=C sort)
want=$(expectedfiles "$games" | sed 's|^|usr/|')
if [ "$got" != "$want" ]; then
    diff <(echo "$want") <(echo "$got") >&2 || true
    fail "the package's files differ from the expected list (< expected, > packaged)"
fi
awk '$2 != "root/root" { bad = 1; print "not root/root: " $0 }  END { exit bad }' <<<"$listing" >&2 ||
    fail "files in the package not owned by root"
awk -v bin="./usr/$games/mindthefuse" '
    $1 ~ /^d/ && $1 != "drwxr-xr-x" { bad = 1; print "directory mode: " $0 }
    $1 ~ /^-/ && $6 == bin && $1 != "-rwxr-xr-x" { bad = 1; print "binary mode: " $0 }
    $1 ~ /^-/ && $6 != bin && $1 != "-rw-r--r--" { bad = 1; print "file mode: " $0 }
    END { exit bad }' <<<"$listing" >&2 || fail "unexpected modes in the package"

# The packaged binary is stripped and works.
dpkg-deb -x "$deb" "$out/root"
bin=$out/root/usr/$games/mindthefuse
if readelf -S "$bin" | grep -q '\.debug_info'; then
    fail "the packaged binary still has debugging information"
fi
status=0
"$bin" --version >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "the packaged binary given an argument exits $status, not 2"
echo "ok: $deb ($(stat -c %s "$deb") bytes), Depends: $depends"
