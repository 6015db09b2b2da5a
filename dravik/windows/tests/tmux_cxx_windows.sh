# dravik under a real terminal on g++ programs, against gdb:
#   Watches   a derived object opened: a base-class row per base, each
#             holding that base's members; the rows gathered back into
#             gdb's "print obj" ({<A> = {a = 1}, <B> = {b = 2}, c = 3})
#   Assembly  from the popup that Enter opens on an operand: Break on a
#             call's target stops in the callee; Inspect on a local's
#             operand ([ebp-0xc]) opens memory at the address gdb's
#             "print &local" gives
# Arguments: dravik, the classes program, the calls program, ui's test
# folder, the build folder.
DRAVIK=$1 CLASSES=$2 CALLS=$3 BUILD=$5
. "$4/tmux_lib.sh"
HERE=$(cd "$(dirname "$0")" && pwd)
# The screen's rows without the frame's sides, trailing blanks cut.
screen_text() { capture | sed 's/[│║]/ /g; s/ *$//'; }
. "$HERE/tmux_dravik_lib.sh"
LOG=$WORK/session.log
last_logged() { sleep 0.2; tail -n 1 "$LOG"; }

start_dravik() {
  $S kill-session -t t 2>/dev/null
  $S new-session -d -s t -x 100 -y 40 "bash --norc --noprofile" || fail "tmux"
  # The debugger's environment is the program's: gdb's run gets the same,
  # so that the stack lies where it lies for the debugger.
  $S send-keys -t t "cd $WORK; env -i PATH=/usr/bin:/bin HOME=/ TERM=\$TERM LANG=C.UTF-8 KELMOR=$BUILD $DRAVIK -noinvoke $1" Enter
  wait_prompt ""
  type_command "log session.log"
}

# ---- Watches: obj of class C : A, B opened.
gdb_obj=$(timeout 30 gdb -batch -nx -ex 'break stop_here' -ex run -ex 'print obj' "$CLASSES" 2>/dev/null |
  sed -n 's/^\$1 = //p')
[ -n "$gdb_obj" ] || fail "gdb printed no obj"
start_dravik "$CLASSES"
type_command "break stop_here"
type_command "go"
menu_window d w Watches
$S send-keys -t t Enter
wait_row 'Enter New Expression'
$S send-keys -t t -l obj
$S send-keys -t t Enter
wait_window Watches '^ +obj '
$S send-keys -t t Left Enter
wait_window Watches '^ +c +3$'
rows_of Watches > "$WORK/watch.rows"
# Rows "name value" indented by depth: a base-class row ": public" with
# "(A)"; its members below it, one level deeper (member functions too,
# which the class filter shows by default).
python3 - "$WORK/watch.rows" > "$WORK/watch.gathered" <<'EOF'
import re, sys
rows = [r.rstrip() for r in open(sys.argv[1]) if r.strip()]
def depth(r): return len(r) - len(r.lstrip(' '))
out, stack = [], []   # stack of (depth, closing) for open base parts
first = True
for r in rows[1:]:    # the row of obj itself
    d = depth(r)
    while stack and stack[-1] >= d:
        stack.pop(); out.append('}')
    m = re.match(r'^\s*: (public|private|protected)\s+\((.*)\)$', r)
    if m:
        out.append('<%s> = {' % m.group(2)); stack.append(d); continue
    name, value = r.split(None, 1)
    # A member function's row (its value is the routine's name) is no field
    # gdb prints.
    if value.endswith('::' + name): continue
    out.append('%s = %s' % (name, value))
while stack: stack.pop(); out.append('}')
text = ''
for i, t in enumerate(out):
    if t != '}' and i > 0 and not out[i - 1].endswith('{'): text += ', '
    text += t
print('{' + text + '}')
EOF
[ "$(cat "$WORK/watch.gathered")" = "$gdb_obj" ] ||
  { cat "$WORK/watch.rows"; fail "Watches shows $(cat "$WORK/watch.gathered"), gdb $gdb_obj"; }

