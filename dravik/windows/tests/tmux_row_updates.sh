# After each single instruction step, the update pass repaints only the
# rows whose contents changed, under a real terminal, at a stop three calls
# deep in a recursive gcc -m32 -g -O0 program with Source, Break Points,
# Locals, Log, Registers, Memory and Assembly open side by side. The row
# trace counts the rows each window painted:
#   window     expected rows                     oracle
#   Registers  the rows of the registers that    gdb "info registers" before
#              changed in this step or the last  and after each stepi, the
#              (their highlight goes)            labels' rows on the screen
#   Memory     none (the bytes at main stay)     -
#   Break      the break point's row when the    -
#   Points     execution point leaves it
#   Locals     the row of "here" when the step   -
#              stores it, else none
#   Source     none within a line; the old and   -
#              the new execution line otherwise
#   Log        the line a print adds             -
# Then the screen, colours included, equals the same screen repainted whole:
# no row was left out.
# Arguments: dravik, the program, ui's test folder.
DRAVIK=$1 PROGRAM=$2
. "$3/tmux_lib.sh"

. "$(dirname "$0")/tmux_dravik_lib.sh"
ROWS=$WORK/rows
# The trace's line of the one pass since the mark that refreshed the
# Registers window.
rows_mark() { SEEN=$(wc -l < "$ROWS"); }
pass_line() {
  local got
  got=$(tail -n "+$((SEEN + 1))" "$ROWS" | grep ' Register=')
  [ "$(printf '%s\n' "$got" | grep -c .)" = 1 ] || fail "expected one pass, got: $(tail -n "+$((SEEN + 1))" "$ROWS")"
  printf '%s\n' "$got"
}
# painted LINE CLASS: the rows the class's window painted in that pass.
painted() { printf '%s\n' "$1" | grep -oE " $2=[0-9]+" | cut -d= -f2; }

cd "$WORK" || fail "no work folder"
$S new-session -d -s t -x 160 -y 50 "bash --norc --noprofile" || fail "tmux"
# The debugger's environment is the program's: gdb's run gets the same.
$S send-keys -t t "cd $WORK; env -i PATH=/usr/bin:/bin HOME=/ TERM=\$TERM LANG=C.UTF-8 DRAVIK_ROW_TRACE=$ROWS $DRAVIK -noinvoke $PROGRAM; echo rc \$? > $WORK/rc" Enter
wait_prompt ""
type_command "log data.log"
type_command "break recurse@14 {} {level == 3}"
type_command "go"
type_command "print dbg\$pid"
sleep 0.2
pid=$(tail -n 1 "$WORK/data.log")
[ -r "/proc/$pid/environ" ] || fail "no program $pid"
env_words=$(tr '\0' '\n' < "/proc/$pid/environ" | sed "s/.*/'&'/" | tr '\n' ' ')
type_command "log"
# The four windows side by side, none over another; the memory at main,
# which no step writes.
type_command "display all /close"
type_command "display source /open 0,0,5000,4000"
to_command
type_command "display break /open 0,4000,5000,1000"
to_command
type_command "display register /open 5000,0,5000,3000"
to_command
type_command "display locals /open 0,5000,5000,1000"
to_command
type_command "display log /open 0,6000,5000,2000"
to_command
type_command "examine/byte main"
to_command
type_command "display memory /open 5000,3000,5000,2500"
to_command
# (Assembly too, below Memory: its comments show memory the steps write)
type_command "examine/assembly walk"
to_command
type_command "display assembly /open 5000,5500,5000,2500"
to_command
wait_row 'EAX: [0-9A-F]{8}'
wait_row 'here +-?[0-9]+'

# gdb at the same stop: the registers before and after each of the steps.
eval "env -i $env_words gdb -nx -batch -ex 'set startup-with-shell off' -ex 'unset environment LINES' \
  -ex 'unset environment COLUMNS' -ex 'break recurse.c:14 if level == 3' -ex run \
  -ex 'info registers' -ex stepi -ex 'echo ==\n' -ex 'info registers' -ex stepi -ex 'echo ==\n' \
  -ex 'info registers' -ex stepi -ex 'echo ==\n' -ex 'info registers' -ex kill $PROGRAM" 2>/dev/null |
  awk '/^==$/ { n++; next } /^[a-z]+ +0x/ { print n + 0, $1, $2 }' > "$WORK/gdb.regs"
