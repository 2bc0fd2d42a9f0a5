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

# The captions are Chinese; xdotool reads and compares them as UTF-8.
export LC_ALL=C.UTF-8

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "two_copies: SKIP: $tool is not installed" >&2
    exit 77
  fi
done
if [ ! -x "$REVERSI" ]; then
  echo "two_copies: FAIL: no program at $REVERSI" >&2
  exit 1
fi

# Another program may hold port 1000 for a while, such as a test run beside
# this one; the copies need it free.
port_free() { ! ss -Hltn 'sport = :1000' 2>/dev/null | grep -q .; }
if command -v ss >/dev/null 2>&1; then
  deadline=$((SECONDS + 60))
  until port_free; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "two_copies: FAIL: port 1000 is taken: $(ss -Hltnp 'sport = :1000')" >&2
      exit 1
    fi
    sleep 0.5
  done
fi

work=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  # The copies are started from a subshell, so they are not this shell's
  # children to wait for: watch them go instead, for up to 5 s each.
  for p in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "two_copies: FAIL: $*" >&2
  for name in server client; do
    if [ -s "$work/$name.log" ]; then
      echo "--- output of the $name copy:" >&2
      cat "$work/$name.log" >&2
    fi
  done
  exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# A display of our own: Xvfb picks a free number and writes it to fd 3.
# No window manager runs; every action targets a window by its id.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"

# Starts one copy with a home and runtime folder of its own; prints its pid.
start_copy() {
  local name=$1
  mkdir -p "$work/$name/home" "$work/$name/run"
  chmod 700 "$work/$name/run"
  HOME="$work/$name/home" XDG_RUNTIME_DIR="$work/$name/run" QT_QPA_PLATFORM=xcb \
    "$REVERSI" >"$work/$name.log" 2>&1 &
  echo $!
}

# The visible main window of a process, by its pid.
window_of() {
  xdotool search --onlyvisible --pid "$1" --name '黑白棋' 2>/dev/null | head -n 1
}

caption() { xdotool getwindowname "$1" 2>/dev/null || echo "(no window)"; }

click() {  # window x y, in the window's own client coordinates
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# Types a number into a spin box: click into it, select all, type, Tab.
set_spin() {
  local window=$1 x=$2 y=$3 value=$4
  xdotool windowfocus --sync "$window"
  click "$window" "$x" "$y"
  xdotool key ctrl+a
  xdotool type "$value"
  xdotool key Tab
}

server_pid=$(start_copy server)
client_pid=$(start_copy client)
pids+=("$server_pid" "$client_pid")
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
set_spin "$server_window" 640 22 "$BOARD"
set_spin "$server_window" 640 152 "$SERVER_DEPTH"
set_spin "$client_window" 640 152 "$CLIENT_DEPTH"

# "电脑对战(Server)" at 530,370 161x31.
click "$server_window" 610 385
server_ready() { [ "$(caption "$server_window")" = "电脑对战(Server)准备好了" ]; }
if ! wait_for 10 server_ready; then
  if [ "$(id -u)" -ne 0 ] && grep -qi 'permission\|protected\|access' "$work/server.log" 2>/dev/null; then
    echo "two_copies: SKIP: no permission to listen on port 1000" >&2
    exit 77
  fi
  fail "the server is not ready; its caption reads '$(caption "$server_window")'" \
    "(port 1000 taken, or no permission to bind it?)"
fi

# "电脑对战(Client)" at 530,470 161x31; Edit1 holds 127.0.0.1.
click "$client_window" 610 485

outcome() { [[ $1 =~ ^(黑胜[0-9]+|白胜[0-9]+|平手)$ ]]; }
deadline=$((SECONDS + GAME_TIMEOUT))
last_change=$SECONDS
last="" server_caption="" client_caption=""
while :; do
  server_caption=$(caption "$server_window")
  client_caption=$(caption "$client_window")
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
echo "two_copies: both copies show '$server_caption'"
