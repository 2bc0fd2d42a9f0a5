#!/usr/bin/env bash
# Takes a picture of the game's window on a private X server.
#
#   bash tools/screenshot.sh [REVERSI [OUTPUT.png]]
#
# REVERSI defaults to build/release/reversi, OUTPUT to docs/window.png;
# relative paths are taken from the repository root.
# Needs Xvfb, xdotool and ImageMagick (installed by tools/setup.sh).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

program=${1:-build/release/reversi}
output=${2:-docs/window.png}
timeout_s=${SCREENSHOT_TIMEOUT:-30}

if [ ! -x "$program" ]; then
  echo "screenshot: $program is not an executable; build it first" >&2
  exit 1
fi
for tool in Xvfb xdotool import; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "screenshot: $tool is missing; run bash tools/setup.sh test first" >&2
    exit 1
  fi
done

# The caption is Chinese: xdotool matches it only in a UTF-8 locale.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
  export LC_ALL=C.UTF-8
fi

work=$(mktemp -d)
xvfb_pid=
game_pid=

cleanup() {
  if [ -n "$game_pid" ]; then
    kill "$game_pid" 2>/dev/null || true
    wait "$game_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# Xvfb picks a free display itself and writes its number to the fd.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 $((timeout_s * 10))); do
  [ -s "$work/display" ] && break
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "screenshot: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "screenshot: Xvfb gave no display within ${timeout_s}s" >&2
  exit 1
fi
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY

env -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work" "$program" >"$work/game.log" 2>&1 &
game_pid=$!

if ! window=$(timeout "$timeout_s" xdotool search --sync --onlyvisible --name '黑白棋' | head -n1) ||
   [ -z "$window" ]; then
  echo "screenshot: no window named 黑白棋 appeared within ${timeout_s}s" >&2
  cat "$work/game.log" >&2
  exit 1
fi

# Give the first paint (the board drawn by the first new game) time to land.
sleep 1
if ! kill -0 "$game_pid" 2>/dev/null; then
  echo "screenshot: the game ended before the picture was taken" >&2
  cat "$work/game.log" >&2
  exit 1
fi

mkdir -p "$(dirname "$output")"
import -window "$window" "png:$work/window.png"
mv "$work/window.png" "$output"
echo "screenshot: wrote $output ($(identify -format '%wx%h' "$output"))"
