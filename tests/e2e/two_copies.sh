#!/usr/bin/env bash
# Two copies of the game play a whole match against each other through
# port 1000, driven as a user drives them, on a virtual X display:
#
#   bash tests/e2e/two_copies.sh path/to/reversi
#
# Both copies get a small board and a shallow search (typed into their spin
# boxes), one is made server with "电脑对战(Server)", the other client with
# "电脑对战(Client)". The match must end on a full board with the same
# outcome in both captions ("黑胜N", "白胜N" or "平手").
#
# Exit status: 0 passed, 1 failed, 77 skipped (tools or the right to bind
# port 1000 missing).
set -euo pipefail

REVERSI=${1:?usage: two_copies.sh path/to/reversi}
BOARD=${BOARD:-4}          # the server's board size decides the match's
SERVER_DEPTH=${SERVER_DEPTH:-1}
CLIENT_DEPTH=${CLIENT_DEPTH:-1}
GAME_TIMEOUT=${GAME_TIMEOUT:-120}  # seconds for the whole match
STALL_TIMEOUT=${STALL_TIMEOUT:-30} # seconds without any caption change

NAME=two_copies
[ -x "$REVERSI" ] || { echo "$NAME: FAIL: no program at $REVERSI" >&2; exit 1; }

# Another program may hold port 1000 for a while, such as a test run beside
# this one; the copies need it free.
port_free() { ! ss -Hltn 'sport = :1000' 2>/dev/null | grep -q .; }
if command -v ss >/dev/null 2>&1; then
  deadline=$((SECONDS + 60))
  until port_free; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "$NAME: FAIL: port 1000 is taken: $(ss -Hltnp 'sport = :1000')" >&2
      exit 1
    fi
    sleep 0.5
  done
fi

# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
start_display 1600x1200

# Types a number into a spin box of a window: click into it, select all,
# type, Tab.
set_spin_in() {
  local window=$1 x=$2 y=$3 value=$4
  xdotool windowfocus --sync "$window"
  click_in "$window" "$x" "$y"
  xdotool key ctrl+a
  xdotool type "$value"
  xdotool key Tab
}

launch server "$REVERSI"
server_pid=$launched_pid
launch client "$REVERSI"
client_pid=$launched_pid
server_window=""
client_window=""
find_windows() {
  server_window=$(window_of "$server_pid")
  client_window=$(window_of "$client_pid")
  [ -n "$server_window" ] && [ -n "$client_window" ]
}
wait_for 30 find_windows || fail "the two windows did not appear"
kill -0 "$server_pid" 2>/dev/null && kill -0 "$client_pid" 2>/dev/null || fail "a copy ended at start"
# Both open centred, one over the other; a click lands on the window on top,
# so they are put side by side.
xdotool windowmove --sync "$server_window" 0 0
xdotool windowmove --sync "$client_window" 800 0

# SpinEdit1 (board size) at 600,10 81x24 and SpinEdit2 (depth) at 600,140.
set_spin_in "$server_window" 640 22 "$BOARD"
set_spin_in "$server_window" 640 152 "$SERVER_DEPTH"
set_spin_in "$client_window" 640 152 "$CLIENT_DEPTH"

# "电脑对战(Server)" at 530,370 161x31.
click_in "$server_window" 610 385
server_ready() { [ "$(caption_of "$server_window")" = "电脑对战(Server)准备好了" ]; }
if ! wait_for 10 server_ready; then
  if [ "$(id -u)" -ne 0 ] && grep -qi 'permission\|protected\|access' "$work/server.log" 2>/dev/null; then
    echo "$NAME: SKIP: no permission to listen on port 1000" >&2
    exit 77
  fi
  fail "the server is not ready; its caption reads '$(caption_of "$server_window")'" \
    "(port 1000 taken, or no permission to bind it?)"
fi

# "电脑对战(Client)" at 530,470 161x31; Edit1 holds 127.0.0.1.
click_in "$client_window" 610 485

outcome() { [[ $1 =~ ^(黑胜[0-9]+|白胜[0-9]+|平手)$ ]]; }
deadline=$((SECONDS + GAME_TIMEOUT))
last_change=$SECONDS
last="" server_caption="" client_caption=""
while :; do
  server_caption=$(caption_of "$server_window")
  client_caption=$(caption_of "$client_window")
  if outcome "$server_caption" && outcome "$client_caption"; then break; fi
  now="$server_caption|$client_caption"
  if [ "$now" != "$last" ]; then
    last=$now
    last_change=$SECONDS
  fi
  kill -0 "$server_pid" 2>/dev/null || fail "the server copy ended (client caption '$client_caption')"
  kill -0 "$client_pid" 2>/dev/null || fail "the client copy ended (server caption '$server_caption')"
  if [ $((SECONDS - last_change)) -ge "$STALL_TIMEOUT" ]; then
    fail "the match stalled: server caption '$server_caption', client caption '$client_caption'"
  fi
  if [ "$SECONDS" -ge "$deadline" ]; then
    fail "no outcome after ${GAME_TIMEOUT}s: server caption '$server_caption', client caption '$client_caption'"
  fi
  sleep 0.2
done

if [ "$server_caption" != "$client_caption" ]; then
  fail "the copies disagree: server '$server_caption', client '$client_caption'"
fi
echo "$NAME: both copies show '$server_caption'"
