#!/usr/bin/env bash
# Shows tools/qvresizedemo.cpp on a virtual screen and saves a screenshot to look at: a layer
# in the middle of a resize by its bottom-right grip, with its box, grips and the size hint.
#   scripts/resize_screenshot.sh [out.png] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/resize_screenshot.png}")
wait_s=${2:-3}
command -v import >/dev/null || { echo "resize_screenshot: needs imagemagick's import" >&2; exit 1; }
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build -j2 qvresizedemo >/dev/null
xvfb-run -a -s "-screen 0 1100x760x24" bash -c '
  ./build/qvresizedemo & pid=$!
  sleep "$1"
  import -window root "$2"
  kill "$pid"; wait "$pid" 2>/dev/null || true' _ "$wait_s" "$out"
echo "$out"
