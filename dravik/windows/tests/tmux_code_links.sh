# What the code and symbol windows open for each other, under a real
# terminal at a stop three calls deep in a recursive gcc -m32 program:
#   what                                   oracle
#   Modules' and Search Results' glyph      "[s]", "[S]" once a Source window shows
#   of the program                          the module
#   Source's Show/Functions                 gdb's info functions of recurse.c
#   Assembly's Show/Module...               a routine of the module's (nm) at the top
#   Images' Modules, Functions, Globals     the image's own: gdb's info functions and
#                                           info variables of recurse.c; libc's modules
#   Assembly's Cursor Up at the top,        objdump's instruction before the first
#   Cursor Down at the bottom               row, after the last
#   View /Binary                            od's bytes of the file
#   a mouse click (SGR report), then        the program stops on the line clicked
#   Run to Cursor
#   a dialog opened by a key                painted before any further key
# Arguments: dravik, the program, its source, ui's test folder, the build folder.
DRAVIK=$1 PROGRAM=$2 SOURCE=$3 BUILD=$5
. "$4/tmux_lib.sh"
HERE=$(cd "$(dirname "$0")" && pwd)
screen_text() { capture | sed 's/[│║]/ /g; s/ *$//'; }
. "$HERE/tmux_dravik_lib.sh"
# The instruction addresses of a window titled so, top to bottom.
asm_rows() { rows_of "$1" | sed -E 's/^( *)=[=!.]>/\1   /' | grep -oE '^ +[0-9A-F]{8} ' | tr -d ' '; }
hex() { printf '%X' "$1"; }

