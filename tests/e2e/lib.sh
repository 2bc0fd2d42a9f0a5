# Helpers shared by the window tests on a virtual X display. Source it after
# setting NAME (the test's name in messages); it sets up a work folder that
# is removed on exit, with every process started through it ended then.
#
# Exit status of a test: 0 passed, 1 failed, 77 skipped (tools missing).

# The captions are Chinese; xdotool reads and compares them as UTF-8.
export LC_ALL=C.UTF-8

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$NAME: SKIP: $tool is not installed" >&2
    exit 77
  fi
done

work=$(mktemp -d)
pids=()
logs=()  # the output of every program started, shown when a test fails
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "$NAME: FAIL: $*" >&2
  local log
  for log in "${logs[@]}"; do
    if [ -s "$log" ]; then
      echo "--- output of the $(basename "$log" .log):" >&2
      cat "$log" >&2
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

# A display of our own, WIDTHxHEIGHT, at a display number picked at random
# among 100 to 999: an X server that ends removes its socket by its number,
# and one of another test run beside this one, ending on the number this one
# just took, would take the display from it. Xvfb writes the number to fd 3
# once it listens. It does not reset when its last client goes (-noreset):
# a test that starts the game again and again would otherwise find the
# display refusing connections now and then, while it resets. No window
# manager runs; every action targets a window by its id.
start_display() {
  local size=${1:-1600x1200} number xvfb _
  for _ in $(seq 20); do
    number=$((100 + RANDOM % 900))
    [ -e "/tmp/.X$number-lock" ] && continue
    rm -f "$work/display"
    Xvfb ":$number" -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$work/display" \
      >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    pids+=("$xvfb")
    [[ " ${logs[*]} " == *" $work/xvfb.log "* ]] || logs+=("$work/xvfb.log")
    # Listening, or gone because the number was taken after all.
    wait_for 20 eval 'test -s "$work/display" || ! kill -0 "$xvfb" 2>/dev/null' || break
    if [ -s "$work/display" ]; then
      export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
      return 0
    fi
  done
  fail "Xvfb did not start: $(cat "$work/xvfb.log")"
}

# Starts the program as copy NAME, with a home and runtime folder of its
# own and any VAR=value given after the program in its environment; its
# output goes to $work/NAME.log. Sets launched_pid.
launch() {
  local name=$1 program=$2
  shift 2
  mkdir -p "$work/$name/home" "$work/$name/run"
  chmod 700 "$work/$name/run"
  env HOME="$work/$name/home" XDG_RUNTIME_DIR="$work/$name/run" QT_QPA_PLATFORM=xcb "$@" "$program" \
    >"$work/$name.log" 2>&1 &
  launched_pid=$!
  pids+=("$launched_pid")
  [[ " ${logs[*]} " == *" $work/$name.log "* ]] || logs+=("$work/$name.log")
}

# The visible main window of a process, by its pid.
window_of() {
  xdotool search --onlyvisible --pid "$1" --name '^黑白棋$' 2>/dev/null | head -n 1
}

# Starts the game (see launch, any VAR=value after the program) and waits
# for its window; sets game_pid and window.
start_game() {
  local program=$1 attempt
  shift
  window=""
  find_window() {
    window=$(window_of "$game_pid")
    [ -n "$window" ] || ! kill -0 "$game_pid" 2>/dev/null
  }
  # A start that the display refused outright (now and then, on a loaded
  # machine, a new client's connection fails) is made again; the test is
  # about what the game does once it runs.
  for attempt in 1 2 3; do
    launch game "$program" "$@"
    game_pid=$launched_pid
    wait_for 30 find_window || fail "the window did not appear"
    [ -n "$window" ] && break
    wait "$game_pid" 2>/dev/null || true
    grep -q "could not connect to display" "$work/game.log" || fail "the game ended at start"
    echo "$NAME: the display refused the game's connection (start $attempt); starting it again" >&2
    sleep 0.5
  done
  [ -n "$window" ] || fail "the display refused the game's connection three times"
  # The keys xdotool sends go to the window that has the X input focus.
  xdotool windowfocus --sync "$window"
}

# How many windows of the game are shown: 2 while a message box is open.
shown_windows() { xdotool search --onlyvisible --pid "$game_pid" 2>/dev/null | wc -l; }

caption_of() { xdotool getwindowname "$1" 2>/dev/null || echo "(no window)"; }
caption() { caption_of "$window"; }
caption_is() { [ "$(caption)" = "$1" ]; }
caption_starts() { [[ "$(caption)" == "$1"* ]]; }

click_in() {  # window x y, in that window's own client coordinates
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.1
}
click() { click_in "$window" "$1" "$2"; }  # x y in the game's window

# Clicks a point given as one word "x y", such as the controls below.
click_at() {
  local x y
  read -r x y <<<"$1"
  click "$x" "$y"
}

# The centre of cell (x, y) of the board picture at 10,10, for a board of $3.
cell_point() {
  local w=$((500 / $3))
  echo "$((10 + $1 * w + w / 2)) $((10 + $2 * w + w / 2))"
}
click_cell() {  # x y size
  click_at "$(cell_point "$1" "$2" "$3")"
}

# Types a number into a spin box ("x y"): click into it, select all, type, Tab.
set_spin() {
  click_at "$1"
  xdotool key ctrl+a
  xdotool type "$2"
  xdotool key Tab
}

# The controls, as points inside them in client coordinates.
SIZE_SPIN="640 22"      # 游戏格数, SpinEdit1 at 600,10 81x24
NEW_GAME="605 65"       # 产生空白盘面, BitBtn1 at 530,50 151x31
COMPUTER_MOVE="610 185" # 让电脑下子, BitBtn2 at 530,170 161x31
SIDE_TEXT="620 101"     # 走方, the text part of ComboBox1 at 600,90 81x23
DEPTH_SPIN="640 152"    # 思考层数, SpinEdit2 at 600,140 81x24
TRACE_BOX="545 220"     # 追踪电脑思考过程, CheckBox1 at 530,210
MOVE_SCORES="645 244"   # 显示走法评分, CheckBox2 at 634,234
HOST_EDIT="610 451"     # 对方主机IP, Edit1 at 530,440 161x23
