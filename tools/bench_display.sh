#!/usr/bin/env bash
# Builds and runs the display measurements under a private Xvfb with Mesa's software OpenGL:
# presented frames per second while a 1568 x 980 screen changes (unpaced, then paced at 60/s), the
# renders caused by display_now of a page that never changes, and the CPU time of every thread while
# the window sits idle. Optionally the frame-production
# benchmark too (--with-production).
#   tools/bench_display.sh [--with-production]
#   ORV_BUILD_DIR (default build-bench2), FPS_SECONDS (5), IDLE_SECONDS (10)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORV_BUILD_DIR:-$top/build-bench2}
fps_seconds=${FPS_SECONDS:-5}
idle_seconds=${IDLE_SECONDS:-10}

[ -f "$build/build.ninja" ] || cmake -S "$top" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j2 --target display_fps display_bench >/dev/null

xvfb_pid=""
cleanup() { if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
xvfb_pid=$!
read -r num <"$fifo"
rm -f "$fifo"
export DISPLAY=":$num"
export LIBGL_ALWAYS_SOFTWARE=1

# CPU ticks (user + system) of a process, from the fields after the parenthesised name.
ticks_of() { sed 's/.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }

run() {  # mode seconds rate
    echo "== $1, ${2}s, rate ${3} (0 = unpaced)"
    local t0 s0 t1 s1
    t0=$(ticks_of "$xvfb_pid")
    s0=$(date +%s%N)
    ORV_BENCH_MODE=$1 ORV_BENCH_SECONDS=$2 ORV_BENCH_RATE=$3 \
        timeout $(($2 + 40)) "$build/bench/display_fps" </dev/null || echo "(exit status $?)"
    t1=$(ticks_of "$xvfb_pid")
    s1=$(date +%s%N)
    # Over the whole run (start-up included), so only a rough figure beside the program's own.
    awk -v t="$((t1 - t0))" -v hz="$(getconf CLK_TCK)" -v ns="$((s1 - s0))" \
        'BEGIN { printf "xvfb cpu_pct=%.1f over the whole run\n", 100 * t / hz / (ns / 1e9) }'
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
run busy "$fps_seconds" 0
run busy "$fps_seconds" 60
run unchanged "$fps_seconds" 60
run idle "$idle_seconds" 0

if [ "${1:-}" = "--with-production" ]; then
    echo "== frame production without a window"
    "$build/bench/display_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
fi
