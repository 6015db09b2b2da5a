# Alt+F drops the File popup under its title; Down Down Enter chooses the
# third item (id 1136).
. "$(dirname "$0")/tmux_lib.sh"
start --scene menu
$S send-keys -t t M-f
wait_for 573
for _ in $(seq 1 40); do capture | grep -q 'Save As' && break; sleep 0.05; done
expect_screen menu_file
$S send-keys -t t Down Down Enter
wait_for 1136
got=$(events)
[ "$got" = "572 573 1136" ] || fail "menu gave '$got'"
# The popup is gone and the bar inactive again.
for _ in $(seq 1 40); do capture | grep -q 'Save As' || break; sleep 0.05; done
capture | grep -q 'Save As' && fail "popup still shown"
# Right from File moves to Edit; Escape closes its popup, Escape again the bar.
$S send-keys -t t M-f Right
for _ in $(seq 1 40); do capture | grep -q 'Paste' && break; sleep 0.05; done
capture | grep -q 'Paste' || fail "Right did not open the Edit popup"
# Escape closes the popup, a second Escape the bar: nothing reaches the program.
mark
$S send-keys -t t Escape
sleep 0.1
$S send-keys -t t Escape
sleep 0.2
[ -z "$(events)" ] || fail "Escape passed the bar: $(events)"
# Move onto "File" (row 1, column 4), press and release: the popup opens.
$S send-keys -t t -H 1b 5b 3c 33 35 3b 34 3b 31 4d
wait_for "570 0 3"
$S send-keys -t t -H 1b 5b 3c 30 3b 34 3b 31 4d 1b 5b 3c 30 3b 34 3b 31 6d
for _ in $(seq 1 40); do capture | grep -q 'Save As' && break; sleep 0.05; done
capture | grep -q 'Save As' || fail "a click on File did not open its popup"
# Onto "Open..." (row 4), press and release: it is chosen.
$S send-keys -t t -H 1b 5b 3c 33 35 3b 34 3b 34 4d 1b 5b 3c 30 3b 34 3b 34 4d 1b 5b 3c 30 3b 34 3b 34 6d
wait_for 1135
got=$(events)
[ "$got" = "570 0 3 572 573 1135" ] || fail "menu by mouse gave '$got'"
echo ok
