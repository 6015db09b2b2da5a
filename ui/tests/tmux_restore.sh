# After an ending or crash signal the terminal is as it was: normal screen,
# no mouse reporting, cursor visible, canonical mode with echo. A suspend
# gives the terminal back too, and the resume takes it again.
. "$(dirname "$0")/tmux_lib.sh"
$S new-session -d -s t -x 80 -y 25 "bash --norc --noprofile" || fail "tmux"
$S send-keys -t t "ulimit -c 0" Enter  # the SEGV run leaves no core file

# run_demo: the demo started from the shell, up and drawn; sets $demo.
run_demo() {
  rm -f "$WORK/ev.log" "$WORK/stty.txt"
  $S send-keys -t t "$DEMO --events $WORK/ev.log; stty -a > $WORK/stty.txt" Enter
  wait_for ready
  [ "$(state '#{alternate_on} #{mouse_any_flag} #{cursor_flag}')" = "1 1 0" ] || fail "demo screen not up"
  demo=$(pgrep -P "$(state '#{pane_pid}')")
  [ -n "$demo" ] || fail "no demo process"
}

expect_restored() {
  for _ in $(seq 1 40); do [ -s "$WORK/stty.txt" ] && break; sleep 0.05; done
  # After SIGINT the shell drops the rest of the command line: ask again.
  [ -s "$WORK/stty.txt" ] || $S send-keys -t t "stty -a > $WORK/stty.txt" Enter
  for _ in $(seq 1 100); do [ -s "$WORK/stty.txt" ] && break; sleep 0.05; done
  got=$(state '#{alternate_on} #{mouse_any_flag} #{cursor_flag}')
  [ "$got" = "0 0 1" ] || fail "after $1: alternate, mouse, cursor = $got"
  modes=$(tr ' ;' '\n\n' < "$WORK/stty.txt" | grep -xE -- '-?(icanon|echo)' | tr '\n' ' ')
  [ "$modes" = "icanon echo " ] || fail "line settings after $1: $modes"
}

run_demo
kill -TSTP "$demo"
for _ in $(seq 1 40); do [ "$(state '#{alternate_on}')" = 0 ] && break; sleep 0.05; done
[ "$(state '#{alternate_on} #{mouse_any_flag} #{cursor_flag}')" = "0 0 1" ] || fail "not restored on suspend"
$S send-keys -t t "fg" Enter
for _ in $(seq 1 40); do [ "$(state '#{alternate_on}')" = 1 ] && break; sleep 0.05; done
[ "$(state '#{alternate_on} #{mouse_any_flag}')" = "1 1" ] || fail "not back after resume"
$S send-keys -t t x
wait_for 120  # raw mode again: a single key arrives
kill -TERM "$demo"
expect_restored TERM

for sig in HUP INT SEGV; do
  run_demo
  kill -"$sig" "$demo"
  expect_restored "$sig"
done
echo ok
