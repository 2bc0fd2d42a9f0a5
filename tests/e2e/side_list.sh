#!/usr/bin/env bash
# The drop-down list of 走方, opened with a real click on its arrow on a
# virtual X display, at scale factors 1 and 2:
#
#   bash tests/e2e/side_list.sh path/to/reversi
#
# The list's two items are 15 window pixels high each, like the window's
# other lists, so that 黑 and 白 are not cut off at the bottom. They are
# measured on the list's own picture (ImageMagick's import), down a column
# right of the text: the current item 黑 is drawn in the selection colour,
# 白 on white. Then 白 is picked with a click, and 让电脑下子 makes the
# computer play white: the caption names black ("黑下").
#
# Exit status: 0 passed, 1 failed, 77 skipped (tools missing).
set -euo pipefail

NAME=side_list
REVERSI=${1:?usage: side_list.sh path/to/reversi}
[ -x "$REVERSI" ] || { echo "$NAME: FAIL: no program at $REVERSI" >&2; exit 1; }
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
for tool in import convert; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$NAME: SKIP: $tool (ImageMagick) is not installed" >&2; exit 77; }
done

ITEM_HEIGHT=15

# The id of the game's window that is not the main one: the open list.
list_window() {
  xdotool search --onlyvisible --pid "$game_pid" 2>/dev/null | grep -vx "$window" | head -n 1
}
list_open() { [ -n "$(list_window)" ]; }
list_closed() { ! list_open; }

for scale in 1 2; do
  start_display 1600x1200
  start_game "$REVERSI" QT_SCALE_FACTOR="$scale"
  # The arrow at the right end of ComboBox1 (600,90 81x23); the points are
  # in device pixels, scale times the window's own.
  xdotool mousemove --window "$window" $(((600 + 73) * scale)) $(((90 + 11) * scale)) click 1
  wait_for 10 list_open || fail "scale $scale: the list did not open"
  list=$(list_window)
  sleep 0.3  # drawn
  import -window "$list" "$work/list.png" || fail "scale $scale: no picture of the list"
  eval "$(xdotool getwindowgeometry --shell "$list")"  # WIDTH HEIGHT
  # Rows of the column 10 window pixels from the right edge: the selection
  # colour (blue well above red) and white, counted.
  column=$((WIDTH - 10 * scale))
  read -r selected plain < <(convert "$work/list.png" -crop "1x${HEIGHT}+${column}+0" +repage -depth 8 txt:- |
    awk -F'[(),]+' 'NR > 1 {
      r = $3; g = $4; b = $5
      if (b > r + 60) s++
      else if (r == 255 && g == 255 && b == 255) w++
    } END { print s + 0, w + 0 }')
  what="scale $scale: list ${WIDTH}x${HEIGHT}, items $selected and $plain device pixels high"
  [ "$selected" -eq $((ITEM_HEIGHT * scale)) ] && [ "$plain" -eq $((ITEM_HEIGHT * scale)) ] ||
    fail "$what, not $((ITEM_HEIGHT * scale))"
  echo "$NAME: $what"

  # 白, the second item: half an item below the first.
  xdotool mousemove --window "$list" $((WIDTH / 2)) $(((HEIGHT + ITEM_HEIGHT * scale) / 2)) click 1
  wait_for 10 list_closed || fail "scale $scale: the list stayed open after a pick"
  click_at "$((610 * scale)) $((185 * scale))"  # 让电脑下子
  wait_for 20 caption_is "黑下" || fail "scale $scale: the computer did not play 白 picked from the list; caption '$(caption)'"
  kill -0 "$game_pid" 2>/dev/null || fail "scale $scale: the game ended"

  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
done
echo "$NAME: passed"
