# Every item of every title of dravik's main menu chosen once, by its
# Alt key and hot key, under a real terminal on the sample stopped in
# sum_of_squares; each must change on the screen (or in a file) what its
# command changes, so that an item that does nothing fails:
#   Run     the steps move the execution line as dravik-batch's
#           trace/source/over, next and into do; the replay holds exactly
#           the steps that ran (none after the program ended)
#   File, Break, Code, Data, Undo, Search, Window, Help  as listed below
#   Action  every item of the Source window's popup
# Beside it: a key bound to a menu item shows in the menu at once and goes
# with the binding; the Log names each library the program loaded as
# /proc/PID/maps lists them; a set-up saved from the menu adds nothing to
# the Log window; To File writes what "window dump" writes.
# Last, the I/O Ports item is grey without I/O types.
# Arguments: dravik, dravik-batch, the sample program, ui's test folder, a
# trap library that answers no request.
DRAVIK=$1 BATCH=$2 SAMPLE=$3 PLAIN_TRAP=$5
. "$4/tmux_lib.sh"
. "$(dirname "$0")/tmux_dravik_lib.sh"

# choose TITLE ITEM: the title's popup by its Alt key, then the item by its
# hot key (the popup is waited for by its frame's top corner under the bar).
popup_open() { capture | sed -n 2p | grep -q '┌'; }
choose() {
  $S send-keys -t t "M-$1"
  poll 100 popup_open || { capture; fail "Alt+$1 opened no menu"; }
  $S send-keys -t t "$2"
}
# close_menu PATTERN: Escape closes the popup showing the rows like the
# pattern; the command window gets the keys again (File/Command).
close_menu() {
  $S send-keys -t t Escape
  wait_gone "$1"
  sleep 0.3
  to_command
}
# close_class NAME: the windows of the class closed by the Display command.
close_class() {
  to_command
  type_command "display $1 /close"
}
# Every window the walk opened closed again (the Source, Log and command
# windows stay), the command window with the keys.
fresh_layout() {
  local c
  to_command
  for c in modules globalfunctions functions calls assembly thread image replay break watch locals filescope \
    globals register fpu mmx xmm stack io memory accelerator search file; do
    type_command "display $c /close"
  done
}
# The log file closed for a save, and opened again to go on after it.
log_pause() {
  to_command
  type_command log
}
log_resume() {
  to_command
  type_command "log /append walk.log"
}
# The row of the execution point in the Source window (its margin "==>",
# "=!>" or "=.>"), without the margin and the indent.
exec_line() { screen_text | sed -nE 's/^ *=[=!.]> *(.*)$/\1/p' | head -1 | sed 's/ *$//'; }
has_exec_line() { [ "$(exec_line)" = "$1" ]; }
wait_exec_line() { poll 200 has_exec_line "$1" || { capture; fail "the execution line is \"$(exec_line)\", not \"$1\""; }; }
# The row of the active window's cursor cell or selection (both bright
# white on red), without the escapes and the frame.
cursor_text() {
  capture -e | grep -m1 $'\e\\[97m\e\\[41m' | sed 's/\x1b\[[0-9;]*m//g; s/[│║▲▼░█]/ /g; s/^ *//; s/ *$//'
}
cursor_on() { cursor_text | grep -qE -- "$1"; }
wait_cursor() { poll 200 cursor_on "$1" || { capture; fail "the cursor row is \"$(cursor_text)\", not like '$1'"; }; }
# The active window is titled so (drawn with its title between the buttons).
active_is() { capture | grep -qE -- "│■│ +$1 +│▼│"; }
wait_active() { poll 200 active_is "$1" || { capture; fail "the active window is not '$1'"; }; }
# A dialog or box shows its title; Escape (or Enter) closes it.
close_with() {  # KEY PATTERN
  wait_row "$2"
  $S send-keys -t t "$1"
  wait_gone "$2"
}
# A file dialog, answered with a name typed in its field.
answer_file() {  # TITLE NAME
  wait_row "$1"
  $S send-keys -t t -l "$2"
  $S send-keys -t t Enter
  wait_gone "$1"
}
wait_file() { poll 200 test -s "$1" || fail "no file $1"; }
# The Source window made the active one, its cursor on the line whose text
# matches the pattern (moved from the top of the window).
source_cursor_to() {
  choose c s
  wait_active 'Source: sample\.c'
  $S send-keys -t t C-Home
  for _ in $(seq 1 40); do cursor_on "$1" && return 0; $S send-keys -t t Down; sleep 0.05; done
  capture
  fail "no line like '$1' in the Source window"
}
# The log file's lines (the Log window's text, everything the log got).
logged() { grep -cE -- "$1" "$WORK/walk.log" 2>/dev/null || true; }
wait_logged() { poll 200 grep -qE -- "$1" "$WORK/walk.log" || { capture; tail "$WORK/walk.log"; fail "the log has no line like '$1'"; }; }

