# The mouse on a list window's scroll bar under a real terminal (SGR mouse
# reports), on the Memory window at a stop in a gcc -m32 program. Its bar is
# a virtual one, the thumb in the middle: a click on an arrow moves the view
# by one row, a click in the track below or above the thumb by a page, a drag
# of the thumb by the cells it moved, and the thumb is back in the middle
# after each.
# Arguments: dravik, the program, ui's test folder, the build folder.
DRAVIK=$1 PROGRAM=$2 BUILD=$4
. "$3/tmux_lib.sh"
LOG=$WORK/memory.log
. "$(dirname "$0")/tmux_data_lib.sh"
. "$(dirname "$0")/tmux_scroll_lib.sh"
# click COL ROW: a left press and release there (1-based cells).
click() {
  $S send-keys -t t -l $'\e[<0;'"$1;$2"'M'
  $S send-keys -t t -l $'\e[<0;'"$1;$2"'m'
}

start_in_memory_window

home=$(bar)
read -r col top glyphs <<< "$home"
track=${glyphs:1:${#glyphs}-2}
thumb=$(python3 -c 'import sys; print(sys.argv[1].find("\u2588"))' "$track")
[ "$thumb" -gt 0 ] && [ "$thumb" -lt $((${#track} - 1)) ] || fail "no thumb inside the track: '$glyphs'"
down_arrow=$((top + ${#glyphs} - 1))
thumb_row=$((top + 1 + thumb))
page=$(( $(screen_text | grep -cE '^ +[0-9A-F]{8}: ') - 2 ))   # a page keeps two rows

before=$(first_address)
click "$col" "$down_arrow"
expect_moved 1 "a click on the down arrow"
click "$col" "$top"
expect_moved -1 "a click on the up arrow"
click "$col" $((thumb_row + 1))
expect_moved "$page" "a click below the thumb"
click "$col" $((top + 1))
expect_moved "-$page" "a click above the thumb"
# A click on the thumb itself scrolls nothing; dragging it two cells down
# moves the view by two rows, and the thumb goes back to the middle.
click "$col" "$thumb_row"
sleep 0.3
expect_moved 0 "a click on the thumb"
$S send-keys -t t -l $'\e[<0;'"$col;$thumb_row"'M'
for d in 1 2; do sleep 0.1; $S send-keys -t t -l $'\e[<32;'"$col;$((thumb_row + d))"'M'; done
sleep 0.1
$S send-keys -t t -l $'\e[<0;'"$col;$((thumb_row + 2))"'m'
expect_moved 2 "a drag of the thumb"
# With another window current, the first click only makes Memory current
# (the press that activates a window does not reach its bar); the next one
# scrolls.
to_command
click "$col" "$down_arrow"
sleep 0.3
expect_moved 0 "the activating click"
click "$col" "$down_arrow"
expect_moved 1 "a click once Memory is current"

# ---- The binary file view knows its place: its thumb stands at the
# offset's share of the file, at the top for offset 0, and follows Page Down
# (the memory windows' middle thumb would stay where it is).
to_command
type_command "display binary /close 0,0,10000,7000"
type_command "view/binary $PROGRAM"
wait_row '^ +0: +7F 45 4C 46'
name=$(basename "$PROGRAM")
size=$(stat -c %s "$PROGRAM")
# thumb_at: the thumb's cell in the track and the track's length.
thumb_at() {
  bar "$name" | python3 -c '
import sys
g = sys.stdin.read().split()[2]
t = g[1:-1]
print(t.find("\u2588"), len(t))'
}
# expect_share: the thumb's cell is the first row's offset's share of the
# file's length, give or take a cell.
expect_share() {
  offset=$(screen_text | grep -oE '^ +[0-9]+: ' | head -1 | tr -d ' :')
  read -r at length <<< "$(thumb_at)"
  want=$(( offset * 100 / size * (length - 1) / 100 ))
  [ $((at - want)) -ge -1 ] && [ $((at - want)) -le 1 ] ||
    fail "$1: at offset $offset of $size the thumb is at $at of $length, not near $want"
}
# A click on its first data row makes the view current.
y=$(capture | grep -nE '^ +0: +7F 45' | head -1 | cut -d: -f1)
click 10 "$y"
sleep 0.3
read -r at length <<< "$(thumb_at)"
[ "$at" = 0 ] || fail "at offset 0 the thumb is at $at of $length"
[ "$length" -gt 10 ] || fail "a track of $length cells shows nothing"
for pages in 12 24; do
  for _ in $(seq 1 12); do $S send-keys -t t PageDown; done
  sleep 0.5
  expect_share "after $pages pages"
done

quit_dravik
echo ok
