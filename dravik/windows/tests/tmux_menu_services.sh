# The start-up banner, mistyped commands and On Debug Message under a real
# terminal: the banner is drawn while the engine starts and is gone before
# the first message box; a command mistyped in the command window shows its
# error once and the prompt row is ready again, one mistyped in the "Enter
# a Command" dialog brings the dialog back; with On Debug Message checked
# the program stops at the debug message it writes, and the next Go runs on
# to its end.
# Arguments: dravik, the sample program, the request-writing program, ui's
# test folder.
DRAVIK=$1 SAMPLE=$2 REQUESTS=$3
. "$4/tmux_lib.sh"

. "$(dirname "$0")/tmux_dravik_lib.sh"

# close_box TEXT: the box showing the text is answered with Enter.
close_box() {
  wait_row "$1"
  $S send-keys -t t Enter
  wait_gone "$1"
}

cd "$WORK" || fail "no work folder"
printf 'print no_such_name\n' > failing.dbg
$S new-session -d -s t -x 80 -y 25 "bash --norc --noprofile" || fail "tmux"
$S pipe-pane -t t -o "cat >> $WORK/raw"
$S send-keys -t t "cd $WORK; clear; $DRAVIK -invoke=failing.dbg $SAMPLE" Enter

# The set-up file's error comes while the banner is up: the banner goes
# first, so the box stands over the debugger's windows.
wait_row "Unknown symbol 'no_such_name'"
grep -q "A debugger for 32-bit x86 programs" raw || fail "the banner was not drawn"
screen_text | grep -q "break  -  go  -  print" && { screen_text; fail "the banner is still up under the box"; }
close_box "Unknown symbol 'no_such_name'"
wait_prompt ""

# A mistyped command in the command window: one box, then the prompt row.
$S send-keys -t t -l "print no_such_name"
$S send-keys -t t Enter
close_box "Unknown symbol 'no_such_name'"
wait_prompt ""
for _ in 1 2 3 4 5; do
  screen_text | grep -qE "Enter a Command|Unknown symbol" && { screen_text; fail "the error brought up a dialog"; }
  sleep 0.1
done
type_command "print 6 * 7"
wait_row '^ +42$'

# Without the command window, File/Command asks in the "Enter a Command"
# dialog; a command mistyped there brings the dialog back once its error
# is answered, and the next command runs from it.
$S send-keys -t t M-Space
wait_row '^ +Close *$'
$S send-keys -t t c
wait_gone '^ +Close *$'
wait_gone '^ +> ?$'
command_dialog
$S send-keys -t t -l "print no_such_name"
$S send-keys -t t Enter
close_box "Unknown symbol 'no_such_name'"
wait_row ' Enter a Command$'
$S send-keys -t t -l "print 6 * 7"
$S send-keys -t t Enter
wait_gone ' Enter a Command$'
[ "$(screen_text | grep -cE '^ +42$')" = 2 ] || { screen_text; fail "the command typed in the dialog did not run"; }
for _ in 1 2 3 4 5; do
  screen_text | grep -q 'Enter a Command' && { screen_text; fail "a command that ran brought the dialog back"; }
  sleep 0.1
done
command_dialog
$S send-keys -t t -l "quit"
$S send-keys -t t Enter
for _ in $(seq 1 100); do [ "$(state '#{alternate_on}')" = 0 ] && break; sleep 0.05; done
[ "$(state '#{alternate_on}')" = 0 ] || fail "quit from the dialog did not end dravik"

# On Debug Message: its item gets the check, and the program stops at its
# plain message line (a request line it writes is not a debug message).
$S send-keys -t t "clear; $DRAVIK -noinvoke $REQUESTS" Enter
wait_prompt ""
$S send-keys -t t M-b
wait_row '^ +On Debug Message( |$)'
$S send-keys -t t m
wait_gone 'On Debug Message'
$S send-keys -t t M-b
wait_row '^ +√On Debug Message( |$)'
# (the pause keeps the Escape apart from the Alt key that follows; File,
# Command gives the command window the keys again)
$S send-keys -t t Escape
sleep 0.3
$S send-keys -t t M-f
wait_row '^ +Command\.\.\.( |$)'
$S send-keys -t t c
wait_prompt ""
type_command "go"
wait_row '^ +a plain line$'
screen_text | grep -qE '^ +(42|The task has completed running)$' && { screen_text; fail "the program did not stop at its message"; }
type_command "go"
wait_row '^ +The task has completed running$'
screen_text | grep -qE '^ +42$' || { screen_text; fail "the run after the stop lost the program's later requests"; }
quit_to_shell
echo "menu services: all passed"
