#!/usr/bin/env bash
# Installs what is missing, builds the kit and its tests twice (optimised, and with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs every test of both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_deps.sh g++ cmake make libgtest-dev libc-bin
jobs=$(nproc)

run_build() {  # folder, cmake options...
  local dir=$1
  shift
  echo "== build $dir"
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

run_build build/release -DCMAKE_BUILD_TYPE=Release
run_build build/sanitize -DCMAKE_BUILD_TYPE=Debug -DKIT_SANITIZE=ON
