#!/usr/bin/env bash
# Shows the three-layer composition of tools/gui/qvpaintdemo.cpp on a virtual screen and saves a
# screenshot to look at: the photo-like layer 0 with its crop shadow, a half-transparent
# layer over it and a layer turned by 30 degrees with its box, grips and rotation centre.
#   scripts/paint_screenshot.sh [out.png] [seconds] [demo program, qvpaintdemo by default]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/paint_screenshot.png}")
wait_s=${2:-3}
demo=${3:-qvpaintdemo}
command -v import >/dev/null || { echo "paint_screenshot: needs imagemagick's import" >&2; exit 1; }
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build -j2 "$demo" >/dev/null
xvfb-run -a -s "-screen 0 1100x760x24" bash -c '
  "./build/$3" & pid=$!
  sleep "$1"
  import -window root "$2"
  kill "$pid"; wait "$pid" 2>/dev/null || true' _ "$wait_s" "$out" "$demo"
echo "$out"
