#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each of them for a bounded time, starting from the seeds in tests/fuzz/corpus.
#   bash scripts/fuzz.sh          20 s a target (what CI runs)
#   bash scripts/fuzz.sh 3600     an hour a target
# New inputs go to a scratch corpus, so the committed seeds stay as they are. An input that
# breaks an invariant or a sanitizer's rule is kept as build/fuzz/artifacts/TARGET-crash-*,
# and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
scripts/install_deps.sh fuzz >/dev/null
cmake --preset fuzz >/dev/null
cmake --build build/fuzz -j "$(nproc)" >/dev/null
mkdir -p build/fuzz/artifacts
for target in csvmask_passes csvmask_run backfill_run round_trip; do
  scratch=$(mktemp -d)
  log=build/fuzz/$target.log
  echo "== fuzz $target for ${seconds} s"
  status=0
  build/fuzz/tests/fuzz/fuzz_$target -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -max_len=4096 -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$target-" \
    "$scratch" "tests/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  rm -rf "$scratch"
  grep -E 'stat::number_of_executed_units|invariant failed|^SUMMARY' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "fuzz_$target found a fault: see build/fuzz/artifacts/" >&2
    exit 1
  fi
done
