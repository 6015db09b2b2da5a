# Display, PAint and FOnt under a real terminal: Display opens two windows
# where its numbers put them and PAint gives each its own colours; the
# commands' errors; COnfigfile writes them back as those commands, and a
# second start with that file shows the same screen, colours and all.
# Arguments: dravik, the sample program, ui's test folder, the golden folder.
DRAVIK=$1 SAMPLE=$2 GOLDEN_DIR=$4
. "$3/tmux_lib.sh"

. "$(dirname "$0")/tmux_dravik_lib.sh"
fail() { cat "$WORK/err.txt" 2>/dev/null; echo "FAIL: $*"; exit 1; }

# The command window gets the keys again (File/Command): a window that
# opens becomes the current one.
in_command_window() {
  type_command "$1"
  to_command
}
# error_after COMMAND TEXT: the command fails with the text in the error
# box, which Enter closes.
error_after() {
  type_command "$1"
  wait_row "^ +$2"
  $S send-keys -t t Enter
  wait_gone "^ +$2"
}
# The menu bar and the class windows (the Log window below them holds what
# each session logged).
windows_part() { capture -e | head -15; }

cd "$WORK" || fail "no work folder"
$S new-session -d -s t -x 80 -y 25 "bash --norc --noprofile" || fail "tmux"
$S send-keys -t t "cd $WORK; clear; $DRAVIK -noinvoke $SAMPLE 2> err.txt; echo rc=\$? >> err.txt" Enter
wait_prompt ""

# A layout beyond the logical screen is cut to it; a class's layout is kept
# without opening a window.
in_command_window "display assembly /close 0,0,20000,5000"
in_command_window "display break /open 0,0,5000,6000"
in_command_window "display calls /open 5000,0,5000,6000"
in_command_window "paint break plain yellow on red"
in_command_window "paint calls plain black on green"
# "gray" is the colour grey.
in_command_window "paint log plain gray on black"
in_command_window "font calls {mono 10}"
in_command_window "configfile setup.dbg"
[ -s setup.dbg ] || fail "COnfigfile wrote no file"
grep -E '^(display|paint|font) ' setup.dbg | grep -vE '^paint (all|dialog) ' > saved.txt
[ -n "$UPDATE_GOLDEN" ] && cp saved.txt "$GOLDEN_DIR/display_saved.txt"
diff -u "$GOLDEN_DIR/display_saved.txt" saved.txt || fail "the saved lines differ"
[ "$(head -1 setup.dbg)" = configfile ] || fail "the file does not begin with configfile"
[ "$(grep -c '^paint all ' setup.dbg)" = 17 ] || fail "not every window attribute of 'all' is saved"

windows_part > first.txt
grep -q $'\e\[93m\e\[41m' first.txt || fail "the Break Points window is not yellow on red"
grep -q $'\e\[30m\e\[42m' first.txt || fail "the Calls window is not black on green"
capture | head -15 > "$WORK/display_screen.txt"
[ -n "$UPDATE_GOLDEN" ] && cp "$WORK/display_screen.txt" "$GOLDEN_DIR/display_screen.txt"
diff -u "$GOLDEN_DIR/display_screen.txt" "$WORK/display_screen.txt" || fail "the screen differs from its golden capture"

# The commands' errors, each in the error box.
error_after "paint all plain on blue" "Missing or invalid colour attribute"
error_after "paint all menu frame title white on blue" "Missing or invalid window attribute"
error_after "paint source active bright on black" "Missing or invalid colour attribute"
error_after "display nowhere" "Missing or invalid window name"
error_after "display source /sideways" "Missing or invalid 'display' option"
# A box is a dialog: once it is gone the windows, their scroll bars and the
# rows no window covers are drawn in the colours of a fresh start.
windows_part > after_boxes.txt
diff first.txt after_boxes.txt > /dev/null ||
  { diff first.txt after_boxes.txt | cat -v; fail "the screen after a box has other colours than before it"; }
# File/Save Setup asks for the name in the file dialog and saves the same.
$S send-keys -t t M-f
wait_row '^ +Save Setup\.\.\.( |$)'
$S send-keys -t t s
wait_row 'Enter Configuration File Name'
$S send-keys -t t -l "menu.dbg"
$S send-keys -t t Enter
wait_gone 'Enter Configuration File Name'
to_command
cmp -s setup.dbg menu.dbg || { diff setup.dbg menu.dbg; fail "Save Setup saved another configuration"; }

# A window moved and sized through its system menu: its class keeps the new
# place at once, so the line written for it once it is closed has it, and
# the next window of the class opens there.
type_command "display calls"
system_menu_item() {
  $S send-keys -t t M-Space
  wait_row '^ +Move *$'
  $S send-keys -t t "$@"
  wait_gone '^ +Move *$'
}
system_menu_item Enter Left Left Down Enter
system_menu_item Down Enter Left Left Left Down Down Enter
to_command
type_command "display calls /close"
type_command "configfile moved.dbg"
grep -x 'display calls /close 4750,416,4625,6656' moved.dbg ||
  { grep '^display calls' moved.dbg; fail "the moved window's place is not its class's"; }
type_command "display calls"
to_command
type_command "configfile reopened.dbg"
grep -x 'display calls /open 4750,416,4625,6656' reopened.dbg ||
  { grep '^display calls' reopened.dbg; fail "a new window of the class does not open where the last one went"; }

# The status line in its own colours, the colours PAint gives it, with the
# messages that no Log window takes.
type_command "display status"
# The windows go back to their classes' places in the smaller client area:
# none reaches under the command window.
above=$(capture | grep -B1 -E '│■│ +Command' | head -1)
printf '%s\n' "$above" | grep -q '└' || { capture; fail "a window goes under the command window once the status line shows"; }
status_row() { capture -e | sed -n 24p; }
status_row | grep -q $'^ \e\[97m\e\[44m ' || { status_row | cat -v; fail "the status line is not bright white on blue"; }
type_command "paint status yellow on red"
type_command "display log /close"
type_command "go"
wait_row '^ The task has completed running$'
status_row | grep -q $'^ \e\[93m\e\[41mThe task has completed running ' ||
  { status_row | cat -v; fail "the status line is not yellow on red"; }

quit_to_shell
$S send-keys -t t "clear; $DRAVIK -invoke=setup.dbg $SAMPLE" Enter
wait_prompt ""
for _ in $(seq 1 100); do windows_part | cmp -s - first.txt && break; sleep 0.05; done
windows_part > second.txt
diff first.txt second.txt > /dev/null || { diff first.txt second.txt | cat -v; fail "the second start shows another screen"; }
quit_to_shell
echo "display: all passed"
