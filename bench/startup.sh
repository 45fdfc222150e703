#!/usr/bin/env bash
# Start-up time of the game: from exec to the first presented frame, with the
# software renderer on a virtual display. Each run starts the game with
# TOLVANE_EXIT_AFTER_FIRST_FRAME=1, which makes it quit right after its first
# present, and times the whole process (exit included, so the figure is an
# upper bound). Prints every run, then the minimum and the median.
#
#   bench/startup.sh [path/to/tolvane] [runs]
set -euo pipefail

game=${1:-build/tolvane}
runs=${2:-30}
display=:$(( 90 + RANDOM % 500 ))

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done

workdir=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$workdir"' EXIT
game=$(realpath "$game")

times=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  (cd "$workdir" && DISPLAY=$display SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy \
     TOLVANE_EXIT_AFTER_FIRST_FRAME=1 "$game")
  end=$(date +%s%N)
  times+=( $(( (end - start) / 1000 )) )
done

printf '%s\n' "${times[@]}" | sort -n | awk -v runs="$runs" '
  { t[NR] = $1 }
  END {
    printf "runs %d  min %.1f ms  median %.1f ms  max %.1f ms\n", runs, t[1] / 1000,
           (runs % 2 ? t[(runs + 1) / 2] : (t[runs / 2] + t[runs / 2 + 1]) / 2) / 1000, t[runs] / 1000
  }'
