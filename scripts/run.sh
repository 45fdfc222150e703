#!/usr/bin/env bash
# Installs what is needed, builds, and starts the game (arguments are passed on,
# so `scripts/run.sh --leaderboard-server` starts the server instead).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_TYPE=Release scripts/build.sh -DTOLVANE_BUILD_TESTS=OFF -DTOLVANE_BUILD_BENCH=OFF
exec build/tolvane "$@"
