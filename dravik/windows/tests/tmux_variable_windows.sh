# The variable and symbol windows of dravik under a real terminal, at a stop
# three calls deep in a recursive program, each against gdb at the same
# stop:
#   window     oracle                 normaliser
#   Calls      gdb bt                 frames outermost first; gdb's line
#                                     numbers become the source lines they name
#   Locals     gdb info locals and    a structure's opened members gathered
#              info args              into gdb's "{x = 3, y = 30}"; pointers
#                                     by address; sorted by name
#   Watches    gdb print              the same, for a pointer followed, a
#                                     member structure opened, and the next
#                                     pointer followed
#   Calls Unwind, then Locals
#              gdb frame 1 and its    as Locals
#              locals and args
#   Globals    gdb info variables     the program's own file's names, sorted
#   Global Functions
#              gdb info functions     the same
#   Modules    gdb info sharedlibrary the program's name and each library's
#                                     file name up to ".so"
# and a watched value edited in its window, undone, and read back through
# the command line; a global's Watch gives gdb's value in the Watches window.
# Arguments: dravik, the program, its source, ui's test folder.
DRAVIK=$1 PROGRAM=$2 SOURCE=$3
. "$4/tmux_lib.sh"
HERE=$(cd "$(dirname "$0")" && pwd)
# The screen's rows without the frame's sides, trailing blanks cut.
screen_text() { capture | sed 's/[│║]/ /g; s/ *$//'; }
. "$HERE/tmux_dravik_lib.sh"
STOP_LINE=$(grep -n 'counter += total;' "$SOURCE" | cut -d: -f1)

as_printed() { python3 "$HERE/window_rows.py" tree; }
# gdb's values at the stop.
gdb_at_stop() {
  timeout 30 gdb -batch -nx -ex "break var_windows.c:$STOP_LINE" -ex run "$@" "$PROGRAM" 2>/dev/null
}
# Values as both sides are compared: gdb's symbol after an address and the
# type in front of a pointer go; a structure's type name is not compared.
plain() { sed -E 's/ <[^>]*>//g; s/\([a-z ]+ \*\) //g; s/^\$[0-9]+ = //'; }

gdb_at_stop -ex bt -ex 'info locals' -ex 'info args' -ex 'print *first' -ex 'print *first->next' \
  -ex 'print counter' -ex 'print chain[1].where.y*2' -ex 'frame 1' -ex 'info locals' -ex 'info args' > "$WORK/gdb.out"
gdb_at_stop -ex 'info variables' -ex 'info functions' -ex 'info sharedlibrary' > "$WORK/gdb.symbols"
grep -q '^#2 ' "$WORK/gdb.out" || { cat "$WORK/gdb.out"; fail "gdb did not stop three calls deep"; }

$S new-session -d -s t -x 100 -y 40 "bash --norc --noprofile" || fail "tmux"
$S send-keys -t t "cd $WORK; $DRAVIK -noinvoke $PROGRAM" Enter
wait_prompt ""
type_command "log session.log"
type_command "break var_windows@$STOP_LINE"
type_command "go"

# ---- Calls: routine and source line per frame, outermost first.
sed -n '/^#0 /,/^#3 /p' "$WORK/gdb.out" | sed -E 's/^#[0-9]+ +(0x[0-9a-f]+ in )?([a-z_]+) .*:([0-9]+)$/\2 \3/' | tac |
  while read -r routine line; do
    printf '%s: %s\n' "$routine" "$(sed -n "${line}p" "$SOURCE" | sed -E 's/^ +//; s/ +$//')"
  done > "$WORK/calls.expected"
menu_window c c Calls
wait_window Calls 'main:'
rows_of Calls | sed -E 's/^ +//; s/:  +/: /' > "$WORK/calls.window"
diff -u "$WORK/calls.expected" "$WORK/calls.window" || fail "the Calls window is not gdb's bt"

# ---- Locals: the arguments and locals of the innermost level, the
# structure opened into its members.
sed -n '/^#3 /,/^\$1 /p' "$WORK/gdb.out" | sed '1d;$d' | plain | sort > "$WORK/locals.expected"
menu_window d l 'Locals \(descend\)'
wait_window Locals '^ +here '
row=$(rows_of Locals | grep -n '^ *here ' | cut -d: -f1)
for _ in $(seq 2 "$row"); do $S send-keys -t t Down; done
$S send-keys -t t Enter
wait_window Locals '^ +x +3$'
rows_of Locals | as_printed | sort > "$WORK/locals.window"
diff -u "$WORK/locals.expected" "$WORK/locals.window" || fail "the Locals window is not gdb's info locals"

# ---- Watches: a pointer followed into its structure, a member structure
# opened, the next pointer followed.
grep '^\$[12] = ' "$WORK/gdb.out" | plain | sed '1s/^/*first = /; 2s/^/*next = /' | sort > "$WORK/watch.expected"
menu_window d w Watches
$S send-keys -t t Enter
wait_row 'Enter New Expression'
$S send-keys -t t -l first
$S send-keys -t t Enter
wait_window Watches '^ +first +0x'
# The name, not the value (which Enter edits), opens the row.
$S send-keys -t t Left Enter
wait_window Watches '^ +\*first '
# row_of NAME [N]: the window row (from 1) of the N-th row of that name.
row_of() { rows_of Watches | grep -n "^ *$1 " | sed -n "${2:-1}p" | cut -d: -f1; }
go_down() { for _ in $(seq 1 "$1"); do $S send-keys -t t Down; done; }
go_down $(($(row_of where) - 1))
$S send-keys -t t Enter
wait_window Watches '^ +x +1$'
go_down $(($(row_of next) - $(row_of where)))
$S send-keys -t t Enter
wait_window Watches '^ +\*next '
go_down $(($(row_of where 2) - $(row_of next)))
$S send-keys -t t Enter
wait_window Watches '^ +x +3$'
rows_of Watches | as_printed | grep '^\*' | sort > "$WORK/watch.window"
diff -u "$WORK/watch.expected" "$WORK/watch.window" || fail "the Watches window is not gdb's print"

