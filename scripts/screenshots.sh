#!/usr/bin/env bash
# Renders the README pictures: builds, then runs the window tests on a virtual
# X display with VELMORA_SCREENSHOT_DIR set; each window test saves its
# window (on a small sample database in a temporary HOME) as a PNG into
# docs/screenshots/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${BUILD_DIR:-$root/build}"
out="$root/docs/screenshots"
mkdir -p "$out"
export VELMORA_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 LANG=C.UTF-8
status=0
# Only the window tests draw pictures: those under tests/ui and tests/legacy.
for src in $(find "$root/tests/ui" "$root/tests/legacy" -name 'tst_*.cpp' 2>/dev/null | sort); do
  name="$(basename "$src" .cpp)"
  test="$build/tests/$name"
  [ -x "$test" ] || continue
  echo "== $name"
  xvfb-run -a -s "-screen 0 1600x1000x24" "$test" >/dev/null || status=1
done
ls -1 "$out"
exit $status
