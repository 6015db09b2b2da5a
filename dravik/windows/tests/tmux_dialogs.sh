# The debugger's dialogs under a real terminal: the break point dialog sets
# a break point on square with a countdown of 3 and Go stops at the third
# call, as dravik-batch's Break command with a count of 3 does and as gdb's
# ignore count of 2 does; the Symbol button completes a word of a dialog
# field from the program's symbols through the pick list; a countdown that
# does not evaluate keeps the dialog open with the error shown; a new break
# point cancelled leaves no trace; F1 shows the debugger's help.
# Arguments: dravik, dravik-batch, the sample program, ui's test folder, the
# golden folder.
DRAVIK=$1 BATCH=$2 SAMPLE=$3 GOLDEN_DIR=$5
. "$4/tmux_lib.sh"

screen_text() { capture | sed 's/ *$//'; }
. "$(dirname "$0")/tmux_dravik_lib.sh"
# golden NAME: the screen equals the golden capture (addresses as 0x...).
golden() {
  screen_text | sed -E 's/0x[0-9A-Fa-f]+/0x…/g' > "$WORK/$1.txt"
  [ -n "$UPDATE_GOLDEN" ] && cp "$WORK/$1.txt" "$GOLDEN_DIR/$1.txt"
  diff -u "$GOLDEN_DIR/$1.txt" "$WORK/$1.txt" || fail "screen $1 differs from its golden capture"
}
open_new_break() {
  menu_open M-b 'Break +Code' n 'Countdown'
}

cd "$WORK" || fail "no work folder"
# The reference: the same break point from the command language.
printf 'break square {} {} 3\nlog batch.log\ngo\nprint counter\nprint eip\nbreak\nlog\n' |
  "$BATCH" "$SAMPLE" > batch.out
[ -s batch.log ] || fail "dravik-batch wrote no log"
if command -v gdb > /dev/null; then
  got=$(gdb -nx -batch -ex 'break square' -ex 'ignore 1 2' -ex run -ex 'print counter' "$SAMPLE" 2>/dev/null |
        sed -n 's/^\$1 = //p')
  [ "$got" = "$(sed -n 2p batch.log)" ] || fail "gdb's counter at the third stop is '$got', batch's $(sed -n 2p batch.log)"
fi

$S new-session -d -s t -x 80 -y 25 "bash --norc --noprofile" || fail "tmux"
$S send-keys -t t "cd $WORK; clear; $DRAVIK -noinvoke $SAMPLE" Enter
wait_prompt ""

# A new break point cancelled leaves the list as it was; the Symbol button
# with the focus on a check box has no text to complete.
open_new_break
$S send-keys -t t -l "main"
$S send-keys -t t M-n
$S send-keys -t t M-s
wait_row '▐ +No text to complete +▌'
$S send-keys -t t Enter
wait_gone 'No text to complete'
$S send-keys -t t Escape
wait_gone 'Countdown'
type_command "log cancel.log"
type_command "break"
type_command "log"
[ -e cancel.log ] && [ ! -s cancel.log ] || fail "a cancelled new break point is listed: $(cat cancel.log)"

# Completion in a prompt's field: one candidate is taken without a pick
# list, a static symbol in its module-qualified form; only the last word
# of the field is completed.
menu_open M-r 'Run +Break' x 'Execute to address'
$S send-keys -t t -l "greet"
$S send-keys -t t M-s
wait_row '▐ +sample@greeting +▌'
$S send-keys -t t End BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace
$S send-keys -t t -l "x = sum_o  "
$S send-keys -t t M-s
wait_row '▐ +x = sum_of_squares +▌'
screen_text | grep -q 'Pick a symbol' && fail "a single candidate opened the pick list"
escape_to_prompt 'Execute to address'

# A typed value prompt asks again while its text does not evaluate, with
# the error shown, and an emptied field ends it with no value.
menu_open M-r 'Run +Break' x 'Execute to address'
$S send-keys -t t -l "nosuchname"
$S send-keys -t t Enter
wait_row "Unknown symbol 'nosuchname'"
# (the error is a box over the prompt, which Enter closes)
$S send-keys -t t Enter
wait_gone "Unknown symbol 'nosuchname'"
screen_text | grep -q 'Execute to address' || fail "the prompt closed on a text that does not evaluate"
screen_text | grep -qE '▐ +nosuchname' || fail "the prompt did not keep the text"
$S send-keys -t t End BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace
$S send-keys -t t Enter
wait_gone 'Execute to address'
wait_prompt ""

