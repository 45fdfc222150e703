#!/bin/sh
# Instructions (callgrind's Ir) per replayed action for the replay scenarios of
# bench_replay_bench, counting only the replay itself.
# Usage: bench/replay_ir.sh [path/to/bench_replay_bench]
set -eu
bin=${1:-build/bench_replay_bench}
for scenario in random lingering lingering_corpses; do
    out=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null \
        --toggle-collect=tolvane_replay_measured "$bin" --ir="$scenario" 2>&1)
    ir=$(printf '%s\n' "$out" | sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
    actions=$(printf '%s\n' "$out" | sed -n 's/^actions \([0-9]*\)$/\1/p')
    facts=$(printf '%s\n' "$out" | grep -E '^(fighters|level|log_entries|rng) ' | tr '\n' ' ')
    echo "$scenario: $((ir / actions)) Ir per action over $actions actions ($facts)"
done
