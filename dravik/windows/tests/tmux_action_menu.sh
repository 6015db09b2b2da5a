# The main menu's Action entry shows the current window's own popup, for
# windows that make their popup after they became current: a file view
# opened by View, the Assembly window and a Memory window. Alt+A opens it
# at once with the popup's items.
# Arguments: dravik, the sample program, ui's test folder.
DRAVIK=$1 SAMPLE=$2
. "$3/tmux_lib.sh"
. "$(dirname "$0")/tmux_dravik_lib.sh"

cd "$WORK" || fail "no work folder"
$S new-session -d -s t -x 100 -y 30 "bash --norc --noprofile" || fail "tmux"
$S send-keys -t t "cd $WORK; $DRAVIK -noinvoke $SAMPLE; echo rc \$? > $WORK/rc" Enter
wait_prompt ""

# A file view: its popup's items under Action, the same as Enter shows.
# (the view takes the screen: no prompt to wait for)
$S send-keys -t t -l "view sample.c"
wait_prompt "view sample\.c"
$S send-keys -t t Enter
wait_row 'int sum_of_squares\(int limit\)'
$S send-keys -t t M-a
wait_row ' Inspect( |$)'
wait_row ' Run to Cursor( |$)'
$S send-keys -t t Escape
wait_gone ' Inspect( |$)'
$S send-keys -t t Enter
wait_row ' Inspect( |$)'
$S send-keys -t t Escape
wait_gone ' Inspect( |$)'

# The Assembly window, with the architecture's toggles after its items.
to_command
type_command "break sum_of_squares"
type_command "go"
type_command "examine/assembly sum_of_squares"
wait_row 'sum_of_squares'
$S send-keys -t t M-a
wait_row ' Run to Cursor( |$)'
wait_row ' Hex( |$)'
$S send-keys -t t Escape
wait_gone ' Hex( |$)'

# A Memory window: its popup is made as it opens, from its resource.
to_command
type_command "examine/byte esp"
wait_row '^ +Memory \('
$S send-keys -t t M-a
wait_row ' Break on Write( |$)'
wait_row ' Segment Follow( |$)'
# (with the types under Type, as the popup has them)
type_opens() { capture | grep -qE 'Type +►'; }
poll 200 type_opens || { capture; fail "the Memory window's Type item has no types under Action"; }
$S send-keys -t t Escape
wait_gone ' Break on Write( |$)'
to_command
quit_to_shell
poll 100 test -s "$WORK/rc" || fail "no exit status"
[ "$(cat "$WORK/rc")" = "rc 0" ] || fail "dravik ended with $(cat "$WORK/rc")"
echo ok
