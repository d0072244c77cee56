#!/usr/bin/env bash
# Starts the viewer on a virtual screen, waits for it to draw, and saves a screenshot:
#   scripts/screenshot.sh [out.png] [FILE] [seconds]
# With FILE the viewer opens it at start-up, as `quorvex FILE` does. For looking at the
# window for real on a machine without a display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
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
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  if [ -n "$3" ]; then ./build/quorvex -- "$3" & else ./build/quorvex & fi
  pid=$!
  sleep "$1"
  import -window root "$2"
  kill "$pid"; wait "$pid" 2>/dev/null || true' _ "$wait_s" "$out" "$file"
echo "$out"