# gdb's names of the source file (functions or variables), sorted.
gdb -batch -nx -ex 'info functions' -ex 'info variables' "$PROGRAM" 2>/dev/null > "$WORK/gdb.symbols"
file_names() {
  awk -v kind="$1" '/^All defined/ { on = index($0, kind) > 0 } on && /recurse\.c:$/ { take = 1; next }
    take && /^$/ { take = 0 } take' "$WORK/gdb.symbols" | sed -E 's/[(;].*//; s/.*[ *]//' | sort
}
file_names functions > "$WORK/functions.expected"
file_names variables > "$WORK/variables.expected"
[ "$(wc -l < "$WORK/functions.expected")" = 3 ] || fail "gdb's functions: $(cat "$WORK/functions.expected")"
# The load base: gdb and the debugger both run the program without randomisation.
walk_at=$(timeout 30 gdb -batch -nx -ex 'break walk' -ex run -ex 'p/x &walk' -ex kill "$PROGRAM" 2>/dev/null |
  sed -nE 's/^\$1 = 0x([0-9a-f]+).*/\1/p')
[ -n "$walk_at" ] || fail "gdb gave no address of walk"
base=$((16#$walk_at - 16#$(nm "$PROGRAM" | awk '$3 == "walk" { print $1 }')))
objdump -d "$PROGRAM" | sed -nE 's/^ +([0-9a-f]+):\t.*/\1/p' | while read -r a; do hex $((16#$a + base)); echo; done \
  > "$WORK/instructions"

cd "$WORK" || fail "no work folder"
$S new-session -d -s t -x 120 -y 40 "bash --norc --noprofile" || fail "tmux"
$S send-keys -t t "cd $WORK; KELMOR=$BUILD $DRAVIK -noinvoke $PROGRAM; echo rc \$? > $WORK/rc" Enter
wait_prompt ""
type_command "break recurse@14 {} {level == 3}"
type_command "go"

# ---- The module glyph says whether a Source window shows the module.
menu_window c m Modules
wait_row '^ +\[s\]recurse( |$)'
menu_window c s 'Source: recurse\.c'
menu_window c m Modules
wait_row '^ +\[S\]recurse( |$)'
screen_text | grep -qE '^ +\[S\]libc' && fail "libc is marked as shown"
# So does a Search Results hit's.
$S send-keys -t t M-s
wait_row ' All Modules'
$S send-keys -t t a
$S send-keys -t t -l "depth_reached"
$S send-keys -t t Enter
wait_row 'Search Results'
wait_row '^ +\[S\]recurse +static int depth_reached'

# ---- Source's Show/Functions: the routines of the window's module.
menu_window c s 'Source: recurse\.c'
$S send-keys -t t Enter; wait_row ' Show +►'
$S send-keys -t t s; wait_row ' Functions '
$S send-keys -t t f
wait_window Functions '^ +main$'
rows_of Functions | sed -E 's/^ *//; s/^recurse@//' | sort > "$WORK/functions.window"
diff -u "$WORK/functions.expected" "$WORK/functions.window" || fail "Functions is not gdb's functions of recurse.c"

# ---- Assembly's Show/Module...: the module's first routine (nm) at the top.
menu_window c a 'Assembly: recurse'
$S send-keys -t t Enter; wait_row ' Show +►'
$S send-keys -t t s; wait_row ' Module\.\.\. '
$S send-keys -t t m
# (the prompt holds the window's module)
wait_row 'Enter New Module'
wait_row '▐ +recurse +▌'
$S send-keys -t t Enter
# The window's first row starts one of the module's routines (nm).
starts=$(nm "$PROGRAM" | awk '$2 ~ /^[Tt]$/ && ($3 == "leaf" || $3 == "walk" || $3 == "main") { print $1 }' |
  while read -r a; do hex $((16#$a + base)); echo; done | paste -sd'|')
wait_window 'Assembly: recurse' "^ +($starts) "
[ "$(asm_rows 'Assembly: recurse' | head -1 | grep -cxE "$starts")" = 1 ] || fail "Module... did not show a routine's start"

# ---- Cursor Up at the top disassembles back one instruction, Cursor Down
# at the bottom one forward; each row is objdump's.
asm_rows 'Assembly: recurse' > "$WORK/asm.before"
top=$(head -1 "$WORK/asm.before") bottom=$(tail -1 "$WORK/asm.before")
count=$(wc -l < "$WORK/asm.before")
previous=$(grep -B1 -x "$top" "$WORK/instructions" | head -1)
next=$(grep -A1 -x "$bottom" "$WORK/instructions" | tail -1)
[ -n "$previous" ] && [ "$previous" != "$top" ] || fail "objdump has no instruction before $top"
$S send-keys -t t Up
wait_window 'Assembly: recurse' "^ +$previous "
[ "$(asm_rows 'Assembly: recurse' | head -1)" = "$previous" ] || fail "Cursor Up at the top did not show $previous"
asm_rows 'Assembly: recurse' | grep -vxFf "$WORK/instructions" && fail "rows that are no instructions of objdump's"
# (the rows start one instruction earlier now: the last row is the one above the old last)
for _ in $(seq 0 "$count"); do $S send-keys -t t Down; done
wait_window 'Assembly: recurse' "^ +$next "
[ "$(asm_rows 'Assembly: recurse' | tail -1)" = "$next" ] || fail "Cursor Down at the bottom did not show $next"

# ---- Images: each entry shows the symbol windows of that image alone.
images_row() {
  menu_window c i Images
  local n
  n=$(rows_of Images | grep -n "^ *$1" | cut -d: -f1)
  [ -n "$n" ] || fail "no image $1"
  # The first data row is below the heading row.
  $S send-keys -t t Up Up Up Up Up
  for _ in $(seq 4 "$n"); do $S send-keys -t t Down; done
  $S send-keys -t t Enter; wait_row ' Globals '
  $S send-keys -t t "$2"
}
images_row /usr/lib32/libc m
# (its rows name the image each module lies in)
wait_window Modules '^ +libc\.so +libc\.so\.6$'
[ "$(rows_of Modules | grep -c .)" = 1 ] || fail "libc's modules: $(rows_of Modules)"
# Code/Modules, Code/Functions and Data/Globals show every image and module
# again in the window that showed one.
menu_window c m Modules
wait_window Modules "^ +$(basename "$PROGRAM")\$"
images_row /usr/lib32/libc f
wait_row '■ +Global Functions( |$)'
sleep 0.3
rows_of 'Global Functions' | grep -qE '^ *(main|walk)$' && fail "libc's functions list the program's"
menu_window c f 'Global Functions'
wait_window 'Global Functions' '^ +(recurse@)?walk$'
images_row /usr/lib32/libc g
wait_row '■ +Globals( |$)'
sleep 0.3
rows_of Globals | grep -qE 'depth_reached$' && fail "libc's globals list the program's"
menu_window d g Globals
wait_window Globals 'depth_reached$'
images_row "$PROGRAM" f
wait_window 'Global Functions' '^ +main$'
rows_of 'Global Functions' | sed -E 's/^ *//; s/^recurse@//' | sort > "$WORK/image.functions"
diff -u "$WORK/functions.expected" "$WORK/image.functions" || fail "the image's functions are not gdb's"
images_row "$PROGRAM" g
wait_window Globals 'depth_reached$'
rows_of Globals | sed -E 's/^ *//; s/^recurse@//' | sort > "$WORK/image.globals"
diff -u "$WORK/variables.expected" "$WORK/image.globals" || fail "the image's globals are not gdb's"

# ---- View /Binary: the file's bytes by offset.
to_command
type_command "view/binary $PROGRAM"
wait_row '^ +0: +7F 45 4C 46'
od -An -tx1 -N32 -v "$PROGRAM" | tr 'a-f' 'A-F' | tr -s ' \n' ' ' | sed 's/^ //; s/ $//' > "$WORK/od.bytes"
screen_text | grep -E '^ +(0|16): ' | sed -E 's/^ +[0-9]+: +//; s/   .*//' | tr -s ' \n' ' ' | sed 's/ $//' \
  > "$WORK/view.bytes"
diff -u "$WORK/od.bytes" "$WORK/view.bytes" || fail "the binary view is not od's bytes"

# ---- A dialog opened by a key in a list window is painted at once.
menu_window d w Watches
$S send-keys -t t C-n
wait_row 'Enter New Expression'
$S send-keys -t t Escape
wait_gone 'Enter New Expression'

# ---- The mouse: a click (an SGR report) makes the line under it current;
# the popup's Run to Cursor then stops the program there.
menu_window c s 'Source: recurse\.c'
line=$(grep -n 'printf' "$SOURCE" | cut -d: -f1)
text=$(sed -n "${line}p" "$SOURCE" | sed -E 's/^ +//')
y=$(capture | grep -nF "$text" | head -1 | cut -d: -f1)
[ -n "$y" ] || fail "line $line is not on the screen"
$S send-keys -t t -l $'\e[<0;12;'"$y"'M'
$S send-keys -t t -l $'\e[<0;12;'"$y"'m'
sleep 0.3
$S send-keys -t t Enter; wait_row ' Run to Cursor '
$S send-keys -t t c
wait_row "^ +==> +$(printf '%s' "$text" | sed 's/[][\\.*^$(){}+?|]/\\&/g')"
to_command
$S send-keys -t t -l "quit"; $S send-keys -t t Enter
for _ in $(seq 1 100); do [ -s "$WORK/rc" ] && break; sleep 0.05; done
[ -s "$WORK/rc" ] || fail "dravik did not end"
echo ok
