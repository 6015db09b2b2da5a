# dravik on the sample under a real terminal: the banner, the main menu and
# the command window appear; the demo script's commands typed into the
# command window log what dravik-batch logs for the same script, in the log
# file and in the Log window; the program's output is on the normal screen;
# a program's crash and Ctrl+C while it runs bring the debugger's screen
# back, and after Ctrl+C saving the replay asks whether to go on; Quit,
# TERM, HUP and a crash of the debugger leave the terminal restored, and a
# fatal start-up error is shown on the terminal's own screen;
# without flipping the debugger's screen is repainted after a run;
# the main menu runs its commands; the README's main command starts dravik in a terminal.
# Arguments: dravik, dravik-batch, the sample program, the demo script, ui's
# test folder, a program that faults, a program that spins.
DRAVIK=$1 BATCH=$2 SAMPLE=$3 SCRIPT=$4 CRASH=$6 SPIN=$7
. "$5/tmux_lib.sh"

# The screen's rows without the frame characters, trailing blanks cut.
screen_text() { capture | sed 's/[█▌▐│─┌┐└┘═║╔╗╚╝]/ /g; s/ *$//'; }
. "$(dirname "$0")/tmux_dravik_lib.sh"

# start_dravik [program and arguments]: dravik from the shell (on the
# sample by default, without the default set-up file's layout), its screen
# up; sets $pid.
start_dravik() {
  rm -f "$WORK/stty.txt"
  $S send-keys -t t "clear; $DRAVIK -noinvoke ${*:-$SAMPLE}; stty -a > $WORK/stty.txt" Enter
  wait_prompt ""
  pid=$(pgrep -P "$(state '#{pane_pid}')" -x dravik)
  [ -n "$pid" ] || fail "no dravik process"
}

expect_restored() {
  for _ in $(seq 1 100); do [ -s "$WORK/stty.txt" ] && break; sleep 0.05; done
  [ -s "$WORK/stty.txt" ] || fail "the shell did not come back after $1"
  got=$(state '#{alternate_on} #{mouse_any_flag} #{cursor_flag}')
  [ "$got" = "0 0 1" ] || fail "after $1: alternate, mouse, cursor = $got"
  modes=$(tr ' ;' '\n\n' < "$WORK/stty.txt" | grep -xE -- '-?(icanon|echo)' | tr '\n' ' ')
  [ "$modes" = "icanon echo " ] || fail "line settings after $1: $modes"
}

# The commands of the demo script, without its comments and its Quit, and
# between them a log file of their own.
grep -v '^\*' "$SCRIPT" | grep -vix 'quit' > "$WORK/commands"
# (the logs are named from the work folder)
cd "$WORK" || fail "no work folder"
{ echo "log batch.log"; cat "$WORK/commands"; echo "log"; } | "$BATCH" "$SAMPLE" > "$WORK/batch.out"
[ -s "$WORK/batch.log" ] || fail "dravik-batch wrote no log"

$S new-session -d -s t -x 80 -y 25 "bash --norc --noprofile" || fail "tmux"
$S pipe-pane -t t -o "cat >> $WORK/raw"
$S send-keys -t t "ulimit -c 0; cd $WORK" Enter
start_dravik
# The banner showed while the engine started; the menu bar's titles.
grep -q "Open Kelmor Debugger Version 1.6." "$WORK/raw" || fail "no banner"
screen_text | head -1 | grep -qE '^ *File +Run +Break +Code +Data +Undo +Search +Window +Action +Help$' ||
  { screen_text; fail "no main menu bar"; }
wait_row '┤ Log ├'
wait_row '^ +■ +Command$'

