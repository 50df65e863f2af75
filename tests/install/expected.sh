# Sourced by the installation tests: the files an installation of the game holds, relative to
# the install prefix, sorted; $1 is the directory of the game binary (MTF_INSTALL_GAMESDIR), and
# $2, when it is "board", adds the board's (a build configured with MTF_BOARD).
expectedfiles() {
    {
        echo "$1/mindthefuse"
        echo "$1/mindthefuse-replay"
        if [ "${2:-}" = board ]; then
            echo "$1/mindthefuse-board"
            echo share/man/man6/mindthefuse-board.6.gz
        fi
        echo share/applications/mindthefuse.desktop
        echo share/metainfo/io.github.mindthefuse.MindTheFuse.metainfo.xml
        echo share/man/man6/mindthefuse.6.gz
        echo share/man/man6/mindthefuse-replay.6.gz
        for n in 16 22 24 32 48 64 128 256; do
            echo "share/icons/hicolor/${n}x${n}/apps/mindthefuse.png"
        done
    } | LC_ALL=C sort
}

# The directory of the game binary, relative to the prefix, as the build directory $1 was
# configured (MTF_INSTALL_GAMESDIR, set in cmake/install.cmake).
gamesdir() {
    local d
    d=$(sed -n 's/^MTF_INSTALL_GAMESDIR:[A-Z]*=//p' "$1/CMakeCache.txt")
    [ -n "$d" ] || fail "MTF_INSTALL_GAMESDIR is not set in $1/CMakeCache.txt"
    echo "$d"
}

# "board" when the build directory $1 was configured with MTF_BOARD on (it then installs the board).
boardbuilt() {
    grep -qE '^MTF_BOARD:BOOL=(ON|1|YES|TRUE)$' "$1/CMakeCache.txt" && echo board || true
}

# Prints the value of KEY in the [Desktop Entry] group of a desktop file.
desktopkey() {
    sed -n "/^\[Desktop Entry\]/,/^\[/s/^$2=//p" "$1" | head -n1
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
