#!/usr/bin/env bash
# Start-up time of the game, with the software renderer on a virtual display.
# Each run starts the game with TOLVANE_EXIT_AFTER_FIRST_FRAME=1, which makes it
# quit right after its first present and then print, on standard error, the
# realtime instant at which each start-up step ended ("startup <step> <ns>").
# The script reads the realtime clock just before it execs the game, so
#   exec -> step      is the step's instant minus that reading, and
#   exec -> first_present is the start-up figure proper.
# It also times the whole process (exit included) and its processor time (user
# plus system, which holds better on a busy machine). Prints the minimum,
# median and maximum of each, and the median of every step.
#
# A virtual display has no desktop session around it, so without a session
# bus SDL's video start tries to launch one for every run. With --session-bus
# the script runs one session bus for all the runs, as a desktop has.
#
#   bench/startup.sh [--session-bus] [path/to/tolvane] [runs]
set -euo pipefail
export LC_ALL=C  # a decimal point in EPOCHREALTIME

session_bus=no
if [ "${1:-}" = --session-bus ]; then
  session_bus=yes
  shift
fi
game=${1:-build/tolvane}
runs=${2:-30}
display=:$(( 90 + RANDOM % 500 ))

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
bus=
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
if [ "$session_bus" = yes ]; then
  # Prints the bus's address, then its process id.
  bus_lines=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus_lines")
  bus=$(sed -n 2p <<<"$bus_lines")
  trap 'kill "$xvfb" "$bus" 2>/dev/null || true' EXIT
fi
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done

workdir=$(mktemp -d)
trap 'kill "$xvfb" $bus 2>/dev/null || true; rm -rf "$workdir"' EXIT
game=$(realpath "$game")

# The processor time (user plus system) of this shell's finished children, in
# microseconds, into the variable named $1. Only builtins: nothing it does is
# counted in the next reading.
children_cpu() {
  local user system total=0 t minutes seconds
  times >"$workdir/times"
  { read -r _ _; read -r user system; } <"$workdir/times"
  for t in "${user%s}" "${system%s}"; do  # e.g. "1m2.345"
    minutes=${t%%m*}
    seconds=${t#*m}
    total=$(( total + (minutes * 60 + 10#${seconds%.*}) * 1000000 + 10#${seconds#*.} * 1000 ))
  done
  printf -v "$1" '%s' "$total"
}

walls=()
cpus=()
for run in $(seq "$runs"); do
  children_cpu cpu_before
  # The subshell becomes the game: its start instant is taken by a builtin
  # right before the exec, so only the exec itself lies between the two.
  (cd "$workdir" && export DISPLAY=$display SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software \
     SDL_AUDIODRIVER=dummy TOLVANE_EXIT_AFTER_FIRST_FRAME=1 &&
   printf '%s\n' "${EPOCHREALTIME/./}" >"$workdir/start.$run" && exec "$game" 2>"$workdir/steps.$run")
  end=${EPOCHREALTIME/./}
  children_cpu cpu_after
  read -r start <"$workdir/start.$run"
  walls+=( $(( end - start )) )
  cpus+=( $(( cpu_after - cpu_before )) )
  awk -v start="$start" '$1 == "startup" { printf "%s %d\n", $2, $3 / 1000 - start }' \
    "$workdir/steps.$run" >"$workdir/offsets.$run"
done

summary() {
  sort -n | awk -v what="$1" '
    { t[NR] = $1 }
    END {
      if (NR == 0) { printf "%-14s no figures\n", what; exit }
      printf "%-14s runs %d  min %.1f ms  median %.1f ms  max %.1f ms\n", what, NR, t[1] / 1000,
             (NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2) / 1000, t[NR] / 1000
    }'
}

cat "$workdir"/offsets.* | awk '$1 == "first_present" { print $2 }' | summary "first present"
printf '%s\n' "${walls[@]}" | summary "whole process"
printf '%s\n' "${cpus[@]}" | summary "cpu"

# Median instant of every step after exec, in the order the game reports them,
# and the median step length before it.
echo "steps (median ms after exec, and since the step before):"
for step in $(awk '{ print $1 }' "$workdir/offsets.1" 2>/dev/null); do
  median=$(cat "$workdir"/offsets.* | awk -v s="$step" '$1 == s { print $2 }' | sort -n |
           awk '{ t[NR] = $1 } END { printf "%d", NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }')
  echo "$step $median"
done | awk '{ printf "  %-14s %7.1f  %+7.1f\n", $1, $2 / 1000, ($2 - previous) / 1000; previous = $2 }'
