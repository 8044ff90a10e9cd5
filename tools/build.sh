#!/usr/bin/env bash
# Installs what is missing and builds the project into build/ (or $ORV_BUILD_DIR).
# Extra arguments are passed to CMake's configure step (for example -DORV_SANITIZE=address).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/install-deps.sh"
build=${ORV_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
