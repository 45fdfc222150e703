#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default: build). Extra arguments go to CMake.
# Where ccache is installed it caches the compiler's work between builds.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
LAUNCHER=()
if command -v ccache > /dev/null; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # The test suites use a precompiled header, which ccache caches only when told
  # that its definitions and time stamps are safe to trust.
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
fi
# Ninja keeps every core busy across targets and checks what to rebuild
# quickly; a folder configured earlier keeps the generator it was made with.
GENERATOR=()
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ] && command -v ninja > /dev/null; then GENERATOR=(-G Ninja); fi
cmake -S . -B "$BUILD_DIR" "${GENERATOR[@]}" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "${LAUNCHER[@]}" "$@"
# The browser viewer's module is a build of its own, and Ninja would start it
# only once every compile listed before it had started (its steps come last in
# the build file), leaving it to run alone at the end: it is built first.
if grep -q '^TOLVANE_BUILD_VIEWER:BOOL=ON' "$BUILD_DIR/CMakeCache.txt"; then
  cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target tolvane_wasm_module
fi
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
