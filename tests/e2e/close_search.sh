#!/usr/bin/env bash
# Closing the window ends the program while the computer thinks, as a
# desktop closes it: the window manager's close request (WM_DELETE_WINDOW)
# sent to the window on a virtual X display, many times over:
#
#   bash tests/e2e/close_search.sh path/to/reversi path/to/wm_close
#
# Each trial starts the game with REVERSI_THREADS of 2 or 8, sets an 8x8
# board and a deep 思考层数, picks the full search (ABCut cleared) or the cut
# search, lets the computer play black (让电脑下子), and sends the close a
# set time into the turn, or during the pause of 显示走法评分. The search
# must still be running then, and the program must be gone within
# CLOSE_LIMIT seconds of the close. The times are printed at the end: when
# the window went away (the close handled) and when the program had ended.
#
# Exit status: 0 passed, 1 failed, 77 skipped (tools missing).
set -euo pipefail

NAME=close_search
REVERSI=${1:?usage: close_search.sh path/to/reversi path/to/wm_close}
WM_CLOSE=${2:?usage: close_search.sh path/to/reversi path/to/wm_close}
CLOSE_LIMIT=${CLOSE_LIMIT:-3}  # seconds from the close to the program's end
FULL_DEPTH=${FULL_DEPTH:-15}   # minutes of thinking on 8x8
CUT_DEPTH=${CUT_DEPTH:-16}     # half a minute and more on 8x8
[ -x "$REVERSI" ] || { echo "$NAME: FAIL: no program at $REVERSI" >&2; exit 1; }
[ -x "$WM_CLOSE" ] || { echo "$NAME: FAIL: no close tool at $WM_CLOSE" >&2; exit 1; }
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

ABCUT_BOX="540 272" # ABCut, CheckBox4 at 528,264 97x17

start_display 1600x1200

now_ms() { echo $(($(date +%s%N) / 1000000)); }
thinking() { caption_starts "电脑思考"; }
shown() { [ "$(shown_windows)" -ge 1 ]; }

handled_times=()
gone_times=()

# One trial: threads, search (full or cut), and when to close: a delay in
# seconds after the turn began, or "pause".
trial() {
  local threads=$1 search=$2 when=$3
  local what="$search search on $threads threads, closed ${when}"
  start_game "$REVERSI" REVERSI_THREADS="$threads"
  set_spin "$SIZE_SPIN" 8
  if [ "$search" = full ]; then
    set_spin "$DEPTH_SPIN" "$FULL_DEPTH"
    click_at "$ABCUT_BOX"
  else
    set_spin "$DEPTH_SPIN" "$CUT_DEPTH"
  fi
  [ "$when" = pause ] && click_at "$MOVE_SCORES"
  click_at "$NEW_GAME"
  click_at "$COMPUTER_MOVE"
  wait_for 10 thinking || fail "$what: no search; caption '$(caption)'"
  if [ "$when" = pause ]; then
    # The first display of the move scores pauses with 继续 shown.
    sleep 1
  else
    sleep "$when"
  fi
  thinking || fail "$what: the search ended before the close; caption '$(caption)'"

  local sent handled rc=0 gone=""
  sent=$(now_ms)
  handled=$("$WM_CLOSE" "$window" $((CLOSE_LIMIT * 1000))) || rc=$?
  [ "$rc" -le 1 ] || fail "$what: the close could not be sent"
  local deadline=$((sent + CLOSE_LIMIT * 1000))
  while kill -0 "$game_pid" 2>/dev/null; do
    [ "$(now_ms)" -lt "$deadline" ] || break
    sleep 0.02
  done
  if kill -0 "$game_pid" 2>/dev/null; then
    fail "$what: the program still ran ${CLOSE_LIMIT}s after the close (window $([ "$rc" -eq 0 ] && echo gone || echo still shown), caption '$(caption)')"
  fi
  gone=$(($(now_ms) - sent))
  wait "$game_pid" || fail "$what: the program ended with status $?"
  [ "$rc" -eq 0 ] || fail "$what: the program ended but the window never went away"
  handled_times+=("$handled")
  gone_times+=("$gone")
}

# The close at moments spread over the first two seconds of the search,
# when the threads start, count and value, and during a pause.
delays=(0.05 0.3 0.6 0.9 1.2 1.5 1.8 2.1)
count=0
for threads in 2 8; do
  for search in full cut; do
    for when in "${delays[@]}" pause; do
      trial "$threads" "$search" "$when"
      count=$((count + 1))
    done
  done
done

stats() {  # min median max of the numbers given
  sort -n | awk '{ v[NR] = $1 } END { printf "%d / %d / %d ms", v[1], v[int((NR + 1) / 2)], v[NR] }'
}
echo "$NAME: $count closes during a search, each ended the program"
echo "$NAME: close handled (window gone) min / median / max: $(printf '%s\n' "${handled_times[@]}" | stats)"
echo "$NAME: program ended min / median / max: $(printf '%s\n' "${gone_times[@]}" | stats)"
