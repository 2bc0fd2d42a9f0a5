#!/usr/bin/env bash
# Keys typed while the computer thinks: they do not change the game where
# the focus is on a button, and they change 走方 where the focus is in its
# text. With real keys and clicks on a virtual X display:
#
#   bash tests/e2e/typing_turn.sh path/to/reversi
#
# On an 8x8 board with a deep search, black plays (4,2) right after
# "产生空白盘面", so the focus is on that button when the computer's turn
# greys it. Keys typed during the turn ("ab 1", space, Return) must not land
# in 走方: when the turn ends the caption names black ("黑下"). The focus is
# back on the button then, so a space starts a new game, in which (4,2) is
# legal again and is played without a "无法下这里" box.
#
# Where the focus is in 走方's own text, keys typed during the turn do land
# there, and the turn's last toggle reads the text as it then is. On 6x6
# with depth 1 and "显示走法评分", black plays (2,4) and the search pauses
# for white; an "a" typed in the pause ends it and makes 走方 "白a", which
# the toggle after white's move turns into "白": the caption ends "白下",
# naming the side that has just moved, and the next click plays white.
#
# Exit status: 0 passed, 1 failed, 77 skipped (tools missing).
set -euo pipefail

NAME=typing_turn
REVERSI=${1:?usage: typing_turn.sh path/to/reversi}
DEPTH=${DEPTH:-14}                # a few seconds of thinking on 8x8
TURN_TIMEOUT=${TURN_TIMEOUT:-300} # seconds for the deep turn
[ -x "$REVERSI" ] || { echo "$NAME: FAIL: no program at $REVERSI" >&2; exit 1; }
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

start_display 1600x1200
start_game "$REVERSI"

set_spin "$SIZE_SPIN" 8
set_spin "$DEPTH_SPIN" "$DEPTH"
click_at "$NEW_GAME"
click_cell 4 2 8
wait_for 10 caption_starts "电脑思考" || fail "no search after the move; caption '$(caption)'"
xdotool type "ab 1"
xdotool key space Return
# The keys must have come while the computer was still thinking.
caption_starts "电脑思考" || fail "the search ended before the keys were typed; raise DEPTH (caption '$(caption)')"
thinking() { caption_starts "电脑思考"; }
not_thinking() { ! thinking; }
wait_for "$TURN_TIMEOUT" not_thinking || fail "the turn did not end within ${TURN_TIMEOUT}s"
caption_is "黑下" || fail "the turn did not end with black to move; caption '$(caption)'"
[ "$(shown_windows)" -eq 1 ] || fail "a message box opened"

# The focus is back on 产生空白盘面: a space presses it. Then black's
# (4,2), quickly answered, is legal on the new board: the computer thinks
# (its flash alone keeps the caption for 0.4 s) instead of a box refusing it.
xdotool key space
set_spin "$DEPTH_SPIN" 1
click_cell 4 2 8
wait_for 5 thinking || fail "(4,2) was not played: the space did not start a new game"
wait_for 10 caption_is "黑下" || fail "no black to move after the new game's turn; caption '$(caption)'"
[ "$(shown_windows)" -eq 1 ] || fail "a message box opened"

# Typed into 走方: the side the turn ends with is the one the text gives.
set_spin "$SIZE_SPIN" 6
click_at "$NEW_GAME"
click_at "$MOVE_SCORES"  # ticked
click_at "$SIDE_TEXT"    # the focus in 走方's text
click_cell 2 4 6
wait_for 10 thinking || fail "no search after (2,4); caption '$(caption)'"
sleep 1
thinking || fail "the search for white did not pause; caption '$(caption)'"
xdotool type a
# The search pauses at each of its score displays: Shift, which types
# nothing, ends the others.
for _ in $(seq 1 20); do
  thinking || break
  sleep 0.5
  thinking && xdotool key shift
done
wait_for 10 not_thinking || fail "the pauses did not end; caption '$(caption)'"
caption_is "白下" || fail "the turn did not end with the typed text toggled to white; caption '$(caption)'"
[ "$(shown_windows)" -eq 1 ] || fail "a message box opened"
# White to move indeed: (2,5) is white's and not black's, and is played.
click_at "$MOVE_SCORES"  # cleared
click_cell 2 5 6
wait_for 10 caption_is "白下" || fail "white's (2,5) was not answered by black; caption '$(caption)'"
[ "$(shown_windows)" -eq 1 ] || fail "a message box opened: (2,5) was not white's to play"
kill -0 "$game_pid" 2>/dev/null || fail "the game ended"
echo "$NAME: the typed keys left the side to move alone, and keys typed into 走方 changed it"
