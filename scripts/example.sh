#!/usr/bin/env bash
# Runs the whole kit on the bundled example (examples/places.csv, a small table of Japanese
# places in UTF-8): csvmask, the stand-in for the outside tool, backfill, and then prints the
# texts that the final ".gpi" file holds, one record a line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_deps.sh build >/dev/null
cmake --preset programs >/dev/null
cmake --build build/programs -j "$(nproc)" >/dev/null

build=$PWD/build/programs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/places.csv examples/places.tx1 "$work"
cd "$work"

# The tools print Shift-JIS; iconv shows it on a UTF-8 terminal.
echo "== csvmask places"
"$build/bin/csvmask" places | iconv -f CP932 -t UTF-8
ruler=$(ls [0-9]*.csv)
echo "== the masked CSV $ruler (what the outside tool sees)"
cat "$ruler"
echo "== the stand-in for the outside tool builds places.gpi"
"$build/tools/gpi_standin" "$ruler" places.gpi
echo "== backfill places"
"$build/bin/backfill" places | iconv -f CP932 -t UTF-8
echo "== the texts in the final places.gpi"
"$build/tools/gpi_texts" places.gpi
