#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program. Without an X
# display the program runs under xvfb-run, so that its command ports still
# serve the browser extension.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
app="${BUILD_DIR:-$root/build}/velmora"
if [ -z "${DISPLAY:-}" ]; then
  echo "No X display is set: starting velmora under xvfb-run (a virtual display)."
  exec xvfb-run -a "$app" "$@"
fi
exec "$app" "$@"