type_command "log dravik.log"
while IFS= read -r line; do type_command "$line"; done < "$WORK/commands"
type_command "log"
diff -u "$WORK/batch.log" "$WORK/dravik.log" || fail "the logs differ"
# The Log window's rows are the log's last lines, as far as they fit; Page
# Up shows the page before (one line shared), Page Down the last again.
log_rows() {
  capture | awk '/┤ Log ├/ { inside = 1; next } inside && /└/ { exit } inside' | sed 's/^ *│//; s/[│▲░▼█] *$//' > "$WORK/rows"
  # (rows below the last line, while the log is shorter than the window, are blank)
  sed 's/ *$//' "$WORK/rows" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' > "$WORK/window"
}
log_rows
rows=$(wc -l < "$WORK/rows")
[ "$rows" -gt 10 ] || { capture; fail "no Log window rows"; }
width=$(head -1 "$WORK/rows" | tr -d '\n' | wc -m)
# expect_log_page N: the window shows the rows ending N lines above the last.
expect_log_page() {
  head -n "$((total - $1))" "$WORK/all" | tail -n "$rows" > "$WORK/expected"
  for _ in $(seq 1 100); do log_rows; cmp -s "$WORK/expected" "$WORK/window" && return 0; sleep 0.05; done
  diff -u "$WORK/expected" "$WORK/window"
  fail "the Log window differs ($1 lines back of $total, $rows rows)"
}
# (the Log window begins with the libraries the program loaded, which the
# headless front end does not report)
{ grep '^A DLL has been loaded:  ' "$WORK/window"; grep '^LOG: ' "$WORK/batch.out" | sed 's/^LOG: //'; } |
  cut -c1-"$width" | sed 's/ *$//' > "$WORK/all"
grep -q "^A DLL has been loaded:  '.*libc\.so\.6'$" "$WORK/all" || { cat "$WORK/window"; fail "no DLL line for libc"; }
total=$(wc -l < "$WORK/all")
expect_log_page 0
# More lines than a window holds, to page through.
for n in $(seq 1 "$rows"); do type_command "print {line %d} $n"; echo "line $n" >> "$WORK/all"; done
total=$(wc -l < "$WORK/all")
[ "$total" -gt "$rows" ] || fail "too short a log to page"
# A page back is two lines short of a window of more than 8 rows (one of a
# smaller one), and never above the first line.
page=$((rows > 8 ? rows - 2 : rows - 1))
pages_back() { b=$(($1 * page)); [ "$b" -gt $((total - rows)) ] && b=$((total - rows)); echo "$b"; }
$S send-keys -t t PPage
expect_log_page "$(pages_back 1)"
$S send-keys -t t PPage
expect_log_page "$(pages_back 2)"
# Page Down goes a page forward from where the view stands, never below the
# last line.
forward=$(($(pages_back 2) - page)); [ "$forward" -lt 0 ] && forward=0
$S send-keys -t t NPage
expect_log_page "$forward"
$S send-keys -t t NPage
expect_log_page 0

$S send-keys -t t -l "quit"
$S send-keys -t t Enter
expect_restored quit
# The program's output was on the normal screen, which the shell shows again.
capture | grep -q "squares sum to" || { capture; fail "the program's output is not on the normal screen"; }

# The main menu: Alt+R opens Run, G runs Go (as the go command does), and
# File Exit ends the debugger.
printf 'break square\ngo\nprint {at %%x} eip\n' | "$BATCH" "$SAMPLE" | grep '^LOG: at ' | sed 's/^LOG: //' > "$WORK/menu.expected"
start_dravik
type_command "break square"
$S send-keys -t t M-r
wait_row ' Go {5,}'
$S send-keys -t t g
wait_prompt ""
type_command "print {at %x} eip"
screen_text | grep -qF "$(cat "$WORK/menu.expected")" || { screen_text; fail "Run Go did not stop at $(cat "$WORK/menu.expected")"; }
$S send-keys -t t M-f
wait_row '^ +Exit( |$)'
$S send-keys -t t x
expect_restored "File Exit"

# Flip off: the program writes over the debugger's screen, which is painted
# again whole once the program stops.
start_dravik
type_command "flip off"
type_command "go"
screen_text | grep -q "The program exited with status 0" || { screen_text; fail "no exit logged"; }
screen_text | grep -q "squares sum to" && { screen_text; fail "the program's output stayed on the debugger's screen"; }
$S send-keys -t t -l "quit"
$S send-keys -t t Enter
expect_restored "flip off"