[ "$(awk '$2 == "eip"' "$WORK/gdb.regs" | wc -l)" = 4 ] || fail "gdb did not step: $(cat "$WORK/gdb.regs")"
# changed N: the window's labels of what changed from state N-1 to N (eflags
# as EFL and the flags of its bits the window shows).
changed() {
  local reg was now bit name
  while read -r reg was now; do
    case $reg in fs_base|gs_base|k[0-7]) continue ;; esac
    [ "$was" = "$now" ] && continue
    if [ "$reg" = eflags ]; then
      echo EFL
      for name_bit in C:0 P:2 A:4 Z:6 S:7 I:9 D:10 O:11; do
        name=${name_bit%:*} bit=${name_bit#*:}
        [ $(( (was >> bit) & 1 )) = $(( (now >> bit) & 1 )) ] || echo "$name"
      done
    else
      echo "$reg" | tr 'a-z' 'A-Z'
    fi
  done < <(join <(awk -v n=$(($1 - 1)) '$1 == n { print $2, $3 }' "$WORK/gdb.regs" | sort) \
                <(awk -v n="$1" '$1 == n { print $2, $3 }' "$WORK/gdb.regs" | sort))
}
# label_rows LABEL...: the screen rows that show these registers.
label_rows() {
  local screen=$WORK/labels.screen
  capture > "$screen"
  for l in "$@"; do grep -nE "(^|[ │])$l: " "$screen" | head -1 | cut -d: -f1; done | sort -u
}

expected_registers() { label_rows $( (changed "$1"; changed "$(($1 - 1))") | sort -u) | grep -c .; }

step() {
  rows_mark
  type_command "t/a/i"
  sleep 0.3
  LINE=$(pass_line)
}

# 1: mov eax, level (line 14 stays): only registers.
step
for w in MEmory LOCals SOurce; do
  [ "$(painted "$LINE" $w)" = 0 ] || fail "step 1: $w painted rows: $LINE"
done
[ "$(painted "$LINE" Register)" -ge 1 ] || fail "step 1: Registers painted nothing: $LINE"
[ "$(painted "$LINE" BReak)" = 1 ] || fail "step 1: Break Points painted other than the break point left: $LINE"
# 2: add eax, 100 (line 14 stays).
step
for w in MEmory LOCals SOurce BReak; do
  [ "$(painted "$LINE" $w)" = 0 ] || fail "step 2: $w painted rows: $LINE"
done
want=$(expected_registers 2)
[ "$(painted "$LINE" Register)" = "$want" ] ||
  fail "step 2: Registers painted $(painted "$LINE" Register) rows, gdb's changes are on $want: $LINE"
# 3: the store into here; the execution point reaches line 15.
step
wait_row 'here +103 '
[ "$(painted "$LINE" MEmory)" = 0 ] || fail "step 3: Memory painted rows: $LINE"
[ "$(painted "$LINE" LOCals)" = 1 ] || fail "step 3: Locals painted other than the row of here: $LINE"
[ "$(painted "$LINE" SOurce)" = 2 ] || fail "step 3: Source painted other than the two execution lines: $LINE"
want=$(expected_registers 3)
[ "$(painted "$LINE" Register)" = "$want" ] ||
  fail "step 3: Registers painted $(painted "$LINE" Register) rows, gdb's changes are on $want: $LINE"

# The log grows by a line, with room below: the Log window paints that row
# and the previous last row, which was current.
rows_mark
type_command "print level"
sleep 0.3
logged=$(tail -n "+$((SEEN + 1))" "$ROWS" | grep -oE ' LOG=[0-9]+' | cut -d= -f2)
[ "$logged" = 2 ] || fail "a logged line repainted $logged rows of the Log window: $(tail -n "+$((SEEN + 1))" "$ROWS")"

# Every row shows what a whole repaint shows (the outside command repaints
# every window on the way back).
capture -e > "$WORK/stepped.screen"
type_command "system true"
wait_prompt ""
sleep 0.3
capture -e > "$WORK/repainted.screen"
diff "$WORK/stepped.screen" "$WORK/repainted.screen" > "$WORK/screens.diff" ||
  fail "rows left out of the repaint: $(cat "$WORK/screens.diff")"

$S send-keys -t t -l "quit"; $S send-keys -t t Enter
for _ in $(seq 1 100); do [ -s "$WORK/rc" ] && break; sleep 0.05; done
[ "$(cat "$WORK/rc" 2>/dev/null)" = "rc 0" ] || fail "dravik did not end well: $(cat "$WORK/rc" 2>/dev/null)"
echo ok