cd "$WORK" || fail "no work folder"
cp "$SAMPLE" sample
cat > walk.dbg <<'EOF'
display all /close
display source /open 0,0,6500,7000
display log /open 0,7000,10000,3000
set macro all CTRL-D {window dump dumped.txt}
break sum_of_squares
go
EOF
printf 'print {loaded %%d} 4242\n' > load.dbg

# ---- The steps dravik-batch takes with the commands the Run items name.
printf 'break sum_of_squares\ngo\ntrace/source/over\ntrace/source/next\ntrace/source/into\ntrace/source/into\n' |
  "$BATCH" ./sample | sed -nE 's/^SOURCE: [^ ]+ [^ ]+:[0-9]+: *//p' | sed 's/ *$//' > batch.lines
[ "$(wc -l < batch.lines)" = 5 ] || fail "dravik-batch stepped to: $(cat batch.lines)"

$S new-session -d -s t -x 120 -y 40 "bash --norc --noprofile" || fail "tmux"
$S send-keys -t t "cd $WORK; $DRAVIK -invoke=walk.dbg ./sample; echo rc \$? > $WORK/rc" Enter
wait_prompt ""
wait_exec_line "$(sed -n 1p batch.lines)"
type_command "log walk.log"

# ---- A key bound to a menu item shows beside it at once, and goes with it.
type_command "set macro all CTRL-G {accelerate main {&Run} {&Go}}"
choose r ''
wait_row '(^| )Go +CTRL-g( |$)'
close_menu 'Run to Cursor'
type_command "set macro all CTRL-G"
choose r ''
wait_row 'Run to Cursor'
no_row 'CTRL-g' || { capture; fail "the key stays beside Go after the binding went"; }
close_menu 'Run to Cursor'

# ---- The libraries the program loaded: one Log line each, as its maps.
type_command "print {pid %d} dbg\$pid"
pid=$(sed -nE 's/^pid ([0-9]+)$/\1/p' walk.log)
[ -r "/proc/$pid/maps" ] || fail "no program $pid"
awk '$6 ~ /\.so/ { print $6 }' "/proc/$pid/maps" | sort -u > maps.libraries
choose d o
wait_active Log
choose w f
answer_file 'Enter File Name' log1.txt
wait_file log1.txt
sed -nE "s/^A DLL has been loaded:  '(.*)'\$/\\1/p" log1.txt | sort > log.libraries
diff -u maps.libraries log.libraries || fail "the Log's DLL lines are not the program's libraries"

# ---- Run: each step as dravik-batch's, the replay only what ran.
choose r s
wait_exec_line "$(sed -n 2p batch.lines)"
choose r n
wait_exec_line "$(sed -n 3p batch.lines)"
choose r t
wait_exec_line "$(sed -n 4p batch.lines)"
choose r t
wait_exec_line "$(sed -n 5p batch.lines)"
choose c r
wait_active Replay
wait_window Replay 'trace/source/into *$'
rows_of Replay | grep -oE '(trace/[a-z/]+|go)$' > replay.before
[ "$(tr '\n' ' ' < replay.before)" = "go trace/source/over trace/source/next trace/source/into trace/source/into " ] ||
  fail "the replay holds: $(tr '\n' ' ' < replay.before)"
close_class replay

# Until Return: back in the caller, on the line of the call.
choose r u
wait_exec_line "$(sed -n 4p batch.lines)"