# ---- Editing: the first structure's value row, in its window; the
# command line reads it back, then again after Undo.
for _ in $(seq "$(row_of where 2)" -1 "$(($(row_of value) + 1))"); do $S send-keys -t t Up; done
$S send-keys -t t Right Enter
wait_row '^ +first->value +[░▲▼]?$'
$S send-keys -t t End BSpace BSpace BSpace BSpace
$S send-keys -t t -l 99
$S send-keys -t t Enter
wait_window Watches '^ +value +99$'
# File Command brings the command line back from the windows.
$S send-keys -t t M-f
sleep 0.2
$S send-keys -t t c
type_command "print {edited %d} first->value"
type_command "undo"
type_command "print {undone %d} first->value"
type_command "log"
grep -qx 'edited 99' "$WORK/session.log" || { cat "$WORK/session.log"; fail "the edited value was not read back"; }
original=$(grep '^\$1 = ' "$WORK/gdb.out" | sed -E 's/.*value = ([0-9]+).*/\1/')
grep -qx "undone $original" "$WORK/session.log" || { cat "$WORK/session.log"; fail "Undo did not bring back $original"; }

# ---- Calls, Unwind: the caller's level becomes the one viewed, and Locals
# follow it (gdb's frame 1).
sed -n '/^\$4 = /,$p' "$WORK/gdb.out" | sed 1,3d | plain | sort > "$WORK/caller.expected"
menu_window c c Calls
$S send-keys -t t Up Enter
sleep 0.2
$S send-keys -t t u
menu_window d l 'Locals \(descend\)'
wait_window Locals '^ +depth +2$'
rows_of Locals | as_printed | sort > "$WORK/caller.window"
diff -u "$WORK/caller.expected" "$WORK/caller.window" || fail "after Unwind, Locals are not gdb's frame 1"

# ---- Globals, Functions, Modules: the program's own names as gdb lists
# them; a global's Watch adds it to the Watches window with gdb's value.
symbols_of() { sed -n "/^All defined $1:/,/^Non-debugging/p" "$WORK/gdb.symbols" | grep -E '^[0-9]+:' |
  sed -E 's/[[(;].*//; s/.*[ *]//' | sort; }
symbols_of variables > "$WORK/globals.expected"
menu_window d g Globals
wait_window Globals '^ +first$'
rows_of Globals | sed 's/^ *//' | sort > "$WORK/globals.window"
diff -u "$WORK/globals.expected" "$WORK/globals.window" || fail "the Globals window is not gdb's info variables"
row=$(rows_of Globals | grep -n '^ *counter$' | cut -d: -f1)
for _ in $(seq 2 "$row"); do $S send-keys -t t Down; done
$S send-keys -t t Enter
wait_row ' Raw Memory '
$S send-keys -t t w
wait_window Watches "^ +counter +$(grep '^\$3 = ' "$WORK/gdb.out" | plain)\$"
symbols_of functions > "$WORK/functions.expected"
menu_window c f 'Global Functions'
wait_window 'Global Functions' '^ +main$'
rows_of 'Global Functions' | sed 's/^ *//' | sort > "$WORK/functions.window"
diff -u "$WORK/functions.expected" "$WORK/functions.window" || fail "the Functions window is not gdb's info functions"
# (a library's module is named for it, and its row names the library)
{ basename "$PROGRAM"; grep -oE '/[^ ]+\.so[.0-9]*$' "$WORK/gdb.symbols" | sed -E 's|.*/||; s/^(.*\.so)(.*)$/\1 \1\2/'; } |
  sort > "$WORK/modules.expected"
menu_window c m Modules
wait_window Modules '^ +var_windows$'
rows_of Modules | sed 's/^ *//' | tr -s ' ' | sort > "$WORK/modules.window"
diff -u "$WORK/modules.expected" "$WORK/modules.window" || fail "the Modules window is not gdb's program and shared libraries"


# ---- The window option for whole expressions reaches the open windows.
$S send-keys -t t M-f
sleep 0.2
$S send-keys -t t c
type_command "set variable entire"
menu_window d w Watches
wait_window Watches '^ +first->where\.x +1$'
wait_window Watches '^ +first->next->where\.y +4$'

# ---- Print's window option: a Variable window of the expressions, titled
# with the first (over the whole screen, the command line too).
$S send-keys -t t M-f
sleep 0.2
$S send-keys -t t c
$S send-keys -t t -l "print/window chain[1].where.y*2,counter"
wait_prompt 'print/window chain\[1\]\.where\.y\*2,counter'
$S send-keys -t t Enter
wait_window 'chain[1].where.y*2' "^ +chain\\[1\\]\\.where\\.y\\*2 +$(grep '^\$4 = ' "$WORK/gdb.out" | plain)\$"
wait_window 'chain[1].where.y*2' "^ +counter +$(grep '^\$3 = ' "$WORK/gdb.out" | plain)\$"
echo ok
