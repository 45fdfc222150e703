#!/usr/bin/env bash
# Installs, from Debian's packages, everything needed to build, test and run Tolvane.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libpng-dev libfreetype-dev libinih-dev
  libspdlog-dev libfmt-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb dbus-daemon
  postgresql libpqxx-dev
  # the web side: the HTTP parser, compression, and its browser and load tests
  libboost-dev zlib1g-dev chromium wrk nginx-light
  # the determinism gate: clang, an aarch64 cross compiler run under qemu,
  # WebAssembly (wasi-libc, libc++ for wasm32, lld, binaryen) run under Node.js
  clang-14 llvm-14 lld-14 g++-aarch64-linux-gnu qemu-user-static
  wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32 binaryen nodejs
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
