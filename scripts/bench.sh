#!/usr/bin/env bash
# Runs the four panels' runs against curl, wget2 and sed, each side a whole process, and prints
# one table (see bench/whole_runs.cpp). Installs the dependencies (nginx serves the files) and
# builds the release benchmark first.
# Usage: bench.sh [--rounds=N] [--keep] [keyword|small|large|article|crawl ...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# nginx only serves the benchmark's files; the tests do not need it, so it is not among the
# project's dependencies.
if [ ! -x /usr/sbin/nginx ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends nginx-light
fi
dir=build/release
if [ ! -f "$dir/CMakeCache.txt" ]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release
fi
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
cmake --build "$dir" -j "$jobs" --target bench_whole_runs
exec "$dir/bench/bench_whole_runs" "$@"
