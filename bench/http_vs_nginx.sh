#!/usr/bin/env bash
# HTTP requests per second of the leaderboard server against nginx serving the
# same bytes as static files, with wrk over keep-alive connections on loopback.
# Two resources: the first page of the table as JSON (100 rows) and the whole
# 10 000-row table as JSON; each with 1 and with 16 connections. nginx runs
# one worker process, as the server answers HTTP on one event-loop thread.
# Prints requests per second for each and the server's ratio to nginx.
#
#   bench/http_vs_nginx.sh [path/to/tolvane] [seconds per run] [rounds]
# Each run of wrk lasts the given seconds; the two servers take turns for
# the given number of rounds (VERBOSE=1 prints each round's two rates).
set -euo pipefail
export LC_ALL=C
game=$(realpath "${1:-build/tolvane}")
seconds=${2:-5}
rounds=${3:-1}
rows=10000
work=$(mktemp -d)
server_pid=""
nginx_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# A table of 10 000 rows in the server's CSV store.
mkdir -p "$work/data" "$work/www" "$work/nginx"
chmod 755 "$work"  # nginx workers run as an unprivileged user
awk -v n="$rows" 'BEGIN {
  split("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", c, "");
  for (i = 0; i < n; i++) {
    name = c[i % 36 + 1] c[int(i / 36) % 36 + 1] c[int(i / 1296) % 36 + 1];
    rounds = (i % 7 == 0) ? "DEAD" : 100 + (i * 37) % 5000;
    printf "%s,%d,%s,%d\n", name, (i * 13) % 500, rounds, 300 + (i * 7) % 2000;
  }
}' > "$work/data/tolvane-leaderboards.csv"

http_port=$(free_port)
(cd "$work/data" && exec env TOLVANE_LEADERBOARD_BIND=127.0.0.1 TOLVANE_LEADERBOARD_PORT=0 \
   TOLVANE_LEADERBOARD_HTTP_PORT="$http_port" TOLVANE_LEADERBOARD_MAX_CONNECTIONS=1000 \
   "$game" --leaderboard-server) &
server_pid=$!
for _ in $(seq 100); do
  curl -sf "http://127.0.0.1:$http_port/healthz" >/dev/null 2>&1 && break
  sleep 0.1
done
base="http://127.0.0.1:$http_port"

# The same bytes as static files for nginx.
curl -sf "$base/api/v1/table" > "$work/www/first.json"
curl -sf "$base/api/v1/table?sort=treasure&limit=$rows" > "$work/www/all.json"
chmod -R a+rX "$work/www"
nginx_port=$(free_port)
cat > "$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  keepalive_requests 1000000;
  sendfile on;
  tcp_nopush on;
  types { application/json json; }
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
  }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
for _ in $(seq 100); do
  curl -sf "http://127.0.0.1:$nginx_port/first.json" >/dev/null 2>&1 && break
  sleep 0.1
done

cmp <(curl -s "$base/api/v1/table") <(curl -s "http://127.0.0.1:$nginx_port/first.json")
cmp <(curl -s "$base/api/v1/table?sort=treasure&limit=$rows") <(curl -s "http://127.0.0.1:$nginx_port/all.json")
echo "first page: $(stat -c %s "$work/www/first.json") bytes; whole table: $(stat -c %s "$work/www/all.json") bytes"

rps() {  # url connections
  local threads=$(( $2 < 2 ? 1 : 2 ))
  wrk -t"$threads" -c"$2" -d"${seconds}s" "$1" | awk '/Requests\/sec/ { print $2 }'
}

printf '%-12s %5s %14s %14s %7s\n' resource conns server_rps nginx_rps ratio
for resource in first all; do
  if [ "$resource" = first ]; then path="/api/v1/table"; else path="/api/v1/table?sort=treasure&limit=$rows"; fi
  for connections in 1 16; do
    # The two take turns, round after round, so that the machine's slower
    # spells fall on both alike; each side's rate is its mean over the rounds.
    ours=0
    theirs=0
    for _ in $(seq "$rounds"); do
      one=$(rps "$base$path" "$connections")
      other=$(rps "http://127.0.0.1:$nginx_port/$resource.json" "$connections")
      [ -z "${VERBOSE:-}" ] || echo "  round: $one against $other" >&2
      ours=$(awk -v a="$ours" -v b="$one" 'BEGIN { print a + b }')
      theirs=$(awk -v a="$theirs" -v b="$other" 'BEGIN { print a + b }')
    done
    ours=$(awk -v a="$ours" -v n="$rounds" 'BEGIN { print a / n }')
    theirs=$(awk -v a="$theirs" -v n="$rounds" 'BEGIN { print a / n }')
    printf '%-12s %5d %14.0f %14.0f %7.2f\n' "$resource" "$connections" "$ours" "$theirs" \
      "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }')"
  done
done
