#!/usr/bin/env bash
# Installs what is missing, builds, and runs the viewer on the given picture (the bundled default
# picture when none is given).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/build.sh"
exec "${ORV_BUILD_DIR:-$top/build}/src/viewer/orvenna" "$@"
