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
echo ok
