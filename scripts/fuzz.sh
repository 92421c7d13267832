#!/usr/bin/env bash
# Builds every fuzz target with clang, libFuzzer, ASan and UBSan (build/fuzz) and runs each for
# the given number of seconds (default 60). Usage: scripts/fuzz.sh [seconds|--build-only] [target...]
# --build-only compiles the targets and runs none. CI runs each for a few seconds (.ci/run).
# Inputs the fuzzer finds go to build/fuzz/corpus/<target>; a failing input is written to
# build/fuzz/artifacts/<target>/ and the script ends with status 1. Copy a failing input into
# fuzz/corpus/<target>/ once it is fixed: the normal test suite replays that folder.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
build_only=0
if [ "$seconds" = --build-only ]; then build_only=1; fi
scripts/install-deps.sh
dir=build/fuzz
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
if [ ! -f "$dir/CMakeCache.txt" ]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  CC=clang CXX=clang++ cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPC_FUZZ=ON -DPC_BUILD_TESTS=OFF -DPC_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("${name%_fuzz}")
  done
fi
executables=()
for target in "${targets[@]}"; do executables+=("${target}_fuzz"); done
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target "${executables[@]}"
if [ "$build_only" = 1 ]; then exit 0; fi

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
failed=()
for target in "${targets[@]}"; do
  work="$dir/corpus/$target"
  artifacts="$dir/artifacts/$target"
  mkdir -p "$work" "$artifacts"
  echo "== $target: $seconds s"
  # A time bound per input far above the normal cost, so that a super-linear path shows up as
  # a timeout; long inputs give it room to.
  if ! "$dir/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=4096 \
      -max_len=32768 -artifact_prefix="$artifacts/" -print_final_stats=1 \
      "$work" "fuzz/corpus/$target"; then
    failed+=("$target")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "failing targets: ${failed[*]} (inputs in $dir/artifacts/)" >&2
  exit 1
fi
echo "no findings"
