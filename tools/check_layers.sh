#!/usr/bin/env bash
# Checks the includes against the layers of docs/architecture.md:
#  - a folder of src/ includes only from the folders below it (and the two named crossings
#    between display and input);
#  - only the backend folders include freeglut, GL, GLEW or Xlib;
#  - tests include no backend-internal header.
# Prints every offending include as file:line and fails when there is one.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

# What each folder of src/ may include besides itself. A name with a '/' allows one header.
rules='
core:
strings: core
graphics: core strings
imageio: core strings graphics
input: core strings graphics display/picture_rect.h
display: core strings graphics input/keyboard.h input/mouse.h input/named_keys.h
startup: core strings graphics imageio input display
viewer: core strings graphics imageio input display startup
'

{ git ls-files -- 'src/*.cpp' 'src/*.h' 'src/*.c' 'tests/*.cpp' 'tests/*.h' | xargs grep -nE '^#include' /dev/null || true; } |
awk -v rules="$rules" '
BEGIN {
  n = split(rules, lines, "\n")
  for (i = 1; i <= n; i++) {
    if (lines[i] !~ /:/) continue
    split(lines[i], kv, ":"); known[kv[1]] = 1
    m = split(kv[2], deps, " ")
    for (j = 1; j <= m; j++) allow[kv[1] "|" deps[j]] = 1
  }
}
function fail(where, why) { print where ": " why > "/dev/stderr"; failures++ }
{
  # file:line:#include ...
  file = $0; sub(/:.*/, "", file)
  rest = substr($0, length(file) + 2); line = rest; sub(/:.*/, "", line)
  text = substr(rest, length(line) + 2)
  if (file ~ /^tests\//) {
    if (text ~ /^#include "display\/(gl|glut|x11)\//)
      fail(file ":" line, "tests include no backend-internal header: " text)
    next
  }
  folder = file; sub(/^src\//, "", folder); sub(/\/.*/, "", folder)
  if (!(folder in known)) { fail(file, "folder src/" folder " is not a known layer"); next }
  if (text ~ /^#include <(GL|X11)\//) {
    if (file !~ /^src\/(display\/(gl|glut|x11)|core\/dialogs)\//)
      fail(file ":" line, "platform header outside the backend folders: " text)
    next
  }
  if (text !~ /^#include "[^"]+\//) next
  path = text; sub(/^#include "/, "", path); sub(/".*/, "", path)
  top_folder = path; sub(/\/.*/, "", top_folder)
  if (top_folder == folder || (folder "|" top_folder) in allow || (folder "|" path) in allow) next
  fail(file ":" line, folder " may not include " path)
}
END {
  if (failures > 0) {
    print "check_layers.sh: " failures " include(s) break the layers of docs/architecture.md" > "/dev/stderr"
    exit 1
  }
  print "check_layers.sh: includes follow the layers"
}'
