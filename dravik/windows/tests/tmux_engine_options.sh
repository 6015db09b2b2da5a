# The start-up options and engine commands of dravik on a real terminal:
# -lines and -columns give the debugger's screen exactly that many rows
# and columns (the rest of the terminal blank) or refuse a size the
# terminal cannot show; -nosourcecheck keeps the Source window on its file
# at a stop elsewhere; -tessaform asks before quitting with a program
# loaded; View opens a file by its absolute path; Examine with an I/O type
# opens the I/O Ports window; Flip waits on the program's screen for a key;
# a typed Accelerate runs the menu item it names.
# Arguments: dravik, the sample, the typed program (two source files), the
# sample's source, ui's test folder, the default set-up file.
DRAVIK=$1 SAMPLE=$2 TYPED=$3 SAMPLE_C=$4 SETUP=$6
. "$5/tmux_lib.sh"
screen_text() { capture | sed 's/[█▌▐│─┌┐└┘═║╔╗╚╝┤├▲▼░◄►■]/ /g; s/ *$//'; }
. "$(dirname "$0")/tmux_dravik_lib.sh"
cd "$WORK" || fail "no work folder"

# session COLUMNS ROWS: a fresh terminal of that size (the server stays).
session() {
  $S kill-session -t t 2>/dev/null
  $S new-session -d -s t -x "$1" -y "$2" "bash --norc --noprofile" || fail "tmux"
  $S set-option -s exit-empty off
}
# run_dravik ARGUMENTS: dravik from the shell, its exit status written after.
run_dravik() {
  $S send-keys -t t "clear; $DRAVIK $*; echo EXIT=\$?" Enter
}
quit_dravik() {
  $S send-keys -t t -l "quit"
  $S send-keys -t t Enter
  poll 100 has_row '^EXIT=0$' || { screen_text; fail "dravik did not end"; }
}
# enter_command TEXT: typed, seen on the prompt row, then run (for a
# command whose window then covers the prompt).
enter_command() {
  $S send-keys -t t -l "$1"
  wait_prompt "$(printf '%s' "$1" | sed 's/[][\\.*^$(){}+?|]/\\&/g')"
  $S send-keys -t t Enter
}
# The row of the command window's prompt (counted from 1).
prompt_row() { screen_text | grep -nE '^ *> ?$' | head -1 | cut -d: -f1; }
# rows_blank FIRST: every row from FIRST on is empty.
rows_blank() { [ -z "$(screen_text | tail -n "+$1" | tr -d ' \n')" ]; }

# A 43-row screen in a 60-row terminal: where a 43-row terminal has it.
session 200 43
run_dravik -noinvoke "$SAMPLE"
wait_prompt ""
natural=$(prompt_row)
quit_dravik
session 200 60
run_dravik -lines=43 -noinvoke "$SAMPLE"
wait_prompt ""
[ "$(prompt_row)" = "$natural" ] || { screen_text; fail "the prompt is on row $(prompt_row), not $natural"; }
[ "$natural" -ge 40 ] && [ "$natural" -le 43 ] || fail "prompt row $natural"
rows_blank 44 || { screen_text; fail "rows below the 43rd are not blank"; }
quit_dravik

# Columns too: nothing drawn right of the 100th.
run_dravik -columns=100 -lines=30 -noinvoke "$SAMPLE"
wait_prompt ""
rows_blank 31 || { screen_text; fail "rows below the 30th are not blank"; }
wide=$(screen_text | awk '{ if (length($0) > 100) n++ } END { print n + 0 }')
[ "$wide" = 0 ] || { screen_text; fail "$wide rows reach past column 100"; }
quit_dravik

# A size the terminal cannot show is refused before the screen is taken.
run_dravik -lines=70 -noinvoke "$SAMPLE"
poll 100 has_row '^EXIT=1$' || { screen_text; fail "-lines=70 in 60 rows was not refused"; }
has_row 'The terminal cannot show a screen of 70 rows and 0 columns' || { screen_text; fail "no refusal text"; }

# View by an absolute path, Examine of an I/O port, Flip.
session 100 30
run_dravik -noinvoke "$SAMPLE"
wait_prompt ""
enter_command "view $SAMPLE_C"
wait_row 'int sum_of_squares\(int limit\) \{'
to_command
enter_command "examine/iobyte 0x60"
wait_row '\[r\]\[w\]0060 '
# (this host's trap reaches no port: the first read of the port fails)
wait_row 'Cannot read from port 0060\.'
$S send-keys -t t Enter
wait_gone 'Cannot read from port'
to_command
$S send-keys -t t -l "flip"
$S send-keys -t t Enter
poll 100 left_screen || fail "flip did not show the program's screen"
sleep 0.3
left_screen || fail "flip did not wait for a key"
$S send-keys -t t Up
wait_prompt ""
no_row '\[A' || fail "the key's escape sequence reached the screen"
# A typed Accelerate runs the menu item it names: Run, Go.
type_command "log $WORK/accelerate.log"
type_command "accelerate main run go"
type_command "log"
grep -q 'The task has completed running' "$WORK/accelerate.log" || { cat "$WORK/accelerate.log"; fail "Run, Go did not run"; }
quit_dravik

# -tessaform: quitting with a program loaded asks first; No keeps it.
run_dravik -tessaform -noinvoke "$SAMPLE"
wait_prompt ""
$S send-keys -t t -l "quit"
$S send-keys -t t Enter
wait_row 'Exiting the debugger will terminate your Tessaform session'
$S send-keys -t t n
wait_gone 'Tessaform session'
wait_prompt ""
$S send-keys -t t -l "quit"
$S send-keys -t t Enter
wait_row 'Exiting the debugger will terminate your Tessaform session'
$S send-keys -t t y
poll 100 has_row '^EXIT=0$' || { screen_text; fail "dravik did not end after Yes"; }

# -nosourcecheck: a stop in the program's other file leaves the Source
# window on its file; without it the window follows the stop.
for option in "" -nosourcecheck; do
  run_dravik -invoke="$SETUP" $option "$TYPED"
  wait_prompt ""
  type_command "go main"
  wait_row 'int main\(int argc, char \*\*argv\)'
  type_command "go other_value"
  if [ -z "$option" ]; then
    wait_row 'static int hidden = 99;'
  else
    sleep 0.5
    no_row 'static int hidden = 99;' || { screen_text; fail "-nosourcecheck followed the stop"; }
    has_row 'int main\(int argc, char \*\*argv\)' || { screen_text; fail "-nosourcecheck left its file"; }
  fi
  quit_dravik
done
echo PASS
