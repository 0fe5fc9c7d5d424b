#!/usr/bin/env bash
# Installs what is missing, then builds and tests everything:
#   - the Linux programs and tests, optimised; with AddressSanitizer and
#     UndefinedBehaviorSanitizer; and without vector code (the plain loops);
#   - the Windows programs, cross-compiled with mingw-w64, run by the same process tests and
#     by the Windows-only tests under wine (with a Japanese locale for code page 932);
#   - the fuzz targets, a bounded time each, and the benchmark's smoke run;
#   - the release package.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_deps.sh build test windows fuzz
scripts/japanese_locale.sh
# Every build here, the fuzz targets' and the package's included, fails on a warning.
export KIT_WERROR=1
jobs=$(nproc)
top=$PWD

run_build() {  # preset, cmake options...
  local preset=$1
  shift
  echo "== build build/$preset"
  cmake --preset "$preset" "$@" >/dev/null
  cmake --build "build/$preset" -j "$jobs"
  (cd "build/$preset" && ctest --output-on-failure -j "$jobs")
}

echo "== build build/windows"
cmake --preset windows >/dev/null
cmake --build build/windows -j "$jobs"

export WINEPREFIX=$top/build/wineprefix WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== wine prefix $WINEPREFIX"
  /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
fi
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT

echo "== release package, unpacked for the tests of its batch files"
bash scripts/package.sh
bash tests/check_package.sh dist/gpi-text-kit-windows.zip
rm -rf build/package
mkdir -p build/package
(cd build/package && unzip -q ../../dist/gpi-text-kit-windows.zip)

run_build release -DKIT_WINDOWS_BIN_DIR="$top/build/windows/bin" \
  -DKIT_WINE_PREFIX="$WINEPREFIX" -DKIT_PACKAGE_DIR="$top/build/package"
run_build sanitize
run_build scalar

echo "== fuzz targets, 20 s each"
bash scripts/fuzz.sh 20

echo "== benchmark smoke run"
bash bench/run.sh --smoke

echo "== install of the Linux programs"
prefix=$(mktemp -d)
cmake --install build/release --prefix "$prefix" >/dev/null
cmp build/release/bin/csvmask "$prefix/bin/csvmask"
cmp build/release/bin/backfill "$prefix/bin/backfill"
cmp build/release/README-ja.txt "$prefix/share/doc/gpi_text_kit/README-ja.txt"
rm -rf "$prefix"
