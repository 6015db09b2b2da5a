# Dialogs on a real terminal: the DIALOG resource with every kind of
# control and the same controls from an array run, take keys (a check box,
# a radio button's hot key, typing into the edit field, the default button,
# Escape) and hand back what they hold; a message box answers the button
# chosen. Screens equal the golden captures.
. "$(dirname "$0")/gui_tmux_lib.sh"
start --scene dialogs
wait_for "resource open"
wait_screen dialog_resource
mark
$S send-keys -t t Space b Tab Tab Tab x y z Enter
wait_for "array open"
[ "$(events)" = "resource click 6 resource click 4 resource left 7 resource click 1 resource ok edit=xyz check=1 radio=4 list=two drop=red combo=x lines=1 array open" ] ||
  fail "resource dialog: $(events)"
# The password field shows asterisks.
wait_screen dialog_array
mark
$S send-keys -t t Escape
wait_for "array escape"
wait_screen dialog_message
$S send-keys -t t Tab Enter
wait_for "answer 6"
wait_for shutdown
echo ok
