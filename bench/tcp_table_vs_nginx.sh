#!/bin/sh
# Table requests per second with 10 000 rows: this server's TCP port beside
# nginx serving the same bytes as a static file (a temporary configuration on
# 127.0.0.1: sendfile, one worker per core), with 1 and with 16 clients, in
# one run. Prints both rates and the ratio server / nginx for each client
# count. Needs nginx (Debian's nginx-light is enough) and root, as nginx is
# started with "user root".
# Usage: bench/tcp_table_vs_nginx.sh [path/to/bench_leaderboard_bench] [repetitions]
# TOLVANE_BENCH_SERVER=/path/to/tolvane measures that program's server instead
# (an older build, say), in a process of its own.
set -eu
bin=${1:-build/bench_leaderboard_bench}
repetitions=${2:-3}
if [ ! -x /usr/sbin/nginx ]; then
    echo "nginx is not installed (apt-get install nginx-light)" >&2
    exit 2
fi
if [ ! -x "$bin" ]; then
    echo "$bin is missing: cmake --build build --target bench_leaderboard_bench" >&2
    exit 2
fi
exec "$bin" --benchmark_filter='BM_TableRequestVsStaticFile' --benchmark_repetitions="$repetitions" \
    --benchmark_counters_tabular=true
