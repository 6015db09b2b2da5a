# A floating tool bar on a real terminal: its window of buttons opens at
# the top left beside the current window, a click on a button gives its
# command to the main window, and "Fix Toolbar" from the window's system
# menu makes the buttons menu-bar items "Go!" and "Step!", which still give
# their commands.
. "$(dirname "$0")/../../gui/tests/gui_tmux_lib.sh"
start --toolbar
wait_screen toolbar_floating
sgr() { $S send-keys -t t -H $(printf '\033[<%s' "$1" | od -An -tx1); }

sleep 0.4
sgr "35;10;4M"; sgr "0;10;4M"; sgr "0;10;4m"
wait_for "command 21"
sleep 0.4
sgr "0;4;4M"; sgr "0;4;4m"
wait_for "command 20"
# The system menu's gadget: the library's items, then the window's own.
sleep 0.4
sgr "0;4;3M"
wait_screen toolbar_system_menu
sgr "0;4;3m"
$S send-keys -t t f
wait_screen toolbar_fixed
mark
sleep 0.4
sgr "0;31;1M"; sgr "0;31;1m"
wait_for "command 21"

$S send-keys -t t M-f x
wait_for shutdown
echo ok
