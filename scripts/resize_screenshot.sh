#!/usr/bin/env bash
# Shows tools/gui/qvresizedemo.cpp on a virtual screen and saves a screenshot to look at: a layer
# in the middle of a resize by its bottom-right grip, with its box, its grips and the size hint.
#   scripts/resize_screenshot.sh [out.png] [seconds]
set -euo pipefail
here=$(dirname "$0")
out=$(realpath -m "${1:-$here/../build/resize_screenshot.png}")
exec "$here/paint_screenshot.sh" "$out" "${2:-3}" qvresizedemo
