# Shared by the terminal tests: a private tmux server running ui-demo in a
# fixed-size window, waits on the demo's event log, and clean-up on every exit.
DEMO=$1
GOLDEN=$2
WORK=$(mktemp -d)
# The server's socket lives in the work folder, so that it goes with it.
S="tmux -S $WORK/tmux.sock -f /dev/null"
cleanup() { $S kill-server 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
export LANG=C.UTF-8

fail() { echo "FAIL: $*"; [ -f "$WORK/ev.log" ] && { echo "event log:"; cat "$WORK/ev.log"; }; exit 1; }

# poll TRIES COMMAND...: until the command succeeds, trying every 0.05 s
# (false after TRIES tries).
poll() {
  local tries=$1
  shift
  for _ in $(seq 1 "$tries"); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# wait_for LINE: until the event log holds the line (at most 5 s).
wait_for() { poll 100 grep -qx -- "$1" "$WORK/ev.log" 2>/dev/null || fail "timed out waiting for '$1'"; }

# start [demo options]: the demo in an 80x25 window, up and drawn. The
# server stays up when its last session ends, so a test that kills the
# session (or lets the demo end) and starts another does not meet a server
# on its way out ("server exited unexpectedly"); clean-up kills it.
start() {
  $S new-session -d -s t -x "${COLS:-80}" -y "${ROWS:-25}" "$DEMO --events $WORK/ev.log $*" || fail "tmux"
  $S set-option -s exit-empty off
  wait_for ready
}

# events: the logged events after "ready" (or after the last mark), on one line.
MARK=0
events() {
  if [ "$MARK" -gt 0 ]; then tail -n "+$((MARK + 1))" "$WORK/ev.log"; else sed '0,/^ready$/d' "$WORK/ev.log"; fi |
    tr '\n' ' ' | sed 's/ $//'
}
mark() { MARK=$(wc -l < "$WORK/ev.log"); }

state() { $S display -p -t t "$1"; }
capture() { $S capture-pane -p -t t "$@"; }

# screen_shows TEXT: the pane shows the text.
screen_shows() { capture | grep -qF -- "$1"; }
# wait_screen TEXT: until the pane shows the text (at most 5 s).
wait_screen() { poll 100 screen_shows "$1" || { capture; fail "timed out waiting for the screen to show '$1'"; }; }

# expect_screen NAME: the pane's text becomes the golden screen (at most
# 5 s: a wait on one text can see the screen before its last rows came).
same_screen() { capture > "$WORK/$1.txt"; cmp -s "$GOLDEN/$1.txt" "$WORK/$1.txt"; }
expect_screen() {
  poll 100 same_screen "$1" && return 0
  diff -u "$GOLDEN/$1.txt" "$WORK/$1.txt"
  fail "screen differs from $1.txt"
}
