#!/usr/bin/env bash
# clang-format over our own sources, tests, benchmarks and tools (.clang-format at the top).
#   tools/format.sh          check only: lists every file that differs and fails (CI)
#   tools/format.sh --fix    rewrites the files in place
# The generated glyph table is left out; it is written by tools/gen_fonts.py.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
mode=check
if [ "${1:-}" = "--fix" ]; then mode=fix; shift; fi
[ $# -eq 0 ] || { echo "usage: tools/format.sh [--fix]" >&2; exit 2; }
command -v clang-format >/dev/null || { echo "format.sh: clang-format is not installed" >&2; exit 2; }

mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'src/*.c' 'tests/*.cpp' 'tests/*.h' \
                                     'bench/*.cpp' 'bench/*.h' 'tools/*.cpp' 'tools/*.h' |
                     grep -v '^src/graphics/font_data\.cpp$')
[ ${#files[@]} -gt 0 ] || exit 0

if [ "$mode" = fix ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 32 clang-format -i --style=file
  exit 0
fi
report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
printf '%s\0' "${files[@]}" | xargs -0 -n 32 clang-format --dry-run --Werror --style=file \
  2>"$report" || status=1
if [ $status -ne 0 ]; then
  grep -o '^[^:]*:[0-9]*:[0-9]*: error' "$report" | cut -d: -f1 | sort -u |
    sed 's/^/not formatted: /' >&2
  echo "format.sh: run tools/format.sh --fix" >&2
fi
exit $status