# ---- Undo: Undo goes back into square, Redo out again; Unwind shows the
# caller's line in main, Rewind sum_of_squares' again, Home after an
# Unwind the execution point.
choose u u
# (a run cannot be undone whole: the partial undo is agreed to)
wait_row 'Proceed with partial undo\?'
$S send-keys -t t y
wait_exec_line "$(sed -n 5p batch.lines)"
choose u r
wait_exec_line "$(sed -n 4p batch.lines)"
choose u n
wait_exec_line 'int total = sum_of_squares(limit);'
choose u e
wait_exec_line "$(sed -n 4p batch.lines)"
choose u n
wait_exec_line 'int total = sum_of_squares(limit);'
choose u h
wait_exec_line "$(sed -n 4p batch.lines)"

# ---- Run to Cursor, Execute to..., Skip to Cursor, Go.
source_cursor_to 'total \+= squares'
choose r c
wait_exec_line 'total += squares[i % 8];'
choose r x
answer_file 'Execute to address' move
wait_exec_line 'void move(struct point *p, int dx, int dy) {'
# (past the routine's entry code, so that the skip keeps its frame)
choose r s
wait_exec_line 'p->x += dx;'
source_cursor_to 'p->y \+= dy;'
choose r k
wait_exec_line 'p->y += dy;'
choose r g
wait_logged 'The task has completed running'
# A step without a program steps nothing and leaves no replay entry.
choose r s
close_with Enter 'No task was loaded'
choose c r
wait_active Replay
wait_window Replay ' skip 0x'
[ "$(rows_of Replay | tail -1 | awk '{ print $NF }')" = go ] || { rows_of Replay; fail "the replay gained an entry after the program ended"; }
close_class replay

# Restart and Debug Startup: the program is loaded again each time (and
# runs to its break point from there).
loads() { logged '^A new task has been loaded$'; }
more_loads() { [ "$(loads)" -gt "$1" ]; }
wait_load() {  # ITEM
  local before
  before=$(loads)
  choose r "$1"
  poll 200 more_loads "$before" || { capture; fail "Run/$1 loaded no program"; }
}
wait_load r
wait_load d
to_command
type_command go
wait_exec_line "$(sed -n 1p batch.lines)"

# Save... and Restore...: the replay file holds the session; restored after
# a step, the program is back where the session was. (A save writes
# through the log, which cannot be open for it.)
log_pause
choose r v
answer_file 'Enter Replay File Name' walk.rpl
wait_file walk.rpl
cp walk.rpl /tmp/i40w/walk.rpl
log_resume
grep -q '^record .*{go}$' walk.rpl || fail "the replay file: $(cat walk.rpl)"
choose r s
wait_exec_line "$(sed -n 2p batch.lines)"
choose r o
answer_file 'Enter Replay File Name' walk.rpl
wait_exec_line "$(sed -n 1p batch.lines)"

# ---- Break, on the line "return total;" of the Source window.
source_cursor_to 'return total;'
choose b t
wait_row '\[!\] +return total;'
choose b a
close_with Escape 'Break Point'
choose b n
close_with Escape 'Break Point'
choose b o
close_with Escape 'Break on Image Load'
choose b m
choose b ''
wait_row '√On Debug Message'
$S send-keys -t t m
choose b ''
wait_row '(^| )On Debug Message'
close_menu 'View All'
choose b v
wait_active 'Break Points'
wait_window 'Break Points' 'sum_of_squares'
source_cursor_to 'return total;'
choose b d
wait_row '\[\.\] +return total;'
choose b e
wait_row '\[!\] +return total;'
log_pause
choose b s
answer_file 'Enter Breakpoint File Name' walk.brk
wait_file walk.brk
log_resume
[ "$(grep -c '^break' walk.brk)" = 2 ] || fail "the break point file: $(cat walk.brk)"
choose b c
wait_row '\[ \] +return total;'
choose b r
answer_file 'Enter Breakpoint File Name' walk.brk
wait_row '\[!\] +return total;'

