# The Memory window's scroll bar under a real terminal, at a stop in a gcc
# -m32 program: the window cannot count its rows (the address space is its
# extent), so its bar is a virtual one, twice the page with the thumb in the
# middle, put back there after every move. Page Down and Page Up move the
# view by a page, the thumb stays in the middle; a move to the end of the
# address space (Ctrl+End) is refused and leaves the view.
# Arguments: dravik, the program, ui's test folder, the build folder.
DRAVIK=$1 PROGRAM=$2 BUILD=$4
. "$3/tmux_lib.sh"
LOG=$WORK/memory.log
. "$(dirname "$0")/tmux_data_lib.sh"
. "$(dirname "$0")/tmux_scroll_lib.sh"

start_in_memory_window

# The bar: the up arrow, a track of shade with the thumb in its middle, the
# down arrow.
home=$(bar)
read -r col top glyphs <<< "$home"
track=${glyphs:1:${#glyphs}-2}
[ "${glyphs:0:1}" = "▲" ] && [ "${glyphs: -1}" = "▼" ] || fail "no arrows at the ends: '$glyphs'"
thumb=$(python3 -c 'import sys; t = sys.argv[1]; print(t.index("\u2588") if t.count("\u2588") == 1 and set(t) <= {"\u2588", "\u2591"} else -1)' "$track")
[ "$thumb" -ge 0 ] || fail "the track is not shade with one thumb: '$track'"
middle=$(( (${#track} - 1) / 2 ))
[ $((thumb - middle)) -ge -1 ] && [ $((thumb - middle)) -le 1 ] ||
  fail "the thumb is at $thumb of ${#track}, not in the middle"
page=$(( $(screen_text | grep -cE '^ +[0-9A-F]{8}: ') ))
[ "$page" -gt 8 ] || fail "only $page rows shown"
page=$((page - 2))   # a page keeps two rows of the last one

before=$(first_address)
$S send-keys -t t PageDown
expect_moved "$page" "Page Down"
$S send-keys -t t PageDown
expect_moved "$page" "a second Page Down"
$S send-keys -t t PageUp
expect_moved "-$page" "Page Up"
$S send-keys -t t C-End
sleep 0.5
expect_moved 0 "Ctrl+End"

quit_dravik
echo ok
