#!/usr/bin/env bash
# The board behind Debian's nginx with the shipped configuration (server/nginx.conf), only its
# addresses, ports and certificate changed: a real mindthefuse-board on 127.0.0.1 (port 0), nginx
# started by this test in a temporary prefix as a user who is not root (nobody, when run as root),
# on ports of 127.0.0.1 found free, with a certificate made for the test. Through it, over TLS:
#   - a genuine game sent is verified and placed, and the page is served;
#   - the sender's address the board counts is the client's, which nginx passes on, whatever the
#     client writes in X-Real-IP or X-Forwarded-For (--budget 1, clients on 127.0.0.2 and .3);
#   - a body of 1 MiB reaches the board, one byte more is answered 413 by nginx;
#   - a burst of submissions from one address is cut off at the configured rate (429, Retry-After);
#   - plain HTTP sends the client on to HTTPS.
#   nginx.sh BOARD_PROGRAM SOURCE_DIR
# Skipped (status 77, one line) where nginx, curl or openssl is not installed.
set -euo pipefail
board=$1 src=$2
conf=$src/server/nginx.conf
games=$src/fuzz/recordings-corpus
PATH=/usr/sbin:/usr/bin:/sbin:/bin:$PATH  # nginx, runuser
for tool in nginx curl openssl; do
    command -v "$tool" >/dev/null ||
        { echo "skipped: $tool is not installed (the packages nginx, curl and openssl; ./test installs them)"; exit 77; }
done
fail() { echo "FAIL: $*" >&2; exit 1; }

as=()
if [ "$(id -u)" -eq 0 ]; then
    # nginx runs as nobody, in a folder of nobody's in /tmp (which nobody can reach).
    dir=$(mktemp -d /tmp/mtf-nginx-XXXXXX)
    as=(runuser -u nobody --)
else
    dir=$(mktemp -d "${TMPDIR:-/tmp}/mtf-nginx-XXXXXX")
fi
boardpid= nginxpid=
# nginx's master (its pid file; $nginxpid may be runuser's) stops at once with SIGTERM.
stopnginx() {
    [ -s "$dir/nginx.pid" ] && kill -TERM "$(cat "$dir/nginx.pid")" 2>/dev/null
    wait "$nginxpid" 2>/dev/null || true
}
cleanup() {
    [ -z "$nginxpid" ] || stopnginx
    [ -z "$boardpid" ] || { kill "$boardpid" 2>/dev/null; wait "$boardpid" 2>/dev/null || true; }
    rm -rf "$dir"
}
trap cleanup EXIT

# The board, believing the address nginx (on 127.0.0.1) passes on; one game a day an address.
mkdir "$dir/board"
"$board" --listen 127.0.0.1:0 --data "$dir/board" --verifiers 1 --budget 1 --trust-proxy 127.0.0.1 \
    >"$dir/board.out" 2>"$dir/board.err" &
boardpid=$!
for _ in $(seq 300); do grep -q '^Board: ' "$dir/board.out" && break; sleep 0.05; done
boardport=$(sed -n 's|^Board: http://127\.0\.0\.1:\([0-9]*\)/$|\1|p' "$dir/board.out")
[ -n "$boardport" ] || fail "the board did not start: $(cat "$dir/board.err")"

# A certificate for board.example.org, the name the configuration answers to.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=board.example.org \
    -addext subjectAltName=DNS:board.example.org -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>"$dir/openssl.err" ||
    fail "openssl made no certificate: $(cat "$dir/openssl.err")"

