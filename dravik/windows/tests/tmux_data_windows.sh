# dravik's data windows under a real terminal, at a stop three calls deep in
# a recursive gcc -m32 -g -O0 program, against gdb stopped at the same line
# with the same environment:
#   window     oracle                 normaliser
#   Registers  gdb "info registers"   LABEL: value pairs of the screen; EFL is
#                                     eflags, the flag letters its bits
#   Memory     gdb "x/32xb $esp"      the two-digit items of the rows that
#                                     begin with the window's addresses
# The I/O Ports window shows the trap's answer to a read and a write.
# Before that, a register and a memory item are changed in their windows (the value
# made current, the prompt), the values read back through the command line,
# undone, and read back again.
# Arguments: dravik, the program, ui's test folder, the build folder.
DRAVIK=$1 PROGRAM=$2 BUILD=$4
. "$3/tmux_lib.sh"

LOG=$WORK/data.log
. "$(dirname "$0")/tmux_data_lib.sh"

cd "$WORK" || fail "no work folder"
$S new-session -d -s t -x 120 -y 40 "bash --norc --noprofile" || fail "tmux"
# The debugger's environment is the program's: gdb's run gets the same.
$S send-keys -t t "cd $WORK; env -i PATH=/usr/bin:/bin HOME=/ TERM=\$TERM LANG=C.UTF-8 KELMOR=$BUILD $DRAVIK -noinvoke $PROGRAM; echo rc \$? > $WORK/rc" Enter
wait_prompt ""
type_command "log data.log"
type_command "break recurse@14 {} {level == 3}"
type_command "go"
type_command "print level"
[ "$(last_logged)" = "3" ] || fail "not stopped three calls deep: level $(last_logged)"
type_command "print dbg\$pid"
pid=$(last_logged)
[ -r "/proc/$pid/environ" ] || fail "no program $pid"
env_words=$(tr '\0' '\n' < "/proc/$pid/environ" | sed "s/.*/'&'/" | tr '\n' ' ')
gdb_at() {
  eval "env -i $env_words gdb -nx -batch -ex 'set startup-with-shell off' -ex 'unset environment LINES' \
    -ex 'unset environment COLUMNS' -ex 'break recurse.c:14 if level == 3' -ex run $1 -ex kill $PROGRAM" 2>/dev/null
}
gdb_at "-ex 'info registers' -ex 'x/32xb \$esp'" > "$WORK/gdb.txt"
grep -q '^eip ' "$WORK/gdb.txt" || fail "gdb did not stop: $(cat "$WORK/gdb.txt")"

# Registers: every pair on the screen equals gdb's register or flag.
$S send-keys -t t M-d
# (the popup stands over the Log window's rows)
wait_row '(^|  )Registers$'
$S send-keys -t t r
wait_row 'EAX: ?[0-9A-F]{8}'
screen_text > "$WORK/registers.screen"
grep -oE '(^| )[A-Z]{1,3}: *[0-9A-F]+' "$WORK/registers.screen" | sed 's/^ //; s/: */ /' | awk '!seen[$1]++' \
  > "$WORK/shown"
