# Sourced by the window tests. xvfb_require: skip (77) unless every tool
# named is installed. xvfb_start: a private Xvfb on a free display, its pid
# in xvfb_pid and DISPLAY set, or skip; needs $tmp. xvfb_session: a temp
# folder in $tmp, a private Xvfb, and on exit the program under test
# ($app_pid) and the Xvfb killed and the folder removed; fail: the message,
# the program's log and the layer's dump, exit 1. wait_for: wait until a
# file holds a pattern, else fail; wait_gone: until it no longer does.
# wait_exit: the program under test must end with 0. exit_from_file_menu:
# File/Exit from the menu bar (File first, Exit its first item), then
# wait_exit.
xvfb_require() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}

xvfb_start() {
  # Xvfb picks a free display and writes its number.
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
  if [ ! -s "$tmp/display" ]; then echo "SKIP: Xvfb could not start"; cat "$tmp/xvfb.log"; exit 77; fi
  export DISPLAY=:$(head -1 "$tmp/display")
}

wait_for() {  # file pattern
  for _ in $(seq 200); do grep -q -- "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done
  fail "no \"$2\" in $1"
}

wait_gone() {  # file pattern
  for _ in $(seq 200); do grep -q -- "$2" "$1" 2>/dev/null || return 0; sleep 0.05; done
  fail "\"$2\" stays in $1"
}

wait_exit() {  # what ended it, for the message
  local status=0
  wait "$app_pid" || status=$?
  app_pid=
  [ "$status" = 0 ] || fail "exit status $status$1"
}

exit_from_file_menu() {
  xdotool mousemove 15 10 click 1
  wait_for "$tmp/dump" '^popup owner='
  xdotool mousemove 25 36 click 1
  wait_exit ""
}

xvfb_session() {
  tmp=$(mktemp -d)
  xvfb_pid=
  app_pid=
  trap xvfb_cleanup EXIT
  xvfb_start
}

xvfb_cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}

fail() { echo "FAIL: $*"; echo "--- log"; cat "$tmp/log"; echo "--- dump"; cat "$tmp/dump" 2>/dev/null; exit 1; }
