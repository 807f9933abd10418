#!/usr/bin/env bash
# The Windows stage of CI, after the Linux stages: cross-builds the modules,
# the substitute host and the C++ suites with MinGW-w64 (cmake/mingw-w64.cmake)
# and runs the suites, both flavours, under wine, with the comparison of the
# one-worker bit tables of the two builds. The wine prefix is a scratch one in
# the build folder.
# Usage: tools/windows.sh [linux-build] [windows-build]
# (defaults build and build-windows; the Linux build gives the bit tables).
set -euo pipefail
cd "$(dirname "$0")/.."
linux=${1:-build}
dir=${2:-build-windows}
jobs=${JOBS:-$(nproc)}
start=$SECONDS

echo "== windows: build"
cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$linux" -j"$jobs" --target bit_table_linux bit_table_macos >/dev/null
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DLINUX_BUILD_DIR="$(cd "$linux" && pwd)" >/dev/null
cmake --build "$dir" -j"$jobs" >/dev/null

# A persistent server, started before any test: otherwise the first wine
# process starts one that keeps that test's output open, and ctest waits for
# it. The prefix is set up once, its services detached from any test's output;
# no Mono or Gecko is wanted.
export WINEPREFIX="$PWD/$dir/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k || true' EXIT
wine wineboot --init </dev/null >/dev/null 2>&1

echo "== windows: test under wine"
echo "(the million-cycle barrier runs are left to the Linux stages: they repeat what the shorter barrier"
echo " tests show and take minutes under wine; the Octave suites, the benchmarks and the fuzz corpus replay"
echo " belong to the Linux build)"
GTEST_FILTER=-*AMillionCycles* ctest --test-dir "$dir" --output-on-failure -j"$jobs"
echo "== windows: passed in $((SECONDS - start)) s"
