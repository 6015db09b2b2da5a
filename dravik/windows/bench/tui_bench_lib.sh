# Shared by the terminal benchmarks (sourced): one tmux server in a work
# folder $WORK (removed on exit), the pane's output appended to $WORK/raw,
# waits on the screen, CPU time of a process, and min/median of a column of
# figures. DP and GP match dravik's and gdb's prompts.
WORK=$(mktemp -d)
S="tmux -S $WORK/tmux.sock -f /dev/null"
cleanup() { $S kill-server 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
export LANG=C.UTF-8
fail() { echo "FAILED: $*"; exit 1; }
DP='^ *│?> ?'
GP='^\(gdb\) ?'
capture() { $S capture-pane -p -t t; }
# wait_for PATTERN: until a row of the screen matches (at most 60 s).
wait_for() {
  for _ in $(seq 1 6000); do capture | grep -qE -- "$1" && return 0; sleep 0.01; done
  capture; fail "timed out waiting for '$1'"
}
# CPU time of a process in clock ticks (user + system).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
bytes() { stat -c %s "$WORK/raw"; }
# The wall clock in milliseconds.
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# The screen's row that holds the cursor (where the line being typed is).
cursor_row() { capture | sed -n "$(($($S display -p -t t '#{cursor_y}') + 1))p"; }
# wait_cursor PATTERN: until the cursor's row matches (at most 60 s).
wait_cursor() {
  for _ in $(seq 1 6000); do cursor_row | grep -qE -- "$1" && return 0; sleep 0.01; done
  capture; fail "timed out waiting for the cursor's row to be '$1'"
}
# wait_gone PATTERN: until no row of the screen matches (at most 60 s).
wait_gone() {
  for _ in $(seq 1 6000); do capture | grep -qE -- "$1" || return 0; sleep 0.01; done
  capture; fail "timed out waiting for '$1' to go"
}
# send TEXT PROMPT: typed until the screen shows it after the prompt, Enter,
# until the prompt is empty again. PROMPT is a pattern for the row up to the
# typed text. gdb keeps the commands typed above its prompt and leaves the
# cursor on the prompt's row (set PROMPT_AT_CURSOR=1): the row at the cursor
# is waited on. dravik's command window keeps no typed lines and its cursor
# goes where the last window was drawn: the typed line must go and an empty
# prompt be shown.
# (the rest of a prompt's row: blanks, and the command window's frame)
END=' *│?$'
send() {
  local typed
  typed="$2$(printf '%s' "$1" | sed 's/[][\\.*^$(){}+?|]/\\&/g')$END"
  $S send-keys -t t -l "$1"
  if [ "$PROMPT_AT_CURSOR" = 1 ]; then
    wait_cursor "$typed"; $S send-keys -t t Enter; wait_cursor "$2$END"
  else
    wait_for "$typed"; $S send-keys -t t Enter; wait_gone "$typed"; wait_for "$2$END"
  fi
}
# settle: a moment for the last answer's output to end before it is counted.
settle() { sleep 0.3; }
# start_session COMMAND COLUMNS ROWS
start_session() {
  : > "$WORK/raw"
  $S new-session -d -s t -x "$2" -y "$3" "$1" || fail "tmux"
  $S pipe-pane -t t -o "cat >> $WORK/raw"
}
# min and median of a column of figures
stats() { sort -g | awk '{ v[NR] = $1 } END { printf "min %.3f median %.3f", v[1], (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
# keep_screen NAME: the screen as it is, into $SCREENS/NAME.txt when the
# caller asked for the screens.
keep_screen() { [ -z "$SCREENS" ] || capture > "$SCREENS/$1.txt"; }
# The pid of the gdb the session runs (the pane's shell until it starts).
gdb_pid() { pgrep -P "$($S display -p -t t '#{pane_pid}')" -x gdb || $S display -p -t t '#{pane_pid}'; }
# An address in lower-case hexadecimal without 0x, as both sides compare it.
hex_address() { printf '%x' "0x${1#0x}"; }
# The instruction gdb stopped at, as hex_address gives it.
gdb_eip() {
  send 'printf "at %x\n", $pc' "$GP"
  local eip
  eip=$(capture | grep -oE 'at [0-9a-fA-F]+' | tail -1 | awk '{ print $2 }')
  hex_address "$eip"
}
# dravik_eip: the instruction dravik stopped at, as hex_address gives it,
# read from a log of the command window (named from the work folder, where
# the caller started dravik).
dravik_eip() {
  local eip
  rm -f "$WORK/eip.log"
  send "log eip.log" "$DP"
  send "print {at %x} eip" "$DP"
  send "log" "$DP"
  eip=$(grep -oE '^at (0x)?[0-9a-fA-F]+' "$WORK/eip.log" | tail -1 | awk '{ print $2 }')
  hex_address "$eip"
}
# menu TITLE-KEY ITEM-KEY: a window opened from dravik's main menu.
menu() { $S send-keys -t t "M-$1"; sleep 0.2; $S send-keys -t t "$2"; sleep 0.3; }
# dravik_steps: STEPS single instruction steps (trace/assembly/into, typed
# as short as gdb's stepi).
dravik_steps() { for _ in $(seq 1 "$STEPS"); do send "t/a/i" "$DP"; done; }
# run_pair N: both sides once into $d and $g, the first side taking turns.
run_pair() {
  if [ $(($1 % 2)) = 1 ]; then d=$(run_dravik) || fail "$d"; g=$(run_gdb) || fail "$g"
  else g=$(run_gdb) || fail "$g"; d=$(run_dravik) || fail "$d"; fi
}
