# SGR mouse reports arrive as mouse events at their cell.
. "$(dirname "$0")/tmux_lib.sh"
start
# Motion to column 11, row 6 (1-based), then a press and release there.
$S send-keys -t t -H 1b 5b 3c 33 35 3b 31 31 3b 36 4d
$S send-keys -t t -H 1b 5b 3c 30 3b 31 31 3b 36 4d 1b 5b 3c 30 3b 31 31 3b 36 6d
wait_for "518 5 10"
got=$(events)
[ "$got" = "570 5 10 516 5 10 518 5 10" ] || fail "mouse gave '$got'"
# A drag elsewhere: press at column 21, motion with the button held two
# cells on, release there.
$S send-keys -t t -H 1b 5b 3c 30 3b 32 31 3b 36 4d 1b 5b 3c 33 32 3b 32 33 3b 36 4d 1b 5b 3c 30 3b 32 33 3b 36 6d
wait_for "518 5 22"
got=$(events)
[ "$got" = "570 5 10 516 5 10 518 5 10 570 5 20 516 5 20 517 5 22 518 5 22" ] || fail "drag gave '$got'"
echo ok