# The shipped file with its listening addresses on 127.0.0.1 at the test's ports, the certificate's
# files the test's, the board at its port; every line changed must be there to change.
site() {
    local plain=$1 tls=$2 line
    for line in 'listen 80;' 'listen \[::\]:80;' 'listen 443 ssl http2;' 'listen \[::\]:443 ssl http2;' \
        'ssl_certificate /etc/letsencrypt/live/board.example.org/fullchain.pem;' \
        'ssl_certificate_key /etc/letsencrypt/live/board.example.org/privkey.pem;' 'server 127.0.0.1:8080;'; do
        grep -q "^ *$line\$" "$conf" || fail "server/nginx.conf has no line '$line' for the test to change"
    done
    sed -e "s|^\( *\)listen 80;|\1listen 127.0.0.1:$plain;|" -e '/listen \[::\]/d' \
        -e "s|^\( *\)listen 443 ssl http2;|\1listen 127.0.0.1:$tls ssl http2;|" \
        -e "s|/etc/letsencrypt/live/board.example.org/fullchain.pem|$dir/cert.pem|" \
        -e "s|/etc/letsencrypt/live/board.example.org/privkey.pem|$dir/key.pem|" \
        -e "s|server 127.0.0.1:8080;|server 127.0.0.1:$boardport;|" "$conf"
}
# What Debian's /etc/nginx/nginx.conf gives around a site, with every file in the prefix.
cat >"$dir/nginx.conf" <<EOF
pid $dir/nginx.pid;
error_log $dir/error.log;
worker_processes 1;
events { worker_connections 256; }
http {
    access_log $dir/access.log;
    client_body_temp_path $dir/body;
    proxy_temp_path $dir/proxy;
    fastcgi_temp_path $dir/fastcgi;
    uwsgi_temp_path $dir/uwsgi;
    scgi_temp_path $dir/scgi;
    include $dir/site.conf;
}
EOF
[ ${#as[@]} -eq 0 ] || chown -R nobody: "$dir"

# Two free ports of 127.0.0.1: a pair no one listens on, and another pair should nginx find one
# taken after all (another program quicker).
free() { [ -z "$(ss -Hltn "sport = :$1" 2>/dev/null)" ]; }
for try in 1 2 3 4 5; do
    plain=$((20000 + RANDOM % 30000)) tls=$((20000 + RANDOM % 30000))
    [ "$plain" != "$tls" ] && free "$plain" && free "$tls" || continue
    site "$plain" "$tls" >"$dir/site.conf"
    "${as[@]}" nginx -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log" -g 'daemon off;' >/dev/null 2>>"$dir/nginx.err" &
    nginxpid=$!
    up=0
    for _ in $(seq 100); do
        kill -0 "$nginxpid" 2>/dev/null || break
        if curl -s -o /dev/null "http://127.0.0.1:$plain/"; then up=1; break; fi
        sleep 0.05
    done
    [ "$up" -eq 1 ] && break
    wait "$nginxpid" 2>/dev/null || true
    nginxpid=
    grep -q 'Address already in use' "$dir/error.log" "$dir/nginx.err" 2>/dev/null ||
        fail "nginx did not start: $(cat "$dir/nginx.err" "$dir/error.log" 2>/dev/null)"
done
[ -n "$nginxpid" ] || fail "nginx found no free ports in 5 tries"
echo "nginx $(nginx -v 2>&1 | sed 's|.*/||') on 127.0.0.1:$tls (TLS) and :$plain in front of the board on :$boardport"

# One request through nginx over TLS: FROM (the client's address) METHOD PATH [curl options...];
# prints the status, leaves the body in $dir/body.txt and the header in $dir/header.txt.
https() {
    local from=$1 method=$2 path=$3
    shift 3
    curl -sS --interface "$from" --resolve "board.example.org:$tls:127.0.0.1" --cacert "$dir/cert.pem" \
        -X "$method" -o "$dir/body.txt" -D "$dir/header.txt" -w '%{http_code}' "$@" "https://board.example.org:$tls$path"
}
send() {  # FROM FILE [curl options...]
    local from=$1 file=$2
    shift 2
    https "$from" POST /api/v1/submissions --data-binary "@$file" -H 'Content-Type: application/octet-stream' "$@"
}
body() { cat "$dir/body.txt"; }
field() { sed -n "s/.*\"$1\": *\"\{0,1\}\([^,\"}]*\).*/\1/p" "$dir/body.txt"; }

# A genuine game through nginx: 202, then verified and placed.
status=$(send 127.0.0.2 "$games/game1")
[ "$status" = 202 ] || fail "a genuine game through nginx: $status $(body)"
id=$(field id)
for _ in $(seq 300); do
    https 127.0.0.2 GET "/api/v1/submissions/$id" >/dev/null
    [ "$(field state)" = queued ] || break
    sleep 0.05
done
[ "$(field state)" = verified ] && [ "$(field score)" = 280 ] && [ "$(field place)" = 1 ] ||
    fail "the game sent through nginx: $(body)"
echo "ok: a game sent through nginx over TLS is verified (score 280) and placed first"
status=$(https 127.0.0.2 GET /)
[ "$status" = 200 ] && grep -q "<tr data-id=\"$id\">" "$dir/body.txt" || fail "the page through nginx: $status"
grep -qi '^strict-transport-security:' "$dir/header.txt" || fail "no Strict-Transport-Security on the page"
echo "ok: the page through nginx lists it"

# The sender's address: another client has a budget of its own, so the board counts the address
# nginx passes on, not nginx's own; and a client cannot pass itself off as another.
status=$(send 127.0.0.3 "$games/game2")
[ "$status" = 202 ] || fail "a game from a second client (127.0.0.3) through nginx: $status $(body) (the board counted nginx's address?)"
status=$(send 127.0.0.2 "$games/game3" -H 'X-Real-IP: 198.51.100.7' -H 'X-Forwarded-For: 198.51.100.7')
[ "$status" = 429 ] || fail "a second game from 127.0.0.2, claiming to be 198.51.100.7: $status $(body)"
echo "ok: the board counts the address nginx passes on (127.0.0.2 and 127.0.0.3 each their own budget; X-Real-IP from the client ignored)"

# The cap: nginx passes 1 MiB on to the board (which reads it: no recording), and answers one byte
# more itself.
head -c 1048576 /dev/zero >"$dir/mib"
status=$(send 127.0.0.4 "$dir/mib")
[ "$status" = 400 ] && grep -q 'not a recorded game' "$dir/body.txt" || fail "1 MiB through nginx: $status $(body)"
printf x >>"$dir/mib"
status=$(send 127.0.0.4 "$dir/mib")
[ "$status" = 413 ] && grep -q '"error": "a recording is at most 1 MiB"' "$dir/body.txt" || fail "1 MiB and a byte through nginx: $status $(body)"
echo "ok: 1 MiB reaches the board, 1 MiB and a byte is answered 413 by nginx"

# The rate: a burst of submissions from one address; past the burst nginx answers 429 with
# Retry-After, and the board sees none of them.
printf 'no game' >"$dir/junk"
statuses=
for _ in $(seq 14); do statuses+=" $(send 127.0.0.5 "$dir/junk")"; done
[[ "$statuses" =~ ^(\ 400)+(\ 429)+$ ]] || fail "a burst of 14 submissions from one address: $statuses"
grep -qi '^retry-after: 10' "$dir/header.txt" || fail "no Retry-After with nginx's 429: $(cat "$dir/header.txt")"
echo "ok: a burst of 14 submissions from one address:$statuses"

# Plain HTTP: on to HTTPS.
location=$(curl -sS --interface 127.0.0.2 -o /dev/null -w '%{http_code} %{redirect_url}' -H 'Host: board.example.org' \
    "http://127.0.0.1:$plain/api/v1/board")
[ "$location" = "301 https://board.example.org/api/v1/board" ] || fail "plain HTTP: $location"
echo "ok: plain HTTP is sent on to HTTPS"
