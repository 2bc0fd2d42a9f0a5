#!/usr/bin/env bash
# Where the window opens, on virtual X displays of several sizes and scale
# factors:
#
#   bash tests/e2e/placement.sh path/to/reversi
#
# On a screen that holds it, the window is centred. On one that is too
# small, or too small at the scale factor, its top-left corner lies inside
# the screen so that its caption and first controls can be reached, and it
# is still centred along a direction in which it fits.
#
# Exit status: 0 passed, 1 failed, 77 skipped (tools missing).
set -euo pipefail

NAME=placement
REVERSI=${1:?usage: placement.sh path/to/reversi}
[ -x "$REVERSI" ] || { echo "$NAME: FAIL: no program at $REVERSI" >&2; exit 1; }
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# screen | scale factor
cases=(
  "1600x1200|1"
  "1024x768|1"
  "640x480|1"
  "1600x900|2"
  "1024x768|2"
)
for c in "${cases[@]}"; do
  IFS='|' read -r screen scale <<<"$c"
  sw=${screen%x*} sh=${screen#*x}
  start_display "$screen"
  start_game "$REVERSI" QT_SCALE_FACTOR="$scale"
  eval "$(xdotool getwindowgeometry --shell "$window")"  # X Y WIDTH HEIGHT, in device pixels
  what="screen $screen at scale $scale: window ${WIDTH}x${HEIGHT} at $X,$Y"
  [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ "$X" -lt "$sw" ] && [ "$Y" -lt "$sh" ] ||
    fail "$what: the top-left corner is off the screen"
  if [ "$WIDTH" -le "$sw" ]; then
    [ $((2 * X + WIDTH - sw)) -ge -"$scale" ] && [ $((2 * X + WIDTH - sw)) -le "$scale" ] ||
      fail "$what: not centred across"
  else
    [ "$X" -eq 0 ] || fail "$what: wider than the screen, but not at its left edge"
  fi
  if [ "$HEIGHT" -le "$sh" ]; then
    [ $((2 * Y + HEIGHT - sh)) -ge -"$scale" ] && [ $((2 * Y + HEIGHT - sh)) -le "$scale" ] ||
      fail "$what: not centred down"
  else
    [ "$Y" -eq 0 ] || fail "$what: taller than the screen, but not at its top edge"
  fi
  echo "$NAME: $what"
  # Next case on a fresh display and game.
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
done
echo "$NAME: passed (${#cases[@]} cases)"
