#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build-fuzz/ and runs them.
#   tools/fuzz.sh                 the check CI runs: the same verdict for the same commit on any
#                                 machine. Each target replays a corpus made afresh by the
#                                 project's seed writer and encoders plus the inputs kept under
#                                 tests/fuzz/regressions/<target>/, then runs a fixed number of
#                                 mutations (its count in the table below) from a fixed seed.
#   tools/fuzz.sh --time 600      open-ended search, 600 seconds per target, from a corpus that
#                                 grows in build-fuzz/search/<target> over the searches; findings
#                                 land in build-fuzz/crashes/ and, once fixed, are kept as
#                                 regression inputs under tests/fuzz/regressions/<target>/.
#   tools/fuzz.sh [--time S] fuzz_pcx fuzz_png   only the named targets
# Targets run as many at once as there are cores (ORV_FUZZ_PARALLEL sets another number).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=""
if [ "${1:-}" = "--time" ]; then
  seconds=${2:?--time needs a number of seconds}
  shift 2
fi
targets=("$@")

# Mutations per target in the check: about ten seconds of each target on one core (measured on
# a loaded machine). The counts differ by a factor of 100: our own decoders' targets take
# microseconds an input, the libraries' targets up to milliseconds. How long a target takes
# depends on the inputs its mutations reach, which the same commit reaches on every machine; a
# change of code may lead them elsewhere (up to 4-megapixel pictures, which the targets allow).
declare -A runs=(
  [fuzz_pcx]=1500000 [fuzz_load_image]=60000 [fuzz_general]=500000 [fuzz_qoi]=2000000
  [fuzz_svg]=130000 [fuzz_jpeg]=40000 [fuzz_png]=15000 [fuzz_exif]=700000
  [fuzz_bmp]=300000 [fuzz_pnm]=2000000 [fuzz_tga]=1000000 [fuzz_hdr]=1500000
  [fuzz_webp]=150000 [fuzz_avif]=30000 [fuzz_heif]=30000 [fuzz_jxl]=35000 [fuzz_tiff]=40000)
# The check's mutations come from this seed: a fixed number, so that every machine runs the
# same inputs.
check_seed=20270104
all_targets=(fuzz_pcx fuzz_load_image fuzz_general fuzz_qoi fuzz_svg fuzz_jpeg fuzz_png fuzz_exif
             fuzz_bmp fuzz_pnm fuzz_tga fuzz_hdr fuzz_webp fuzz_avif fuzz_heif fuzz_jxl fuzz_tiff)
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")

build=${ORV_FUZZ_BUILD_DIR:-$top/build-fuzz}
regressions=$top/tests/fuzz/regressions
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORV_BUILD_FUZZ=ON -DORV_BUILD_TESTS=OFF -DORV_BUILD_BENCH=OFF -DORV_WARNINGS_AS_ERRORS=OFF \
  >/dev/null
cmake --build "$build" -j 2 --target "${targets[@]}" fuzz_seeds

# The seed corpus, made afresh every time: nothing an earlier run left behind takes part.
seeds_dir=$build/seeds
rm -rf "$seeds_dir"
for t in "${all_targets[@]}"; do mkdir -p "$seeds_dir/$t"; done
mkdir -p "$build/crashes"
"$build/tests/fuzz/fuzz_seeds" "$seeds_dir"

# The format libraries' seeds: a small picture through each installed encoder, in a few of the
# variants each format has. An encoder that is missing or fails leaves its target to the rest.
seeds() { "$@" >/dev/null 2>&1 || true; }
png=$seeds_dir/seed.png c=$seeds_dir
seeds cwebp -q 60 "$png" -o "$c/fuzz_webp/lossy.webp"
seeds cwebp -lossless "$png" -o "$c/fuzz_webp/lossless.webp"
seeds avifenc -j 1 -s 10 "$png" "$c/fuzz_avif/seed.avif"
seeds avifenc -j 1 -s 10 -l "$png" "$c/fuzz_avif/lossless.avif"
seeds heif-enc -q 50 "$png" -o "$c/fuzz_heif/seed.heic"
seeds cjxl --num_threads=0 -d 1 "$png" "$c/fuzz_jxl/lossy.jxl"
seeds cjxl --num_threads=0 -d 0 "$png" "$c/fuzz_jxl/lossless.jxl"
seeds convert "$png" -compress lzw "$c/fuzz_tiff/lzw.tif"
seeds convert "$png" -depth 16 -define tiff:tile-geometry=16x16 "$c/fuzz_tiff/tiled16.tif"
seeds convert "$png" -interlace plane -compress zip "$c/fuzz_tiff/planar.tif"
seeds convert "$png" -define quantum:format=floating-point -depth 32 "$c/fuzz_tiff/float.tif"
seeds convert "$png" -colorspace cmyk "$c/fuzz_tiff/cmyk.tif"
seeds convert "$png" -monochrome -compress group4 "$c/fuzz_tiff/g4.tif"
seeds convert "$png" -compress jpeg "$c/fuzz_tiff/jpeg.tif"

parallel=${ORV_FUZZ_PARALLEL:-$(nproc)}
run_target() {
  local t=$1 corpus mode
  if [ -n "$seconds" ]; then
    # The search keeps what it found interesting for the next search.
    corpus=$build/search/$t
    mkdir -p "$corpus"
    mode=(-max_total_time="$seconds")
  else
    # The check's own inputs go to a fresh folder; the seeds and the kept inputs are only read.
    corpus=$build/check/$t
    rm -rf "$corpus"
    mkdir -p "$corpus"
    # Values of traced comparisons feed mutations; some are addresses, which differ from run to
    # run, so the check mutates without them (the search keeps them).
    mode=(-runs="${runs[$t]}" -seed="$check_seed" -reload=0 -use_cmp=0)
  fi
  local kept=()
  [ -d "$regressions/$t" ] && kept=("$regressions/$t")
  # Leak checks stay on; -rss_limit_mb bounds a runaway input; glib keeps one-time type data.
  if ! ASAN_OPTIONS=detect_leaks=1 "$build/tests/fuzz/$t" "$corpus" "$seeds_dir/$t" \
      "${kept[@]}" "${mode[@]}" -rss_limit_mb=2048 -timeout=60 -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$t-" 2>"$build/$t.log"; then
    echo "$t FAILED: see $build/$t.log and $build/crashes/" >&2
    return 1
  fi
}

status=0
pids=()
for t in "${targets[@]}"; do
  if [ -n "$seconds" ]; then echo "== $t for ${seconds}s" >&2; else echo "== $t" >&2; fi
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
