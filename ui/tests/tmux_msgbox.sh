# A message box breaks its long text as dialogs do, ignores Escape and ends
# on Enter.
. "$(dirname "$0")/tmux_lib.sh"
start --scene msgbox
for _ in $(seq 1 40); do capture | grep -q 'OK' && break; sleep 0.05; done
expect_screen msgbox
$S send-keys -t t Escape
sleep 0.2
[ -z "$(events)" ] || fail "Escape ended the box: $(events)"
$S send-keys -t t Enter
wait_for 269
capture | grep -q 'OK' && { sleep 0.2; capture | grep -q 'OK' && fail "box still shown"; }
echo ok
