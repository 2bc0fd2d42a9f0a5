#!/usr/bin/env bash
# A key ends a pause of the computer's search, whichever control has the
# focus, with real keys and clicks on a virtual X display:
#
#   bash tests/e2e/pause_key.sh path/to/reversi
#
# On the 6x6 start board with depth 0 and "显示走法评分" ticked, black's
# move (3,1) makes the computer score its replies and pause with "继续"
# shown, the caption still "电脑思考 ...". For each case a new game is
# started, the focus put on a control, the move clicked, and a key pressed
# during the pause: the computer must then play and name black ("黑下").
# A space on the focused "显示走法评分" box also clears it (the key goes on
# to the control once), so the next computer move does not pause at all.
#
# Exit status: 0 passed, 1 failed, 77 skipped (tools missing).
set -euo pipefail

NAME=pause_key
REVERSI=${1:?usage: pause_key.sh path/to/reversi}
[ -x "$REVERSI" ] || { echo "$NAME: FAIL: no program at $REVERSI" >&2; exit 1; }
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

start_display 1600x1200
start_game "$REVERSI"

set_spin "$DEPTH_SPIN" 0
click_at "$MOVE_SCORES"  # ticked, and the focus is on it

# Starts a new game, clicks black (3,1) and waits for the pause: the search
# shows its caption and stays there, where a search of depth 0 without a
# pause would have played within a fraction of a second.
move_and_pause() {
  local what=$1
  click_at "$NEW_GAME"
  shift
  "$@"  # puts the focus where the case wants it
  click_cell 3 1 6
  wait_for 10 caption_starts "电脑思考" || fail "$what: no search after the move; caption '$(caption)'"
  sleep 1
  caption_starts "电脑思考" || fail "$what: the search did not pause; caption '$(caption)'"
}

focus_trace_box() {
  click_at "$TRACE_BOX"
  click_at "$TRACE_BOX"  # ticked and cleared again: only the focus moved
}
focus_side() {
  click_at "$SIDE_TEXT"
}
focus_host() {
  click_at "$HOST_EDIT"
}
focus_depth() {
  click_at "$DEPTH_SPIN"
}
focus_new_game() { :; }  # the button keeps the focus of its own click
focus_move_scores() {
  click_at "$MOVE_SCORES"
  click_at "$MOVE_SCORES"
}

# focus setter | key | what
cases=(
  "focus_trace_box|a|a letter on a check box"
  "focus_trace_box|shift|Shift alone on a check box"
  "focus_trace_box|Return|Return on a check box"
  "focus_side|F12|F12 in 走方"
  "focus_side|Escape|Escape in 走方"
  "focus_host|F12|F12 in 对方主机IP"
  "focus_depth|ctrl|Ctrl alone in 思考层数"
  "focus_new_game|space|space on 产生空白盘面"
  "focus_move_scores|space|space on 显示走法评分"
)
for c in "${cases[@]}"; do
  IFS='|' read -r setter key what <<<"$c"
  move_and_pause "$what" "$setter"
  xdotool key "$key"
  wait_for 10 caption_is "黑下" || fail "$what: the key did not end the pause; caption '$(caption)'"
  [ "$(shown_windows)" -eq 1 ] || fail "$what: a message box opened"
done

# The last space went on to the box, once: it is clear now, so the
# computer's move for black (让电脑下子) is played without a pause and
# names white.
click_at "$NEW_GAME"
click_at "$COMPUTER_MOVE"
wait_for 10 caption_is "白下" || fail "the space did not clear 显示走法评分 once; caption '$(caption)'"
kill -0 "$game_pid" 2>/dev/null || fail "the game ended"
echo "$NAME: every key ended the pause (${#cases[@]} cases)"
