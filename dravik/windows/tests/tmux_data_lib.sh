# Shared by the data windows' terminal tests (after ui's tmux_lib.sh): the
# screen's rows without frame characters, dravik's row and prompt waits, the
# way back to the command window, the log's last line and prompts.
# The caller sets LOG, the log file its session writes.
. "$(dirname "${BASH_SOURCE[0]}")/tmux_dravik_lib.sh"
# The last line the log file holds.
last_logged() { sleep 0.2; tail -n 1 "$LOG"; }
# shown_prompt PATTERN: a prompt titled so is up. (A dialog is drawn once the
# next key arrives: End, which moves nowhere in the empty field.)
shown_prompt() {
  sleep 0.3
  $S send-keys -t t End
  wait_row "$1"
}
# modify_item "KEYS" PROMPT VALUE: in the active window the keys make an
# item current; Enter opens the popup, Modify prompts (titled PROMPT) and
# VALUE is typed in.
modify_item() {
  $S send-keys -t t $1; sleep 0.3; $S send-keys -t t Enter
  wait_row 'Modify\.\.\.'
  $S send-keys -t t m
  shown_prompt "$2"
  $S send-keys -t t -l "$3"; $S send-keys -t t Enter
}
# quit_dravik: quit from the command window; dravik ends well.
quit_dravik() {
  to_command
  $S send-keys -t t -l "quit"; $S send-keys -t t Enter
  for _ in $(seq 1 100); do [ -s "$WORK/rc" ] && break; sleep 0.05; done
  [ "$(cat "$WORK/rc" 2>/dev/null)" = "rc 0" ] || fail "dravik did not end well: $(cat "$WORK/rc" 2>/dev/null)"
}
