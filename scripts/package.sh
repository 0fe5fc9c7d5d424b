#!/usr/bin/env bash
# Makes the release package dist/gpi-text-kit-windows.zip with CMake's own packaging:
# csvmask.exe and backfill.exe (built with mingw-w64, linked statically) and the Japanese
# user's guide README-ja.txt (UTF-8 with a byte-order mark and CR LF line ends, for Notepad).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_deps.sh windows
cmake --preset windows >/dev/null
cmake --build build/windows -j "$(nproc)" >/dev/null
(cd build/windows && cpack -G ZIP >/dev/null)
mkdir -p dist
cp build/windows/gpi-text-kit-windows.zip dist/
echo "dist/gpi-text-kit-windows.zip"
