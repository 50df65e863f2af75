# shellcheck shell=bash disable=SC2034
# Sourced by ./play and ./test: the Debian packages each needs, and needpackages, which installs
# the ones missing (as root directly, otherwise through sudo).
#
# buildpackages: what building and running the game needs, nothing more (./play).
# boardpackages: what building the board server (server/, mindthefuse-board) needs besides
#                buildpackages (./board; ./test installs these too).
# testpackages:  everything any test, the reliability stage, the benchmarks or CI call (./test
#                installs these, buildpackages and boardpackages). Each line says which command
#                needs it.
# windowspackages: the Windows build (tools/windows/build) and its tests under Wine
#                (tests/windows/run); ./test installs these too.
# webpackages:   the browser build (tools/web/build) and its tests in Chromium (tests/web/run).
# Keep both plain arrays, one package or a few a line, so that a new need is a one-line change.
needpackages() {
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    aptget update -qq && aptget install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# aptget ARGS...: apt-get (as root directly, otherwise through sudo). While another package
# manager holds apt's or dpkg's lock (unattended upgrades, a second terminal), it waits, with one
# line saying so, and tries again every aptlockpause seconds (default 5) for up to aptlockwait
# seconds (default 600).
aptget() {
    local sudo=() err rc start=$SECONDS said=0
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    err=$(mktemp)
    while :; do
        rc=0
        "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=5 "$@" 2>"$err" || rc=$?
        # apt names the lock's holder ("Could not get lock …"), or, where it cannot tell who holds
        # it, asks "is another process using it?".
        if [ "$rc" -ne 0 ] && grep -qE "Could not get lock|is another process using it" "$err" &&
            [ $((SECONDS - start)) -lt "${aptlockwait:-600}" ]; then
            if [ "$said" -eq 0 ]; then
                echo "Waiting for another package manager to finish (lock $(grep -m1 -oE '/var/[^ ()]*' "$err" | head -n1 | sed 's/[.]$//')); up to $((${aptlockwait:-600} / 60)) minutes" >&2
                said=1
            fi
            sleep "${aptlockpause:-5}"
            continue
        fi
        cat "$err" >&2
        rm -f "$err"
        return "$rc"
    done
}

buildpackages=(
    g++ make cmake pkg-config       # the compiler and CMake
    libsdl2-dev                     # window, input, drawing
    libsdl2-mixer-dev               # the sound
    libpng-dev zlib1g-dev           # the built-in art and icons
    libcurl4-openssl-dev            # sending games to a board (--board)
    nlohmann-json3-dev              # the board's answers (JSON)
)

boardpackages=(
    libboost-dev                    # HTTP (Boost.Beast and asio, headers only)
    nlohmann-json3-dev              # JSON
    libsqlite3-dev                  # the store on one machine
    libpq-dev                       # the store in PostgreSQL
)

testpackages=(
    libgtest-dev                    # unit, pixel and fault tests (GoogleTest)
    libbenchmark-dev                # bench/ (Google Benchmark)
    xvfb xauth                      # ./test's private X server (Xvfb), bench/run
    libx11-dev                      # tests/e2e: the close-button helper
    xdotool                         # tests/e2e, install.gui: keys, clicks, window search
    x11-apps x11-utils              # xwd (screenshots), xlogo; xprop, xwininfo
    openbox                         # tests/e2e screens.*, bench/run: a window manager for full screen
    imagemagick                     # convert, compare: the screenshots' colours and blocks
    desktop-file-utils              # desktop-file-validate
    appstream                       # appstreamcli validate
    man-db                          # man -l, lexgrog: the manual page
    file                            # the package build (dh_strip, dh_shlibdeps) and lintian
    dpkg-dev build-essential        # dpkg-buildpackage, dpkg-checkbuilddeps, dpkg-shlibdeps
    debhelper fakeroot              # the Debian package's build
    lintian                         # the package's checks
    autopkgtest                     # install.autopkgtest: the package's debian/tests
    devscripts                      # hardening-check
    clang libclang-rt-14-dev        # tools/reliability.sh: the fuzzer (libFuzzer, sanitizers)
    sox                             # measuring the sound effects
    curl                            # tests/e2e board.sh: the board's API
    postgresql-15                   # tests/board: the store in PostgreSQL; the tests start a cluster
                                    # of their own (initdb as nobody, a socket in a temporary
                                    # folder), whatever becomes of the package's own main cluster
    nginx curl openssl              # board.nginx: the board behind nginx (started by the test as
                                    # nobody in a temporary prefix; the package's own service is
                                    # not started where no init system runs, as in CI's chroot),
                                    # a TLS client, a certificate; curl also for the package's
                                    # autopkgtest and bench/board
    systemd                         # install.deb: systemd-analyze rates the board's service
    wrk                             # bench/board: the board's load on 127.0.0.1
)

windowspackages=(
    g++-mingw-w64-x86-64-posix      # the cross compilers (the posix thread model: std::thread)
    gcc-mingw-w64-x86-64-posix
    binutils-mingw-w64-x86-64       # windres (the icon, version and manifest), objdump
    libz-mingw-w64-dev              # zlib for libpng, static
    nsis                            # makensis: the installer
    zip                             # the zip, reproducible (its entries' order and times fixed)
    nlohmann-json3-dev              # JSON headers compiled into the game
    wine wine64                     # tests/windows/run
    binutils                        # strings: the installer's shortcut
)

webpackages=(
    emscripten                      # emcc, emcmake: the browser build
    nlohmann-json3-dev              # JSON headers compiled into the game
    zip                             # the page's zip, reproducible
    unzip                           # tests/web/run: the zip against the folder to serve
    chromium                        # tests/web/run: the page in a headless browser
)
