# The FPU window under a real terminal on a gcc -m32 program with a known
# x87 stack, stopped in at_reals: ST(2) (-2.5) edited in the window to 1.25
# reads back through the command line, and through gdb attached to a copy
# of the program forked after the edit (the program forks at the system
# call gate, so no code runs on the registers between). The copy's other
# x87 registers, status and control words are gdb's own run's.
# Arguments: dravik, the program, ui's test folder, the build folder.
DRAVIK=$1 PROGRAM=$2 BUILD=$4
. "$3/tmux_lib.sh"

LOG=$WORK/fpu.log
. "$(dirname "$0")/tmux_data_lib.sh"
# The x87 state as gdb prints it, without the instruction and operand
# pointers' lines (a copy made by fork keeps them as the kernel saved them).
# At the end an MMX element is edited in the MMX window.
x87_state() { grep -E '^(=>)? *R[0-7]:|Status Word|TOP:|Control Word|PC:|RC:|Tag Word' | sed 's/ *$//'; }

cd "$WORK" || fail "no work folder"
timeout 60 gdb -nx -batch -ex 'break at_reals' -ex run -ex 'info float' -ex kill "$PROGRAM" 2>/dev/null \
  | x87_state > "$WORK/gdb.before"
grep -q 'R5: Valid   0xc000a000000000000000 -2.5' "$WORK/gdb.before" || fail "gdb: $(cat "$WORK/gdb.before")"

$S new-session -d -s t -x 140 -y 45 "bash --norc --noprofile" || fail "tmux"
$S send-keys -t t "cd $WORK; env -i PATH=/usr/bin:/bin HOME=/ TERM=\$TERM LANG=C.UTF-8 KELMOR=$BUILD $DRAVIK -noinvoke $PROGRAM; echo rc \$? > $WORK/rc" Enter
wait_prompt ""
type_command "log fpu.log"
type_command "break at_reals"
type_command "go"
type_command "display fpu /open 0,0,10000,6000"
wait_row 'ST\(2\): -2\.500000000000000000E\+0000 +TAG\(2\): Valid'
wait_row 'rc: +up'

# The flags and small fields of the status and control words are shown as
# their values: every one on the screen is the bit (or, for st, the top of
# stack) of gdb's words.
screen_text > "$WORK/fpu.screen"
sw=$(sed -n 's/^Status Word: *\(0x[0-9a-f]*\).*/\1/p' "$WORK/gdb.before")
cw=$(sed -n 's/^Control Word: *\(0x[0-9a-f]*\).*/\1/p' "$WORK/gdb.before")
[ -n "$sw" ] && [ -n "$cw" ] || fail "gdb's status and control words: $(cat "$WORK/gdb.before")"
fields=0
for f in ie:sw:0 de:sw:1 ze:sw:2 oe:sw:3 ue:sw:4 pe:sw:5 sf:sw:6 es:sw:7 c0:sw:8 c1:sw:9 c2:sw:10 c3:sw:14 \
         st:sw:11:7 im:cw:0 dm:cw:1 zm:cw:2 om:cw:3 um:cw:4 pm:cw:5 iem:cw:7; do
  IFS=: read -r name word bit mask <<EOF2
$f
EOF2
  [ "$word" = sw ] && value=$sw || value=$cw
  expected=$(( (value >> bit) & ${mask:-1} ))
  shown=$(grep -oE "(^| )$name: *[0-9]+( |$)" "$WORK/fpu.screen" | head -1 | sed -E 's/.*: *//; s/ //g')
  [ "$shown" = "$expected" ] || { cat "$WORK/fpu.screen"; fail "$name shows '$shown', gdb $expected"; }
  fields=$((fields + 1))
done
[ "$fields" = 20 ] || fail "only $fields fields compared"

# In the window just opened (the active one), ST(2)'s value made current;
# Enter opens the popup, Modify prompts for the value.
modify_item "Down Down" 'st2 = -2\.500000000000000000E\+0000' "1.25"
to_command
type_command "print st2"
[ "$(last_logged)" = "1.25" ] || fail "st2 reads $(last_logged) after the change"
wait_row 'ST\(2\): \+1\.250000000000000000E\+0000 +TAG\(2\): Valid'

type_command "break at_snapshot"
type_command "go"
type_command "print child"
child=$(last_logged)
[ -d "/proc/$child" ] || fail "no copy of the program: '$child'"
timeout 60 gdb -nx -batch -p "$child" -ex 'info float' -ex kill 2>/dev/null | x87_state > "$WORK/gdb.after"
sed 's/^  R5: Valid   0xc000a000000000000000 -2.5$/  R5: Valid   0x3fffa000000000000000 +1.25/' "$WORK/gdb.before" \
  > "$WORK/expected"
diff -u "$WORK/expected" "$WORK/gdb.after" || fail "the copy's x87 state is not the edited one"

# An MMX element: mm1's first byte set to 4D in the MMX window (the prompt
# is in the element's own radix, hexadecimal, whatever format the window
# shows); the register reads back with that byte and its other bytes kept.
to_command
type_command "print {%x} mm1"
before_mm1=$(last_logged)
type_command "display mmx /open 0,0,10000,6000"
wait_row 'MM1: '
modify_item "Down" 'mm1\.b0 = [0-9A-F]{2}' "4D"
to_command
type_command "print {%x} mm1"
[ "$(last_logged)" = "$(printf '0x%x' $(( (before_mm1 & ~0xff) | 0x4d )))" ] ||
  fail "mm1 reads $(last_logged) after its first byte was set to 4D (before: $before_mm1)"

quit_dravik
echo ok
