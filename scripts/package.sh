#!/usr/bin/env bash
# Makes the release package dist/gpi-text-kit-windows.zip: csvmask.exe, backfill.exe (built
# with mingw-w64, linked statically) and the Japanese user's guide README-ja.txt, saved as
# UTF-8 with a byte-order mark and CR LF line ends so that Notepad shows it as it should.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_deps.sh cmake make g++-mingw-w64-x86-64-posix zip
cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/windows -j "$(nproc)" >/dev/null

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp build/windows/csvmask.exe build/windows/backfill.exe "$stage"
{ printf '\xEF\xBB\xBF'; sed 's/$/\r/' packaging/README-ja.txt; } > "$stage/README-ja.txt"
mkdir -p dist
rm -f dist/gpi-text-kit-windows.zip
(cd "$stage" && zip -q -X "$OLDPWD/dist/gpi-text-kit-windows.zip" csvmask.exe backfill.exe README-ja.txt)
echo "dist/gpi-text-kit-windows.zip"