# The debugged program's fault: the debugger's screen with the stop logged.
start_dravik "$CRASH"
type_command "go"
# (the fault is told in a box first, which Enter closes)
wait_row "A task exception has occurred: Signal SIGSEGV"
$S send-keys -t t Enter
for _ in $(seq 1 100); do screen_text | grep -q "A task exception" || break; sleep 0.05; done
screen_text | grep -q "Signal SIGSEGV (Segmentation fault) at eip" || { screen_text; fail "no fault logged"; }
$S send-keys -t t -l "quit"
$S send-keys -t t Enter
expect_restored "the program's fault"
capture | grep -q "before the fault" || { capture; fail "the faulting program's output is not on the normal screen"; }

# Ctrl+C while the program runs stops the program, not the debugger.
start_dravik "$SPIN" 2000000000
$S send-keys -t t -l "go"
$S send-keys -t t Enter
for _ in $(seq 1 100); do [ "$(state '#{alternate_on}')" = 0 ] && break; sleep 0.05; done
[ "$(state '#{alternate_on}')" = 0 ] || fail "the program's screen did not show while it ran"
$S send-keys -t t C-c
wait_prompt ""
screen_text | grep -q "A user interrupt was detected" || { screen_text; fail "no interrupt logged"; }
kill -0 "$pid" || fail "Ctrl+C ended the debugger"
# Entered asynchronously, Run/Save... asks first whether to go on: No asks
# for no file, Yes goes on to the file dialog.
async_question='The debugger has been entered asynchronously'
replay_save_answered() {  # the answer's key
  $S send-keys -t t M-r
  wait_row '^ +Save\.\.\.( |$)'
  $S send-keys -t t v
  wait_row "$async_question"
  $S send-keys -t t "$1"
  wait_gone "$async_question"
}
replay_save_answered n
sleep 0.3
screen_text | grep -q 'Enter Replay File Name' && { screen_text; fail "No to the replay question still asked for a file"; }
replay_save_answered y
wait_row 'Enter Replay File Name'
$S send-keys -t t Escape
wait_gone 'Enter Replay File Name'
sleep 0.3
$S send-keys -t t M-f
wait_row '^ +Command\.\.\.( |$)'
$S send-keys -t t c
wait_prompt ""
$S send-keys -t t -l "quit"
$S send-keys -t t Enter
expect_restored "Ctrl+C"

# The README's main command: dravik in a terminal, dravik-batch's transcript
# of the demo script otherwise.
BUILD=$(dirname "$(dirname "$DRAVIK")") SOURCE=$(dirname "$(dirname "$SCRIPT")")
(cd "$SOURCE" && bash tools/run-demo.sh "$BUILD" < /dev/null) > "$WORK/demo.out" 2>&1
(cd "$SOURCE" && "$BATCH" "$BUILD/m32/sample" < tools/demo.dbg) > "$WORK/demo.expected" 2>&1
diff -u "$WORK/demo.expected" "$WORK/demo.out" || fail "the demo outside a terminal is not dravik-batch's"
$S send-keys -t t "clear; cd $SOURCE; bash tools/run-demo.sh $BUILD; cd $WORK" Enter
wait_prompt ""
screen_text | head -1 | grep -q "File  Run  Break" || { screen_text; fail "the demo in a terminal is not dravik"; }
$S send-keys -t t -l "quit"
$S send-keys -t t Enter
for _ in $(seq 1 100); do [ "$(state '#{alternate_on}')" = 0 ] && break; sleep 0.05; done

# A fatal start-up error is written on the terminal's own screen.
rm -f "$WORK/stty.txt"
$S send-keys -t t "clear; $DRAVIK -trap=nosuch $SAMPLE; echo status \$?; stty -a > $WORK/stty.txt" Enter
expect_restored "a fatal start-up error"
capture | grep -q "^Cannot load trap file (nosuch.so)$" || { capture; fail "no fatal error text"; }
capture | grep -qx "status 1" || { capture; fail "a fatal start-up error is not exit status 1"; }

for sig in TERM HUP SEGV; do
  start_dravik
  kill -"$sig" "$pid"
  expect_restored "$sig"
done
echo ok