[ "$(wc -l < "$WORK/shown")" -ge 24 ] || { cat "$WORK/registers.screen"; fail "registers missing: $(cat "$WORK/shown")"; }
eflags=$(awk '$1 == "eflags" { print $2 }' "$WORK/gdb.txt")
compared=0
while read -r label value; do
  name=$(echo "$label" | tr 'A-Z' 'a-z')
  case $name in
    c) bit=0 ;; p) bit=2 ;; a) bit=4 ;; z) bit=6 ;; s) bit=7 ;; i) bit=9 ;; d) bit=10 ;; o) bit=11 ;; *) bit= ;;
  esac
  if [ -n "$bit" ]; then
    expected=$(( (eflags >> bit) & 1 ))
  else
    [ "$name" = efl ] && name=eflags
    expected=$(awk -v n="$name" '$1 == n { print $2 }' "$WORK/gdb.txt")
    [ -n "$expected" ] || continue
    expected=$((expected))
  fi
  [ $((16#$value)) = "$expected" ] || fail "$label shows $value, gdb $(printf '%x' "$expected")"
  compared=$((compared + 1))
done < "$WORK/shown"
[ "$compared" -ge 24 ] || fail "only $compared registers compared"

# Editing a register: in the window just opened (the active one), ECX's
# value made current by keys; Enter opens the popup, Modify prompts for the
# value in the register's radix.
before_ecx=$(awk '$1 == "ecx" { print $2 }' "$WORK/gdb.txt")
modify_item "Up Up Home Right Right" 'ecx = ' "1234"
to_command
type_command "print {%x} ecx"
[ "$(last_logged)" = "0x1234" ] || fail "ecx reads $(last_logged) after the change"
type_command "undo"
type_command "print {%x} ecx"
[ "$(last_logged)" = "$before_ecx" ] || fail "after undo ecx reads $(last_logged), not $before_ecx"
# The step forward again, so that the next change has no undone step to
# drop (that asks a question this front end cannot show yet).
type_command "register"
type_command "print {%x} ecx"
[ "$(last_logged)" = "0x1234" ] || fail "after the redo ecx reads $(last_logged)"

# Memory at the stack pointer: the window's first 32 bytes are gdb's.
type_command "examine/byte esp"
esp=$(awk '$1 == "esp" { printf "%08X", $2 }' "$WORK/gdb.txt")
wait_row "$esp:"
screen_text | grep -oE '[0-9A-F]{8}: ( ?[0-9A-F]{2})+' | cut -d: -f2 | tr ' ' '\n' | grep . | head -32 \
  | tr '\n' ' ' > "$WORK/memory.shown"
grep -E '^0x[0-9a-f]+:' "$WORK/gdb.txt" | cut -f2- | tr '\t' '\n' | sed 's/^0x//' | tr 'a-f' 'A-F' | head -32 \
  | tr '\n' ' ' > "$WORK/memory.gdb"
[ "$(wc -w < "$WORK/memory.gdb")" = 32 ] || fail "gdb gave no bytes"
cmp -s "$WORK/memory.gdb" "$WORK/memory.shown" ||
  fail "memory differs: window $(cat "$WORK/memory.shown"), gdb $(cat "$WORK/memory.gdb")"

# Editing a memory item: in the window just opened, the first byte made
# current; Enter prompts for its value.
before_word=$(printf '0x%x' "0x$(cut -d' ' -f1-4 "$WORK/memory.gdb" | awk '{ print $4 $3 $2 $1 }')")
$S send-keys -t t Up Up Home; sleep 0.3; $S send-keys -t t Enter
shown_prompt "$esp = [0-9A-F]{2}"
$S send-keys -t t -l "41"; $S send-keys -t t Enter
to_command
type_command "print {%x} *(int*)esp"
[ "$(last_logged)" = "$(printf '0x%x' $(( (before_word & ~255) | 0x41 )))" ] ||
  fail "the memory item reads $(last_logged) after the change"
type_command "undo"
type_command "print {%x} *(int*)esp"
[ "$(last_logged)" = "$before_word" ] || fail "after undo the memory word reads $(last_logged), not $before_word"

# The I/O Ports window: this system's trap has no I/O ports. Enter in the
# empty window adds a port; reading it shows the trap's refusal and leaves
# the value unknown; a value never read or entered is not written; an
# entered one is, and the refusal shows.
$S send-keys -t t M-d
wait_row '^ +I/O Ports$'
$S send-keys -t t i
for _ in $(seq 1 100); do capture | grep -qE '│■│ +I/O Ports +│' && break; sleep 0.05; done
capture | grep -qE '│■│ +I/O Ports +│' || { capture; fail "no I/O Ports window"; }
$S send-keys -t t Enter
shown_prompt 'Enter New Port Address'
$S send-keys -t t -l "0x80"; $S send-keys -t t Enter
wait_row '\[r\]\[w\]0080 +\?\?$'
$S send-keys -t t Home; sleep 0.3; $S send-keys -t t Enter
wait_row 'Cannot read from port 0080\.'
# (the refusal is an error box, which Enter closes)
$S send-keys -t t Enter; sleep 0.3
$S send-keys -t t Right; sleep 0.3; $S send-keys -t t Enter; sleep 0.5
! screen_text | grep -q 'Cannot write to port' || fail "a port with no value was written"
modify_item "Right Right" '^ {10,}0080$' "5"
wait_row '\[r\]\[w\]0080 +05$'
$S send-keys -t t Home Right; sleep 0.3; $S send-keys -t t Enter
wait_row 'Cannot write to port 0080\.'
$S send-keys -t t Enter; sleep 0.3

quit_dravik
echo ok
