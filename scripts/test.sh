#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: once in a
# normal build (with the determinism gate beside its tests) and once with the
# address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
# How long each phase took, printed as it ends and once more at the end, so a
# slow run shows where its time went.
SECONDS=0
phase_start=0
timings=()
phase() {
  timings+=("$1: $((SECONDS - phase_start)) s")
  echo "test command: $1 took $((SECONDS - phase_start)) s"
  phase_start=$SECONDS
}
# Background work runs in a session of its own, so that an early exit stops
# it with all the compilers it started.
background=()
finish() {
  for job in "${background[@]}"; do kill -- "-$job" 2> /dev/null || true; done
  printf "test command: %s\n" "${timings[@]}" "total: ${SECONDS} s"
}
trap finish EXIT
scripts/install-deps.sh
phase "installing"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# Line tables are enough to read a failure's stack; full debugging information
# would make the compiler do a third more work.
BUILD_DIR=build scripts/build.sh -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
phase "the normal build"
sanitize=1
if [ "${TOLVANE_SKIP_SANITIZE:-0}" = "1" ]; then sanitize=0; fi
# The determinism gate (the same runs replayed by other compilers, processors
# and WebAssembly) runs beside the normal tests: its builds take the processor
# time the tests leave idle while they wait on servers, databases and the
# browser. Its report follows the tests'.
setsid scripts/determinism-gate.sh > build/determinism-gate.log 2>&1 &
gate=$!
background+=("$gate")
tests_status=0
(cd build && ctest --output-on-failure --parallel "$(nproc)" --timeout 600) || tests_status=$?
gate_status=0
wait "$gate" || gate_status=$?
cat build/determinism-gate.log
if [ "$tests_status" -ne 0 ] || [ "$gate_status" -ne 0 ]; then
  echo "test command: the normal tests exited $tests_status, the determinism gate $gate_status" >&2
  exit 1
fi
phase "the normal tests and the determinism gate"
if [ "$sanitize" = "1" ]; then
  # The browser module holds no native code, so the sanitizer build embeds the
  # one the normal build made instead of compiling the world for wasm32 again.
  BUILD_DIR=build-sanitize BUILD_TYPE=Debug scripts/build.sh -DTOLVANE_SANITIZE=ON -DTOLVANE_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DTOLVANE_WASM_MODULE="$PWD/build/wasm/tolvane.wasm"
  phase "the sanitizer build"
  (cd build-sanitize && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure --parallel "$(nproc)" --timeout 900)
  phase "the sanitizer tests"
fi
