#!/usr/bin/env bash
# Static analysis: clang-tidy with the checks of .clang-tidy (each with its reason there) over the
# sources of src/ (tests and benchmarks are left to the compiler's warnings and to running them).
# Needs only a configured build folder for the compile commands
# (build-tidy/, or $ORV_TIDY_BUILD_DIR); nothing is compiled. Fails on any finding.
#   tools/tidy.sh                 every file
#   tools/tidy.sh src/core/x.cpp  only the named files
# A finding that is not a fault is suppressed where it stands with NOLINT(check-name) and the
# reason beside it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
command -v clang-tidy >/dev/null || { echo "tidy.sh: clang-tidy is not installed" >&2; exit 2; }
build=${ORV_TIDY_BUILD_DIR:-$top/build-tidy}
cmake -S "$top" -B "$build" -G Ninja -DORV_BUILD_TESTS=OFF -DORV_BUILD_BENCH=OFF >/dev/null

if [ $# -gt 0 ]; then
  files=("$@")
else
  # Every file the build compiles, but the generated glyph table, which is data.
  mapfile -t files < <(python3 -c '
import json, os, sys
top = sys.argv[1]
for entry in json.load(open(sys.argv[2])):
    path = os.path.relpath(entry["file"], top)
    if path.startswith("src/") and \
       path != "src/graphics/font_data.cpp":
        print(path)' "$top" "$build/compile_commands.json" | sort -u)
fi
report=$(mktemp)
trap 'rm -f "$report"' EXIT
# One clang-tidy per file, as many at once as there are cores; every finding is reported.
status=0
printf '%s\0' "${files[@]}" |
  xargs -0 -n 1 -P "$(nproc)" clang-tidy -p "$build" --quiet >"$report" 2>/dev/null || status=1
if [ $status -ne 0 ]; then
  grep -E -A3 '(warning|error):' "$report" >&2 || cat "$report" >&2
  echo "tidy.sh: clang-tidy found faults (listed above)" >&2
  exit 1
fi
echo "tidy.sh: ${#files[@]} files, no findings"
