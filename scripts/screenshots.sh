#!/usr/bin/env bash
# Renders the README pictures: builds, then runs the window tests on a virtual
# X display with VELMORA_SCREENSHOT_DIR set; each window test saves its
# window (on a small sample database in a temporary HOME) as a PNG into
# docs/screenshots/. Two runs: one on a screen large enough for every window's
# designed size, one on a 1366 × 768 office screen (pictures named
# "<name>-1366x768.png"); a picture of that second run is kept only where the
# small screen changed the window's size.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${BUILD_DIR:-$root/build}"
out="$root/docs/screenshots"
small_suffix="-1366x768"
mkdir -p "$out"
rm -f "$out"/*.png
export VELMORA_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 LANG=C.UTF-8
status=0
for screen in "1600x1000:" "1366x768:$small_suffix"; do
  export VELMORA_SCREENSHOT_SUFFIX="${screen#*:}"
  # Only the window tests draw pictures: those under tests/ui and tests/legacy.
  for src in $(find "$root/tests/ui" "$root/tests/legacy" -name 'tst_*.cpp' 2>/dev/null | sort); do
    name="$(basename "$src" .cpp)"
    test="$build/tests/$name"
    [ -x "$test" ] || continue
    echo "== $name (${screen%%:*})"
    xvfb-run -a -s "-screen 0 ${screen%%:*}x24" "$test" >/dev/null || status=1
  done
done
# Drop the small-screen pictures whose window kept its designed size.
python3 - "$out" "$small_suffix" <<'PY'
import os, struct, sys
out, suffix = sys.argv[1], sys.argv[2]
def size(path):
    with open(path, 'rb') as f:
        head = f.read(24)
    return struct.unpack('>II', head[16:24])
for name in sorted(os.listdir(out)):
    if not name.endswith(suffix + '.png'):
        continue
    small = os.path.join(out, name)
    large = os.path.join(out, name[:-len(suffix + '.png')] + '.png')
    if os.path.exists(large) and size(small) == size(large):
        os.remove(small)
PY
# Fewer colours, same look: keeps the committed pictures small.
pngquant --quality=80-98 --speed 1 --strip --force --ext .png "$out"/*.png || true  # a picture it cannot shrink stays as it was
ls -1 "$out"
du -sh "$out"
exit $status
