#!/usr/bin/env bash
# How long a viewer takes from its exec to its first X connection (the process start: loading
# and relocating its shared objects, static initialisation, argument handling), beside nsxiv's,
# under a private Xvfb. Runs each program RUNS times (default 7) in turn, each on the same small
# PNG, and prints the median and range of the time from execve to connect() on the X socket, the
# shared objects the dynamic linker loads at start (ldd) and its relocation count
# (LD_DEBUG=statistics). Several viewer builds may be given (for a before and after).
#   tools/process_start.sh [build/src/viewer/orvenna ...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
viewers=("$@")
[ ${#viewers[@]} -eq 0 ] && viewers=("$top/build/src/viewer/orvenna")
runs=${RUNS:-7}
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fifo=$work/fifo; mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
xvfb_pid=$!
read -r num < "$fifo"
export DISPLAY=":$num"
/usr/bin/python3 -c "from PIL import Image; Image.new('RGB', (640, 400), (40, 90, 160)).save('$work/p.png')"

# Milliseconds from the program's execve to its first connect() to the X server's socket, left
# in last_ms (run in this shell, not a command substitution, whose exit would run the trap); the
# program is killed once it has connected.
last_ms=""
start_ms() {
  local log=$work/strace.log
  rm -f "$log"
  setsid strace -f --seccomp-bpf -ttt -e trace=execve,connect -o "$log" "$@" &
  local pid=$!
  for _ in $(seq 200); do
    grep -q 'X11-unix' "$log" 2>/dev/null && break
    sleep 0.05
  done
  kill -KILL -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  last_ms=$(awk '/execve\(/ && !t0 { t0 = $2 } /X11-unix/ && !t1 { t1 = $2 }
                END { printf "%.1f\n", (t1 - t0) * 1000 }' "$log")
}

declare -A samples
programs=("${viewers[@]}")
command -v nsxiv >/dev/null && programs+=("$(command -v nsxiv)")
for _ in $(seq "$runs"); do
  for p in "${programs[@]}"; do
    start_ms "$p" "$work/p.png"
    samples[$p]="${samples[$p]:-} $last_ms"
  done
done

printf '%10s %16s %8s %12s  %s\n' "median ms" "min-max ms" objects relocations program
for p in "${programs[@]}"; do
  read -r median lo hi < <(tr ' ' '\n' <<<"${samples[$p]}" | grep . | sort -n |
    awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[1], v[NR] }')
  objects=$(ldd "$p" | grep -c '=>\|ld-linux')
  relocs=$(LD_DEBUG=statistics timeout -s KILL 3 "$p" "$work/p.png" 2>&1 >/dev/null </dev/null |
    awk '/number of relocations:/ { n += $NF } END { print n + 0 }' || true)
  printf '%10s %16s %8s %12s  %s\n' "$median" "$lo-$hi" "$objects" "$relocs" "$p"
done
