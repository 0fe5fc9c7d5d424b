#!/usr/bin/env bash
# The benchmark: builds the kit optimised, generates source tables of 10,000, 100,000 and
# 999,999 records (and the ".gpi" file of each, with the stand-in builder), and times both
# tools against their cat-and-sync baselines, eleven runs each, and backfill in five record
# orders.
#
#   bash bench/run.sh          the full run; prints the table
#   bash bench/run.sh --docs   the full run, then writes docs/benchmarks.md and the plot
#                              docs/benchmarks.png (gnuplot)
#   bash bench/run.sh --smoke  10,000 records, one run: only shows that it still works
#
# The tables and outputs go to a temporary folder (about 1 GB at full size), removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-}
sizes=(10000 100000 999999)
reps=11
if [ "$mode" = "--smoke" ]; then
  sizes=(10000)
  reps=1
fi
scripts/install_deps.sh build >/dev/null
[ "$mode" = "--docs" ] && scripts/install_deps.sh plot >/dev/null
cmake --preset programs >/dev/null
cmake --build build/programs -j "$(nproc)" >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/kit-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
b=$PWD/build/programs
table=$work/table.md
"$b/bench/kit_bench" --bin "$b/bin" --gen "$b/bench/table_gen" --standin "$b/tools/gpi_standin" \
  --work "$work" --reps "$reps" --data "$work/per-record.dat" "${sizes[@]}" | tee "$table"

[ "$mode" = "--docs" ] || exit 0
cpu=$(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1)
gnuplot <<PLOT
set terminal pngcairo size 800,500
set output "docs/benchmarks.png"
set title "Time per record (median of $reps runs, whole process)"
set xlabel "records"
set ylabel "microseconds per record"
set logscale x
set yrange [0:*]
set key top right
set grid
plot "$work/per-record.dat" using 1:2 with linespoints title "csvmask", \
     "$work/per-record.dat" using 1:3 with linespoints title "backfill"
PLOT
cat > docs/benchmarks.md <<DOC
# Benchmarks

Measured with \`bash bench/run.sh --docs\` on $(date -u +%Y-%m-%d): $(nproc) cores, $cpu,
$(uname -sr). Each figure is the median of $reps runs of the whole process; CPU is user plus
system time. Peak memory is the largest resident set of the tool over the runs, which counts the page cache
pages of a table that backfill maps; anon MB is the largest anonymous memory (RssAnon, sampled
every millisecond), the tool's own.

The baselines run in the same loop as the tool:

- csvmask: four chained \`cat\` copies of the table (\`t.csv\` to \`c1\` to \`c2\` to \`c3\`
  to \`c4\`), the last two made durable with \`sync\`;
- backfill: \`cat\` of the ".gpi" file and the two text tables into one file, made durable.

The tables come from \`bench/table_gen\`: Japanese place names and readings in UTF-8, ASCII
keys, escapes, fields shorter and longer than six bytes, CR LF line ends; the ".gpi" files
from the stand-in builder \`tools/gpi_standin\`.

The second table runs backfill on ".gpi" files whose records stand in other orders: reversed,
shuffled, grouped (groups of at most 128 points from a k-d split of the coordinates, ascending
inside, as a real builder groups its points by area) and alternating ends. In each of the
$reps rounds every order runs once, beside the order as written; the ratios are the medians of
the rounds' ratios.

$(cat "$table")

![time per record](benchmarks.png)
DOC
echo "docs/benchmarks.md and docs/benchmarks.png written"
