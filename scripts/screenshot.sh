#!/usr/bin/env bash
# Starts the viewer on a virtual screen, waits for it to draw, and saves a screenshot:
#   scripts/screenshot.sh [out.png] [seconds]
# For looking at the window for real on a machine without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshot.png}")
wait_s=${2:-3}
command -v import >/dev/null || { echo "screenshot: needs imagemagick's import" >&2; exit 1; }
./scripts/build.sh >/dev/null
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  ./build/quorvex & pid=$!
  sleep "$1"
  import -window root "$2"
  kill "$pid"; wait "$pid" 2>/dev/null || true' _ "$wait_s" "$out"
echo "$out"
