#!/usr/bin/env bash
# Runs the in-process close tests (tests/CloseWakeTest.cpp) on a virtual X
# display of their own, with Qt's X platform:
#
#   bash tests/e2e/close_wake.sh path/to/close_wake_test [gtest options]
#
# Exit status: the test program's, 77 when skipped (tools missing).
set -euo pipefail

NAME=close_wake
TEST=${1:?usage: close_wake.sh path/to/close_wake_test [gtest options]}
shift
[ -x "$TEST" ] || { echo "$NAME: FAIL: no program at $TEST" >&2; exit 1; }
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

start_display 1600x1200
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb "$TEST" "$@"