# ---- Code: each item shows its window, the active one.
choose c s
wait_active 'Source: sample\.c'
choose c m
wait_active Modules
wait_window Modules ' sample$'
choose c f
wait_active 'Global Functions'
wait_window 'Global Functions' ' square$'
choose c c
wait_active Calls
wait_window Calls '^ *sum_of_squares:'
choose c a
wait_active 'Assembly: sample'
choose c t
wait_active Threads
choose c i
wait_active Images
wait_window Images 'libc\.so\.6'
choose c r
wait_active Replay
fresh_layout

# ---- Data: each item shows its window, the active one.
data_window() {  # ITEM TITLE [ROW]
  choose d "$1"
  wait_active "$2"
  [ -z "${3:-}" ] || wait_window "${2%%.*}" "$3"
}
data_window w Watches
data_window l 'Locals.*'
data_window v 'File Variables.*'
data_window g Globals ' counter$'
data_window r 'CPU registers.*' 'EAX: '
data_window f 'FPU.*'
data_window x 'MMX.*'
# (XMM Registers has no hot key: the eighth item, below Down from the first)
choose d ''
$S send-keys -t t Down Down Down Down Down Down Down Enter
wait_active 'XMM.*'
data_window s 'Stack.*'
data_window i 'I/O Ports'
choose d m
answer_file 'Enter Memory Address' greeting
wait_active 'Memory.*'
wait_row ' 68 65 6C 6C 6F 00 '
data_window o Log
fresh_layout

# ---- Search, in the Source window from the line of the execution point.
source_cursor_to 'int sum_of_squares'
choose s f
answer_file 'Enter Search String' total
wait_cursor '^\[ \] +int total = 0;'
choose s n
wait_cursor '^\[ \] +total \+= squares'
choose s p
wait_cursor '^\[ \] +int total = 0;'
choose s a
answer_file 'Enter Search String' squares
wait_active 'Search Results'
wait_window 'Search Results' 'sample +int squares\[8\];'
choose c f
wait_active 'Global Functions'
choose s m
$S send-keys -t t -l squ
wait_cursor '^\[ \]square$'
fresh_layout

# ---- Window, from the Source window.
source_cursor_to 'int sum_of_squares'
choose w p
poll 200 left_screen || fail "Application did not show the program's screen"
$S send-keys -t t Enter
on_screen() { [ "$(state '#{alternate_on}')" = 1 ]; }
poll 200 on_screen || fail "the debugger's screen did not come back"
wait_active 'Source: sample\.c'
choose w t
wait_logged '^=======\| Source: sample\.c \|=======$'
choose w f
answer_file 'Enter File Name' src1.txt
wait_file src1.txt
$S send-keys -t t C-d
wait_file dumped.txt
cmp -s src1.txt dumped.txt || { diff src1.txt dumped.txt | head; fail "To File did not write what window dump writes"; }
# Zoom: the window takes the whole main window (the Log goes under it),
# and back.
log_framed() { capture | grep -q '┤ Log ├'; }
choose w z
poll 200 eval '! log_framed' || { capture; fail "Zoom left the Log window in view"; }
choose w z
poll 200 log_framed || { capture; fail "Zoom again did not bring the Log window back"; }
choose w n
poll 200 eval '! active_is "Source: sample\.c"' || fail "Next left the Source window the active one"
choose w a
wait_active Accelerator
wait_window Accelerator 'Key Name +Window +Action type +Definition'
wait_window Accelerator 'CTRL-d +All +Command +window dump dumped\.txt'
# The window list: the Source window by its number.
choose w ''
n=$(screen_text | sed -nE 's/^.* ([0-9]) Source: sample\.c.*$/\1/p' | head -1)
[ -n "$n" ] || { capture; fail "the window list does not name the Source window"; }
$S send-keys -t t "$n"
wait_active 'Source: sample\.c'

