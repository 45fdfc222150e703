#!/usr/bin/env bash
# Start-up time of the game: from exec to the first presented frame, with the
# software renderer on a virtual display. Each run starts the game with
# TOLVANE_EXIT_AFTER_FIRST_FRAME=1, which makes it quit right after its first
# present, and times the whole process (exit included, so the figure is an
# upper bound). Prints the minimum, median and maximum of the wall time and of
# the processor time.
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

# Wall time in microseconds, and the processor time (user plus system) that
# /usr/bin/time reports, which holds better on a busy machine.
walls=()
cpus=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  (cd "$workdir" && DISPLAY=$display SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy \
     TOLVANE_EXIT_AFTER_FIRST_FRAME=1 /usr/bin/time -f '%U %S' -o "$workdir/cpu" "$game")
  end=$(date +%s%N)
  walls+=( $(( (end - start) / 1000 )) )
  cpus+=( $(awk '{ printf "%d", ($1 + $2) * 1000000 }' "$workdir/cpu") )
done

summary() {
  sort -n | awk -v what="$1" '
    { t[NR] = $1 }
    END {
      printf "%-5s runs %d  min %.1f ms  median %.1f ms  max %.1f ms\n", what, NR, t[1] / 1000,
             (NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2) / 1000, t[NR] / 1000
    }'
}
printf '%s\n' "${walls[@]}" | summary wall
printf '%s\n' "${cpus[@]}" | summary cpu
