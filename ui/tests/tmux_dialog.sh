# A dialog: typing replaces the edit field's text, Tab moves to the check
# box, Space ticks it, Enter ends with the default button; the text stays.
. "$(dirname "$0")/tmux_lib.sh"
start --scene dialog
for _ in $(seq 1 40); do capture | grep -q 'Cancel' && break; sleep 0.05; done
expect_screen dialog
$S send-keys -t t x y z Tab Space
wait_for 578
$S send-keys -t t Enter
wait_for xyz
got=$(events)
[ "$got" = "578 269 xyz" ] || fail "dialog gave '$got'"
echo ok
