#!/usr/bin/env bash
# Starts the viewer on a virtual screen, waits for it to draw, and saves a screenshot:
#   scripts/screenshot.sh [--scale F] [out.png] [FILE] [seconds]
# With FILE the viewer opens it at start-up, as `quorvex FILE` does. With --scale F the
# screen has F device pixels per logical pixel (QT_SCALE_FACTOR=F, 1280 x 800 logical pixels
# on a screen F times as large), as a HiDPI screen at that scale factor. For looking at the
# window for real on a machine without a display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scale=1
if [ "${1:-}" = "--scale" ]; then
  [[ "${2:-}" =~ ^[0-9]+([.][0-9]+)?$ ]] || { echo "screenshot: --scale needs a number" >&2; exit 2; }
  scale=$2
  shift 2
fi
out=$(realpath -m "${1:-$root/build/screenshot.png}")
file=""
wait_s=3
if [ $# -ge 2 ]; then
  # A number alone is the waiting time, as before FILE could be given.
  if [[ "$2" =~ ^[0-9]+([.][0-9]+)?$ ]] && [ $# -eq 2 ]; then
    wait_s=$2
  else
    file=$(realpath -m -- "$2")
    wait_s=${3:-3}
  fi
fi
cd "$root"
command -v import >/dev/null || { echo "screenshot: needs imagemagick's import" >&2; exit 1; }
./scripts/build.sh >/dev/null
screen=$(awk -v s="$scale" 'BEGIN { printf "%dx%d", int(1280 * s + 0.5), int(800 * s + 0.5) }')
if [ "$scale" != 1 ]; then export QT_SCALE_FACTOR=$scale; fi
xvfb-run -a -s "-screen 0 ${screen}x24" bash -c '
  if [ -n "$3" ]; then ./build/quorvex -- "$3" & else ./build/quorvex & fi
  pid=$!
  sleep "$1"
  import -window root "$2"
  kill "$pid"; wait "$pid" 2>/dev/null || true' _ "$wait_s" "$out" "$file"
echo "$out"