# ---- Assembly: the call of sum3 in main, its target operand; then the
# local at [ebp-0xc] inside sum3.
call_line=$(grep -n 'local += sum3(local);' "$HERE/../../../tests/runprograms/cxx_calls.cpp" | cut -d: -f1)
return_line=$(grep -n 'return first + second + local;' "$HERE/../../../tests/runprograms/cxx_calls.cpp" | cut -d: -f1)
start_dravik "$CALLS"
type_command "set assembly hexadecimal"
type_command "break cxx_calls@$call_line"
type_command "go"
$S send-keys -t t M-c
wait_row 'Assembly'
$S send-keys -t t a
wait_row 'call +near ptr sum3'
# The cursor onto an operand's name: down to its row, then right along it
# until the cursor's cell (drawn highlighted) is the name's first letter.
cursor_before() { capture -e | grep -qF "$(printf '\033[41m%s\033[30m\033[47m%s' "${1:0:1}" "${1:1}")"; }
cursor_to() {
  local row=$1 word=$2 here
  here=$(screen_text | grep -nE '=!>|==>' | head -1 | cut -d: -f1)
  target=$(screen_text | grep -nE "$row" | head -1 | cut -d: -f1)
  [ -n "$here" ] && [ -n "$target" ] || { screen_text; fail "no rows for the cursor ($here, $target)"; }
  if [ "$target" -gt "$here" ]; then for _ in $(seq "$here" $((target - 1))); do $S send-keys -t t Down; done; fi
  if [ "$target" -lt "$here" ]; then for _ in $(seq "$target" $((here - 1))); do $S send-keys -t t Up; done; fi
  $S send-keys -t t Home
  for _ in $(seq 1 80); do
    cursor_before "$word" && return 0
    $S send-keys -t t Right
    sleep 0.02
  done
  screen_text; fail "the cursor did not reach $word"
}
cursor_to 'call +near ptr sum3' sum3
$S send-keys -t t Enter
wait_row ' Break( |$)'
$S send-keys -t t b
to_command
type_command "go"
type_command "print {%x} eip"
stop=$(last_logged)
entry=$(nm "$CALLS" | awk '$3 == "_Z4sum3i" { print $1 }' | sed 's/^0*//')
[ "$stop" = "0x$entry" ] || { cat "$LOG"; fail "Break on the call target stopped at $stop, not sum3 (0x$entry)"; }

# The local at [ebp-0xc] inside sum3, in a fresh session: its operand,
# Inspect: a Memory window opens at its address.
start_dravik "$CALLS"
type_command "set assembly hexadecimal"
type_command "break cxx_calls@$return_line"
type_command "go"
type_command "print dbg\$pid"
pid=$(last_logged)
[ -r "/proc/$pid/environ" ] || fail "no program $pid"
env_words=$(tr '\0' '\n' < "/proc/$pid/environ" | sed "s/.*/'&'/" | tr '\n' ' ')
gdb_local=$(eval "env -i $env_words timeout 30 gdb -nx -batch -ex 'set startup-with-shell off' -ex 'unset environment LINES' \
  -ex 'unset environment COLUMNS' -ex 'break cxx_calls.cpp:$return_line' -ex run -ex 'print/x &local' -ex kill $CALLS" 2>/dev/null |
  sed -n 's/^\$1 = 0x//p')
[ -n "$gdb_local" ] || fail "gdb gave no &local"
$S send-keys -t t M-c
wait_row 'Assembly'
$S send-keys -t t a
wait_row 'dword ptr -0xC'
cursor_to 'eax,dword ptr -0xC\[ebp\]' '-0xC[ebp]'
$S send-keys -t t Enter
wait_row ' Inspect( |$)'
$S send-keys -t t i
wait_row 'Memory'
shown=$(screen_text | grep -oE '^ *[0-9A-F]{4}:[0-9A-F]{8} ' | head -1 | sed 's/.*://; s/ //g')
[ "$shown" = "$(printf '%08X' "0x$gdb_local")" ] || { screen_text; fail "Inspect shows memory at $shown, gdb's &local is $gdb_local"; }
