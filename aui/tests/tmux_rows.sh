# A list window of 100,000 rows on a real terminal: it scrolls to its end
# and back, searches forward and backward (wrapping at the ends), and
# type-ahead finds the row whose name begins with the typed letters. Each
# step's screen equals its golden capture; the demo logs where the current
# piece went and what the status line says.
. "$(dirname "$0")/../../gui/tests/gui_tmux_lib.sh"
start
wait_screen rows_top

$S send-keys -t t C-End
wait_screen rows_bottom
$S send-keys -t t PageUp
wait_screen rows_page_up
$S send-keys -t t C-Home
wait_screen rows_top
# Down past the last row in view scrolls a row at a time.
$S send-keys -t t $(printf 'Down %.0s' $(seq 1 20))
wait_screen rows_down
$S send-keys -t t C-Home
wait_screen rows_top

# Search > Find asks for the text in the search dialog.
mark
$S send-keys -t t M-s f
wait_screen rows_search_dialog
$S send-keys -t t 5 0 0 0 0 Enter
wait_for "find 1 50000"
wait_for "found row 50000 piece 0 column 1 top 49993 status \"\""
wait_screen rows_found
# The match is selected (cyan) inside the current piece.
n=$(capture | grep -n 050000 | cut -d: -f1)
capture -e | sed -n "${n}p" | grep -q $'0\e\[46m50000' || fail "the match is not shown selected"
# Previous: the only match is where the search starts, so it wraps round.
$S send-keys -t t M-s p
wait_for "found row 50000 piece 0 column 1 top 49993 status \"Search Wrapped\""

mark
$S send-keys -t t M-s f h o t e l - 5 Enter
wait_for "found row 50057 piece 1 column 0 top 50050 status \"\""
wait_screen rows_found_name
$S send-keys -t t M-s p
wait_for "found row 45997 piece 1 column 0 top 45990 status \"\""
# The dialog keeps a history: Up in the text field takes the older entry.
mark
$S send-keys -t t M-s f
wait_screen rows_search_history
$S send-keys -t t Up Enter
wait_for "found row 50000 piece 0 column 1 top 49993 status \"\""
# Go to asks for a row in the one-line prompt.
$S send-keys -t t M-s g
wait_screen rows_prompt
$S send-keys -t t 1 2 3 4 5 Enter
wait_for "went to row 12345 piece 0 column 0 top 12338 status \"\""

# Type-ahead from the top: "z" finds the one zulu row far below; "d", "e"
# find delta; a letter that matches nothing rings the bell.
mark
$S send-keys -t t C-Home z
wait_screen rows_zulu
$S send-keys -t t C-Home d e l
wait_screen rows_delta
$S send-keys -t t q
wait_for bell

# The mouse: a click makes the piece under it current (Enter modifies it),
# a double click modifies the piece at once.
sgr() { $S send-keys -t t -H $(printf '\033[<%s' "$1" | od -An -tx1); }
$S send-keys -t t C-Home
wait_screen rows_top
mark
sleep 0.4
sgr "35;18;10M"; sgr "0;18;10M"; sgr "0;18;10m"
$S send-keys -t t Enter
wait_for "modify row 5 piece 0 column 4 top 0 status \"\""
sleep 0.4
sgr "35;25;12M"; sgr "0;25;12M"; sgr "0;25;12m"; sgr "0;25;12M"; sgr "0;25;12m"
wait_for "modify row 7 piece 1 column 3 top 0 status \"\""

# The Window menu shows the current window's popup; the right button opens
# it at the mouse, for the current piece.
mark
$S send-keys -t t M-w
wait_screen rows_window_menu
$S send-keys -t t m
wait_for "popup 8 row -32000 piece 255 selected \"\""
sleep 0.4
sgr "35;25;12M"; sgr "2;25;12M"; sgr "2;25;12m"
wait_screen rows_popup
$S send-keys -t t c
wait_for "popup 9 row 7 piece 1 selected \"\""

mark
$S send-keys -t t M-f x
wait_for shutdown
echo ok
