# Shared by the scroll-bar tests (after tmux_data_lib.sh): the Memory
# window's bar as the screen shows it and the view's moves.
# The bar of the window whose title row is the first screen row holding the
# text (default "Memory ("): its column (1-based), first row (the up arrow)
# and its glyphs top to bottom.
bar() {
  capture | python3 -c '
import sys
rows = sys.stdin.read().split("\n")
top = next(i for i, r in enumerate(rows) if sys.argv[1] in r) + 1
col = rows[top].rindex("\u25b2")
glyphs = ""
for r in rows[top:]:
    glyphs += r[col] if col < len(r) else " "
    if glyphs[-1] == "\u25bc": break
print(col + 1, top + 1, glyphs)' "${1:-Memory (}"
}
# The address of the Memory window's first data row.
first_address() { screen_text | grep -oE '^ +[0-9A-F]{8}:' | head -1 | tr -d ' :'; }
# expect_moved ROWS WHAT: the first address moved on by ROWS rows of 16
# bytes from $before, and the bar is back as it was at the start ($home):
# the thumb in the middle.
expect_moved() {
  want=$(printf '%08X' $(( (16#$before + $1 * 16) & 0xFFFFFFFF )))
  for _ in $(seq 1 100); do [ "$(first_address)" = "$want" ] && break; sleep 0.05; done
  [ "$(first_address)" = "$want" ] || { screen_text; fail "$2: first row $(first_address), not $want"; }
  for _ in $(seq 1 40); do [ "$(bar)" = "$home" ] && break; sleep 0.05; done
  [ "$(bar)" = "$home" ] || fail "$2: the bar is '$(bar)', not '$home'"
  before=$want
}
# start_in_memory_window: dravik on the program, stopped three calls deep,
# with a Memory window over the top half of the screen showing the stack.
start_in_memory_window() {
  cd "$WORK" || fail "no work folder"
  $S new-session -d -s t -x 100 -y 40 "bash --norc --noprofile" || fail "tmux"
  $S send-keys -t t "cd $WORK; env -i PATH=/usr/bin:/bin HOME=/ TERM=\$TERM LANG=C.UTF-8 KELMOR=$BUILD $DRAVIK -noinvoke $PROGRAM; echo rc \$? > $WORK/rc" Enter
  wait_prompt ""
  type_command "break recurse@14 {} {level == 3}"
  type_command "go"
  type_command "display memory /close 0,0,10000,5000"
  type_command "examine/byte esp"
  wait_row 'Memory \('
  wait_row '^ +[0-9A-F]{8}: [0-9A-F]{2} '
}
