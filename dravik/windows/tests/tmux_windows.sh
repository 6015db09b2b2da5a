# dravik's window classes under a real terminal: the main menu opens a
# window of each class it names, and the update pass refreshes exactly the
# windows whose class reacts to the change each command announces.
# Arguments: dravik, the sample program, ui's test folder.
DRAVIK=$1 SAMPLE=$2
. "$3/tmux_lib.sh"

. "$(dirname "$0")/tmux_dravik_lib.sh"

# A window's title in its frame: between ┤ ├ marks, or in the current
# window's title bar before its gadgets.
title_rows() { capture | grep -cE -- "(┤ $1 ├|│■│ +$1 +│▼│)"; }
# menu ALT-KEY ITEM ITEM-KEY TITLE: the menu opened, the item opens a window
# with that title.
menu() {
  $S send-keys -t t "M-$1"
  wait_row "^ +$2( |$)"
  $S send-keys -t t "$3"
  wait_title "$4"
}
# The trace's lines since the mark, one per update pass that found changes.
TRACE=$WORK/trace
trace_mark() { LINES_SEEN=$(wc -l < "$TRACE"); }
trace_since() { tail -n "+$((LINES_SEEN + 1))" "$TRACE"; }
# expect_pass FLAG WINDOWS: the one pass since the mark came with a flag
# set containing FLAG and refreshed these class windows, in window order.
expect_pass() {
  got=$(trace_since)
  [ "$(printf '%s\n' "$got" | grep -c .)" = 1 ] || fail "expected one pass, got: $got"
  flags=${got%% *}
  [ $((flags & $1)) != 0 ] || fail "the pass's flags $flags lack $1"
  [ "${got#"$flags"}" = "$2" ] || fail "after flags $1: refreshed '${got#"$flags"}', expected '$2'"
}

$S new-session -d -s t -x 80 -y 25 "bash --norc --noprofile" || fail "tmux"
$S send-keys -t t "cd $WORK; DRAVIK_REPAINT_TRACE=$TRACE $DRAVIK -noinvoke $SAMPLE; echo ended > $WORK/ended" Enter
wait_prompt ""

# Each item brings up the window of its class (empty classes still open).
menu d Registers r "CPU registers \\([^)]*\\)"
menu c Threads t "Threads"
menu b "View All" v "Break Points"
to_command

# Break/Clear All is grey (dark grey on the menu's colour) while there is
# no break point.
grey_item() { capture -e | grep -q $'\e\\[90m '"$1"; }
$S send-keys -t t M-b
wait_row '^ +Clear All( |$)'
grey_item "Clear All" || { capture -e | cat -v; fail "Clear All is not grey without break points"; }
grey_item "View All" && fail "View All is grey"
# (the pause keeps the Escape apart from the Alt key that follows)
$S send-keys -t t Escape
sleep 0.3
to_command

# A new break point concerns the Break Points window only; a step concerns
# it (memory), the threads and the registers, most recent first, and the Log
# window, which shows the stop's line.
trace_mark
type_command "break square"
expect_pass 0x4 " BReak"
trace_mark
type_command "go"
expect_pass 0x20 " BReak Thread Register LOG"
# A second Registers item finds the open window instead of a second one.
menu d Registers r "CPU registers \\([^)]*\\)"
[ "$(title_rows "CPU registers \\([^)]*\\)")" = 1 ] || { capture; fail "a second Registers window"; }
to_command
# A command that changes nothing but the log repaints only the Log window.
trace_mark
type_command "print 1"
expect_pass 0x1000 " LOG"

# With a break point, Clear All is enabled and removes it.
trace_mark
$S send-keys -t t M-b
wait_row '^ +Clear All( |$)'
grey_item "Clear All" && fail "Clear All is grey with a break point"
$S send-keys -t t c
wait_prompt ""
expect_pass 0x4 " BReak"
to_command

# WIndow acts on the list window in front: Log and Dump write it as text
# (a title line, then its rows), a bad action is refused, Close closes it
# and leaves the main window.
type_command "log dump.log"
type_command "window log"
type_command "log"
type_command "window dump dump.txt"
title_line='^=======\| CPU registers \([^)]*\) \|=======$'
head -1 "$WORK/dump.txt" | grep -qE "$title_line" && grep -q '^EAX: ' "$WORK/dump.txt" ||
  { cat "$WORK/dump.txt"; fail "WIndow Dump wrote something else"; }
grep -qE "$title_line" "$WORK/dump.log" || { cat "$WORK/dump.log"; fail "WIndow Log did not log the window"; }
type_command "window bogus"
wait_row "Missing or invalid 'WIndow' command"
$S send-keys -t t Enter
wait_prompt ""
type_command "window close"
[ "$(title_rows "CPU registers \\([^)]*\\)")" = 0 ] || { capture; fail "WIndow Close left the Registers window"; }
wait_row '^ +File +Run +Break'

# Search/Match on a window without a matching piece is refused.
menu d Registers r "CPU registers \\([^)]*\\)"
$S send-keys -t t M-s
# (the menu stands over the register rows)
wait_row ' Match( |$)'
$S send-keys -t t m
wait_row "The current window does not support match mode"
# (the refusal is an error box, which Enter closes)
$S send-keys -t t Enter
to_command
# (the menus below open over the screen's first rows)
type_command "window close"

# Help/About shows the program title in an information box; Enter closes it.
$S send-keys -t t M-h
wait_row '^ +About\.\.\.( |$)'
$S send-keys -t t a
wait_row 'About Open Kelmor Debugger'
wait_row 'Open Kelmor Debugger Version 1\.6\.'
$S send-keys -t t Enter
to_command

# A system command runs on the terminal's own screen with line editing and
# echo; the debugger's screen comes back whole afterwards.
type_command "system {stty -a > outside.txt; echo the outside command ran}"
modes=$(tr ' ;' '\n\n' < "$WORK/outside.txt" | grep -xE -- '-?(icanon|echo)' | tr '\n' ' ')
[ "$modes" = "icanon echo " ] || fail "line settings of a system command: $modes"
wait_row '^ +File +Run +Break'
[ "$(state '#{alternate_on}')" = 1 ] || fail "not back on the debugger's screen after a system command"

# Quit runs the Quit hook, whose output reaches the log file.
type_command "log quit.log"
type_command "hook quit {print {the quit hook ran}}"
$S send-keys -t t -l "quit"
$S send-keys -t t Enter
for _ in $(seq 1 100); do [ -f "$WORK/ended" ] && break; sleep 0.05; done
[ -f "$WORK/ended" ] || fail "dravik did not end"
capture | grep -qx "the outside command ran" || { capture; fail "the system command's output is not on the normal screen"; }
[ "$(grep -cx 'the quit hook ran' "$WORK/quit.log")" = 1 ] || { cat "$WORK/quit.log"; fail "the Quit hook did not run once"; }
echo "PASS"
