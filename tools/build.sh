#!/usr/bin/env bash
# Installs what is missing and builds the project into build/ (or $ORV_BUILD_DIR).
# Extra arguments are passed to CMake's configure step (for example -DORV_SANITIZE=address).
# ORV_WARNINGS_AS_ERRORS=ON in the environment makes warnings errors (CI sets it); otherwise they
# stay warnings, also in a build folder configured earlier with them as errors.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/install-deps.sh"
build=${ORV_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DORV_WARNINGS_AS_ERRORS="${ORV_WARNINGS_AS_ERRORS:-OFF}" "$@" \
  >/dev/null
cmake --build "$build" -j "$(nproc)"
