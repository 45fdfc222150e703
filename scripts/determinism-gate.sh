#!/usr/bin/env bash
# The same run on every machine. Replays every record of tests/fixtures/runs
# with four builds of the world and compares their digests (every action's
# round, generator and log and fighters' hashes, the whole final state and
# the whole log text):
#   gcc      the normal build (build/, as scripts/test.sh leaves it)
#   clang    clang 14 on this machine (build-clang)
#   aarch64  g++ for 64-bit ARM, static, run under qemu-aarch64-static (build-aarch64)
#   wasm32   clang 14 for wasm32-wasi, run under Node.js's WASI (build/wasm,
#            where the normal build made the browser module; else build-wasm)
# and checks the browser module tolvane.wasm there against the normal
# build's digests through its C interface. Any difference fails the gate and
# names the first action where the replays part. Digests and build logs go
# to build-determinism/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

CORPUS=tests/fixtures/runs
OUT=build-determinism
rm -rf "$OUT"
mkdir -p "$OUT"
# What every variant is configured with: ccache and Ninja where installed.
CONFIGURE_OPTIONS=()
if command -v ccache > /dev/null; then CONFIGURE_OPTIONS+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
if command -v ninja > /dev/null; then CONFIGURE_OPTIONS+=(-G Ninja); fi
started=$(date +%s)
phase_started=$started
phase() {
  local now
  now=$(date +%s)
  echo "determinism gate: $1 ($((now - phase_started)) s)"
  phase_started=$now
}

# Builds into DIRECTORY, logging to OUT/NAME-build.log; shows the log on failure.
build() {
  local name=$1 directory=$2
  shift 2
  if ! { { [ -f "$directory/CMakeCache.txt" ] || cmake "$@" -B "$directory" "${CONFIGURE_OPTIONS[@]}"; } &&
         cmake --build "$directory" --parallel "$(nproc)" --target "${TARGETS[@]}"; } > "$OUT/$name-build.log" 2>&1; then
    cat "$OUT/$name-build.log" >&2
    echo "determinism gate: the $name build failed" >&2
    exit 1
  fi
}
TARGETS=(replay_digest)
build gcc build -S . -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Other compilers and processors need only the world and its replayer; the
# view layer's portability is proven by the wasm32 build, which makes all.
# Each of these is a source or two at a time: they build side by side.
build clang build-clang -S portable -DCMAKE_CXX_COMPILER=clang++-14 &
clang_build=$!
build aarch64 build-aarch64 -S portable -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" &
aarch64_build=$!
built=0
wait "$clang_build" || built=1
wait "$aarch64_build" || built=1
if [ "$built" -ne 0 ]; then exit 1; fi
TARGETS=(all)
# The normal build already made the browser module in build/wasm from the
# same sources with the same toolchain: the gate adds its replayer there, so
# the module checked below is the very one the server embeds, and the world is
# not compiled for wasm32 a second time.
WASM_DIR=build-wasm
if [ -f build/wasm/CMakeCache.txt ]; then WASM_DIR=build/wasm; fi
build wasm32 "$WASM_DIR" -S portable -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/wasm32-wasi.cmake"
phase "built the four variants"

VARIANTS=(gcc clang aarch64 wasm32)
run_variant() {
  local variant=$1 record=$2
  case "$variant" in
    gcc) build/replay_digest "$record" ;;
    clang) build-clang/replay_digest "$record" ;;
    aarch64) qemu-aarch64-static build-aarch64/replay_digest "$record" ;;
    wasm32) node scripts/run-wasi.mjs "$WASM_DIR"/replay_digest.wasm "$record" ;;
  esac
}

records=("$CORPUS"/*.run)
failures=0
# Each variant replays the corpus on its own; the variants run side by side.
pids=()
for variant in "${VARIANTS[@]}"; do
  mkdir -p "$OUT/$variant"
  (
    status=0
    for record in "${records[@]}"; do
      name=$(basename "$record" .run)
      if ! run_variant "$variant" "$record" > "$OUT/$variant/$name.digest" 2> "$OUT/$variant/$name.stderr"; then
        echo "determinism gate: the $variant replay of $record failed:" >&2
        cat "$OUT/$variant/$name.stderr" >&2
        status=1
      fi
    done
    exit $status
  ) &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || failures=$((failures + 1))
done
phase "replayed ${#records[@]} records with each variant"

for record in "${records[@]}"; do
  name=$(basename "$record" .run)
  for variant in "${VARIANTS[@]:1}"; do
    if ! report=$(scripts/compare-digests.sh "$OUT/gcc/$name.digest" "$OUT/$variant/$name.digest"); then
      echo "determinism gate: $variant parts from gcc on $record: $report" >&2
      failures=$((failures + 1))
    fi
  done
  if ! node tests/determinism/check_module.mjs "$WASM_DIR"/tolvane.wasm "$record" "$OUT/gcc/$name.digest"; then
    failures=$((failures + 1))
  fi
done
phase "compared the digests and checked tolvane.wasm"

size=$(wc -c < "$WASM_DIR"/tolvane.wasm)
gzipped=$(gzip -9 -c "$WASM_DIR"/tolvane.wasm | wc -c)
echo "determinism gate: tolvane.wasm is $size bytes, $gzipped gzipped"
if [ "$failures" -ne 0 ]; then
  echo "determinism gate: FAILED ($failures differences or failures) after $(($(date +%s) - started)) s" >&2
  exit 1
fi
echo "determinism gate: ${#records[@]} records replay the same on ${VARIANTS[*]} ($(($(date +%s) - started)) s)"
