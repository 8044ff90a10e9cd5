#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit and end-to-end).
# Without a display it starts its own Xvfb; the end-to-end tests start their own servers anyway.
#   tools/test.sh                      plain build in build/
#   tools/test.sh --sanitize address   ASan+UBSan build in build-address/
#   tools/test.sh --sanitize thread    TSan build in build-thread/
#   tools/test.sh --unit-only ...      without building or running the end-to-end tests
# Further arguments go to ctest.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
sanitize=""
configure=()
while [ $# -gt 0 ]; do
  case $1 in
    --sanitize) sanitize=${2:?address or thread}; shift 2 ;;
    --unit-only) configure+=(-DORV_BUILD_E2E=OFF); shift ;;
    *) break ;;
  esac
done
[ ${#configure[@]} -eq 0 ] && configure+=(-DORV_BUILD_E2E=ON)

if [ -n "$sanitize" ]; then
  export ORV_BUILD_DIR=${ORV_BUILD_DIR:-$top/build-$sanitize}
  bash "$top/tools/build.sh" -DORV_SANITIZE="$sanitize" -DORV_BUILD_BENCH=OFF "${configure[@]}"
else
  export ORV_BUILD_DIR=${ORV_BUILD_DIR:-$top/build}
  bash "$top/tools/build.sh" "${configure[@]}"
fi

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  fifo=$(mktemp -u); mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
  xvfb_pid=$!
  read -r num < "$fifo"; rm -f "$fifo"
  export DISPLAY=":$num"
fi
export LIBGL_ALWAYS_SOFTWARE=1
export TSAN_OPTIONS="suppressions=$top/tools/tsan.supp ${TSAN_OPTIONS:-}"
cd "$ORV_BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" "$@"