# ---- Action: every item of the Source window's popup, on the text the
# search selected or the line of the cursor.
source_cursor_to 'int sum_of_squares'
choose s f
answer_file 'Enter Search String' counter
wait_cursor 'counter'
choose a w
wait_active Watches
wait_window Watches '^ +counter +0$'
choose c s
choose a f
wait_cursor '^\[ \] +counter\+\+;'
choose a b
choose b v
wait_active 'Break Points'
wait_window 'Break Points' 'counter'
fresh_layout
source_cursor_to 'int sum_of_squares'
choose s f
answer_file 'Enter Search String' square
choose a e
wait_exec_line 'int square(int n) {'
# A routine's name where it is called: Inspect shows its code.
choose s f
answer_file 'Enter Search String' move
wait_cursor 'void move\('
choose s n
wait_cursor 'move\(&corner'
choose a i
wait_cursor 'void move\('
source_cursor_to 'return n \* n;'
choose a c
wait_exec_line 'return n * n;'
source_cursor_to 'counter\+\+;'
choose a k
wait_exec_line 'counter++;'
source_cursor_to 'return total;'
choose a h
wait_cursor '^=[=!.]>'
choose a s
$S send-keys -t t a
wait_active 'Assembly: sample'
choose c s
choose a s
$S send-keys -t t f
wait_active Functions
wait_window Functions ' square$'
choose c s
choose a s
$S send-keys -t t d
answer_file 'Enter New Address' main
wait_cursor 'int main\(int argc'
choose a s
$S send-keys -t t l
answer_file 'Enter New Line Number' 30
wait_cursor 'void move\('
choose a s
$S send-keys -t t m
answer_file 'Enter New Module' sample
wait_active 'Source: sample\.c'
fresh_layout

# ---- File.
choose f o
close_with Escape 'New Program'
choose f v
answer_file 'Enter File Name' load.dbg
wait_active '[^ ]*/load\.dbg'
wait_row 'print \{loaded %d\} 4242'
choose c s
wait_active 'Source: sample\.c'
choose f c
# (the command window, when it has the keys, is drawn with its title alone)
command_active() { capture | grep -qE '│■│ +Command *$'; }
poll 200 command_active || { capture; fail "Command gave the command window no keys"; }
choose f t
close_with Escape ' Options'
choose f w
close_with Escape 'Window Settings'
# Save Setup: the Log window keeps its lines; the file has the windows'
# places, colours and fonts.
choose d o
wait_active Log
choose w f
answer_file 'Enter File Name' log2.txt
wait_file log2.txt
log_pause
choose f s
answer_file 'Enter Configuration File Name' walk.cfg
wait_file walk.cfg
log_resume
for kind in display paint font; do grep -q "^$kind " walk.cfg || fail "the set-up has no $kind lines"; done
choose d o
wait_active Log
choose w f
answer_file 'Enter File Name' log3.txt
wait_file log3.txt
cmp -s log2.txt log3.txt ||
  { diff log2.txt log3.txt | head; fail "saving the set-up added $(($(wc -l < log3.txt) - $(wc -l < log2.txt))) lines to the Log window"; }
choose f l
answer_file 'Enter Configuration File Name' load.dbg
wait_logged '^loaded 4242$'
choose f p
close_with Escape 'Source Files'

# ---- Help.
choose h c
close_with Escape 'Kelmor debugger help'
choose h a
close_with Enter 'About Open Kelmor Debugger'

# ---- File/Exit ends the debugger.
choose f x
poll 200 test -s rc || fail "Exit did not end dravik"
[ "$(cat rc)" = "rc 0" ] || fail "dravik ended with $(cat rc)"

# ---- With a trap that names no architecture there are no I/O types: the
# I/O Ports item is grey (dark grey on the menu's colour), Watches is not.
rm -f rc
$S send-keys -t t "clear; $DRAVIK -noinvoke -trap=$PLAIN_TRAP ./sample; echo rc \$? > $WORK/rc" Enter
wait_prompt ""
grey_item() { capture -e | grep -q $'\e\\[90m '"$1"; }
choose d ''
wait_row 'I/O Ports'
grey_item 'I/O Ports' || { capture -e | cat -v; fail "I/O Ports is not grey without I/O types"; }
grey_item 'Watches' && fail "Watches is grey"
close_menu 'I/O Ports'
$S send-keys -t t -l quit
$S send-keys -t t Enter
poll 200 test -s rc || fail "quit did not end dravik"
echo "menu walk: all passed"
