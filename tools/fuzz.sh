#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build-fuzz/ and runs each for a
# bounded time. Corpora grow in build-fuzz/corpus/<target>; crashes land in build-fuzz/crashes/.
#   tools/fuzz.sh            60 seconds per target (as many at once as there are cores)
#   tools/fuzz.sh 300        300 seconds per target
#   tools/fuzz.sh 30 fuzz_pcx  only the named target(s)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
all_targets=(fuzz_pcx fuzz_load_image fuzz_general fuzz_qoi fuzz_svg fuzz_jpeg fuzz_png fuzz_exif)
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")

build=${ORV_FUZZ_BUILD_DIR:-$top/build-fuzz}
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORV_BUILD_FUZZ=ON -DORV_BUILD_TESTS=OFF -DORV_BUILD_BENCH=OFF -DORV_WARNINGS_AS_ERRORS=OFF \
  >/dev/null
cmake --build "$build" -j 2 --target "${targets[@]}" fuzz_seeds

for t in "${all_targets[@]}"; do mkdir -p "$build/corpus/$t"; done
mkdir -p "$build/crashes"
"$build/tests/fuzz/fuzz_seeds" "$build/corpus"

# One target per core at a time: each fuzzer runs on one thread.
parallel=${ORV_FUZZ_PARALLEL:-$(nproc)}
run_target() {
  local t=$1
  # Leak checks stay on; -rss_limit_mb bounds a runaway input; glib keeps one-time type data.
  if ! ASAN_OPTIONS=detect_leaks=1 "$build/tests/fuzz/$t" "$build/corpus/$t" \
      -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$t-" 2>"$build/$t.log"; then
    echo "$t FAILED: see $build/$t.log and $build/crashes/" >&2
    return 1
  fi
}

status=0
pids=()
for t in "${targets[@]}"; do
  echo "== $t for ${seconds}s" >&2
  run_target "$t" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$parallel" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for t in "${targets[@]}"; do
  echo "== $t" >&2
  grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)" "$build/$t.log" >&2 || true
done
exit $status
