#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: once in a
# normal build (with the determinism gate after it) and once with the address
# and undefined-behaviour sanitizers.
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
trap 'printf "test command: %s\n" "${timings[@]}" "total: ${SECONDS} s"' EXIT
scripts/install-deps.sh
phase "installing"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# Line tables are enough to read a failure's stack; full debugging information
# would make the compiler do a third more work.
BUILD_DIR=build scripts/build.sh -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
phase "the normal build"
(cd build && ctest --output-on-failure --parallel "$(nproc)" --timeout 600)
phase "the normal tests"
# The same runs replayed by other compilers, processors and WebAssembly. (It
# runs after the tests, not beside them: its compilers would load the machine
# under tests that compare the order of events across processes.)
scripts/determinism-gate.sh
phase "the determinism gate"
if [ "${TOLVANE_SKIP_SANITIZE:-0}" != "1" ]; then
  # The browser module holds no native code, so the sanitizer build embeds the
  # one the normal build made instead of compiling the world for wasm32 again.
  BUILD_DIR=build-sanitize BUILD_TYPE=Debug scripts/build.sh -DTOLVANE_SANITIZE=ON -DTOLVANE_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DTOLVANE_WASM_MODULE="$PWD/build/wasm/tolvane.wasm"
  phase "the sanitizer build"
  (cd build-sanitize && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure --parallel "$(nproc)" --timeout 900)
  phase "the sanitizer tests"
fi
