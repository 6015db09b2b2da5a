# The main menu's Action entry shows the current window's own popup, for
# windows that make their popup after they became current: a file view
# opened by View, the Assembly window and a Memory window. Alt+A opens it
# at once with the popup's items.
# Arguments: dravik, the sample program, ui's test folder.
DRAVIK=$1 SAMPLE=$2
. "$3/tmux_lib.sh"
. "$(dirname "$0")/tmux_dravik_lib.sh"

# A popup item's row: its name alone or before its key.
item_row() { printf ' %s( |$)' "$1"; }
# Opens a popup with the key $1 and waits for each of the items after it.
popup_open() {
  local key=$1 item
  shift
  $S send-keys -t t "$key"
  for item in "$@"; do wait_row "$(item_row "$item")"; done
}
# Closes the popup with Escape and waits for the items named to go.
popup_close() {
  local item
  $S send-keys -t t Escape
  for item in "$@"; do wait_gone "$(item_row "$item")"; done
}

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
popup_open M-a Inspect "Run to Cursor"
popup_close Inspect
popup_open Enter Inspect
popup_close Inspect

# The Assembly window, with the architecture's toggles after its items.
to_command
type_command "break sum_of_squares"
type_command "go"
type_command "examine/assembly sum_of_squares"
wait_row 'sum_of_squares'
popup_open M-a "Run to Cursor" Hex
popup_close Hex

# A Memory window: its popup is made as it opens, from its resource.
to_command
type_command "examine/byte esp"
wait_row '^ +Memory \('
popup_open M-a "Break on Write" "Segment Follow"
# (with the types under Type, as the popup has them)
type_opens() { capture | grep -qE 'Type +►'; }
poll 200 type_opens || { capture; fail "the Memory window's Type item has no types under Action"; }
popup_close "Break on Write"
to_command
quit_to_shell
poll 100 test -s "$WORK/rc" || fail "no exit status"
[ "$(cat "$WORK/rc")" = "rc 0" ] || fail "dravik ended with $(cat "$WORK/rc")"
echo ok