# The break point dialog: the address completed from the symbols, then a
# countdown that does not evaluate, then 3.
open_new_break
$S send-keys -t t -l "squ"
$S send-keys -t t M-s
wait_row 'Pick a symbol'
golden pick_symbol
$S send-keys -t t Enter
wait_gone 'Pick a symbol'
wait_row '│square +│'
$S send-keys -t t Tab Tab
$S send-keys -t t -l "nosuchname"
$S send-keys -t t Enter
wait_row "▐ +Unknown symbol 'nosuchname'"
$S send-keys -t t Enter
wait_gone "Unknown symbol 'nosuchname'"
screen_text | grep -q 'Countdown' || fail "the dialog closed on a countdown that does not evaluate"
$S send-keys -t t BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace
$S send-keys -t t -l "3"
wait_row '│3 +│'
golden break_dialog
$S send-keys -t t Enter
wait_gone 'Countdown'
wait_prompt ""
type_command "log dravik.log"
type_command "go"
type_command "print counter"
type_command "print eip"
type_command "break"
type_command "log"
diff -u batch.log dravik.log || fail "the dialog's break point differs from the Break command's"

# The dialog on the break point at the execution point: its fields as they
# stand; the countdown emptied, the rest kept.
menu_open M-b 'Break +Code' a 'Break Point 1'
wait_row '│square +│'
screen_text | grep -qE '│3 +│ │3 +│' || fail "the dialog does not show the countdown and the hits"
$S send-keys -t t Tab Tab End BSpace
wait_row '│ +│ │3 +│'
$S send-keys -t t Enter
wait_gone 'Break Point 1'
wait_prompt ""
type_command "log edit.log"
type_command "break"
type_command "log"
grep -q '^break/set /index 1, /unmapped /symaddress sample sample 16 0x0 0x0, {} {}$' edit.log ||
  fail "the edited break point is listed as $(cat edit.log)"

# A break point whose condition fails stops the program and opens its
# dialog on the condition, with the error shown.
type_command "break/clear #1"
type_command "break move {} {nosuchvar == 1}"
$S send-keys -t t -l "go"
$S send-keys -t t Enter
# (the condition's error comes first, in a box that Enter closes)
wait_row "▐ +Unknown symbol 'nosuchvar'\. +▌"
$S send-keys -t t Enter
wait_gone "Unknown symbol 'nosuchvar'"
wait_row 'Break Point 1'
wait_row '│nosuchvar == 1 +│'
wait_row '│void move\(struct point \*p'
escape_to_prompt 'Break Point 1'

# The source path's list editor: a path already listed and an empty text
# are not added; deleting the last entry selects the new last one (a second
# Delete removes it); OK gives the list to the source path.
menu_open M-f '│ Source Path' p 'Source Files'
for path in /tmp/first /tmp/first "" /tmp/second; do
  [ -n "$path" ] && { $S send-keys -t t -l "$path"; wait_row "▐ $path +▌"; }
  $S send-keys -t t M-a
  [ -n "$path" ] && wait_gone "▐ $path +▌"
done
wait_row '│/tmp/second +'
[ "$(screen_text | grep -c '│/tmp/first ')" = 1 ] || fail "a path already listed was added again"
$S send-keys -t t M-d
wait_gone '│/tmp/second +'
$S send-keys -t t M-d
wait_gone '│/tmp/first +'
# (Delete leaves the focus on the list: Tab goes back to the edit field)
$S send-keys -t t Tab
$S send-keys -t t -l "/tmp/third"
wait_row "▐ /tmp/third +▌"
$S send-keys -t t M-a
wait_row '│/tmp/third +'
$S send-keys -t t -l "/tmp/fourth"
wait_row "▐ /tmp/fourth +▌"
$S send-keys -t t M-a
wait_row '│/tmp/fourth +'
$S send-keys -t t M-d
wait_gone '│/tmp/fourth +'
$S send-keys -t t Tab Enter
wait_gone 'Source Files'
wait_prompt ""
# Opened again, the editor lists the source path as OK left it.
menu_open M-f '│ Source Path' p 'Source Files'
wait_row '│/tmp/third +'
screen_text | grep -qE '│/tmp/(first|second|fourth) ' && fail "the source path holds a deleted entry"
escape_to_prompt 'Source Files'

# Options: Defaults after an edit fills the controls from the settings in
# force; OK keeps them.
menu_open M-f '│ Options\.\.\.' t 'Warning Bell'
before=$(screen_text | grep 'Warning Bell')
$S send-keys -t t M-w
for _ in $(seq 1 100); do [ "$(screen_text | grep 'Warning Bell')" != "$before" ] && break; sleep 0.05; done
[ "$(screen_text | grep 'Warning Bell')" != "$before" ] || fail "the Warning Bell box did not change"
$S send-keys -t t M-d
for _ in $(seq 1 100); do [ "$(screen_text | grep 'Warning Bell')" = "$before" ] && break; sleep 0.05; done
[ "$(screen_text | grep 'Warning Bell')" = "$before" ] || fail "Defaults did not restore the Warning Bell box"
escape_to_prompt 'Warning Bell'

# F1: the help viewer on the debugger's help file, its contents first.
$S send-keys -t t F1
wait_row 'Kelmor debugger help'
golden help_contents
escape_to_prompt 'Kelmor debugger help'
$S send-keys -t t -l "quit"
$S send-keys -t t Enter
for _ in $(seq 1 100); do [ "$(state '#{alternate_on}')" = 0 ] && break; sleep 0.05; done
[ "$(state '#{alternate_on}')" = 0 ] || fail "dravik did not end"
echo "dialogs: all passed"
