# Gui windows on a real terminal: a main window with a menu bar from its MENU
# resource and three child windows with titles and gadgets, painted with
# text, bars and a line. The text equals the golden screen and every cell
# shows its attribute's colours; menu items deliver the application's ids;
# a smaller and a larger terminal relay the windows out; Exit closes every window
# and ends the program; SIGTERM gives the terminal back.
. "$(dirname "$0")/gui_tmux_lib.sh"
start --scene windows --attrs "$WORK/attrs.txt"
[ "$(sed -n '1,/^ready$/p' "$WORK/ev.log" | tr '\n' ' ')" = \
  "main created main current profile created profile current registers created registers current source created source current ready " ] ||
  fail "creation events"
wait_screen windows
capture -e > "$WORK/colours.txt"
python3 "$UI_TESTS/pane_colours.py" "$WORK/colours.txt" "$WORK/attrs.txt" || fail "colours"

$S send-keys -t t M-f
wait_screen windows_file_menu
$S send-keys -t t Enter
wait_for "menu 101"
wait_screen windows

# The system menu's Move: the arrows drag an outline; Escape leaves the
# window where it was, Enter moves it there.
mark
$S send-keys -t t M-Space
wait_screen windows_system_menu
$S send-keys -t t Enter Right Right Down
wait_screen windows_moving
$S send-keys -t t Escape
wait_screen windows
$S send-keys -t t M-Space
wait_screen windows_system_menu
$S send-keys -t t Enter Right Right Down Enter
wait_for "source moved"
wait_screen windows_moved
[ "$(events)" = "source moved" ] || fail "move events: $(events)"

# A smaller terminal: the main window fills it and the children that no
# longer fit move inside; a larger one: the main window grows, the children
# stay where they are; then back to the first size.
$S resize-window -t t -x 60 -y 20
wait_screen windows_small
$S resize-window -t t -x 90 -y 30
wait_screen windows_large
$S resize-window -t t -x 80 -y 25
wait_screen windows_regrown

# Exit destroys every window, each told so; the loop ends and the program
# shuts down.
mark
$S send-keys -t t M-f Down Down Enter
wait_for shutdown
[ "$(events)" = \
  "menu 103 source destroyed registers current registers destroyed profile current profile destroyed main current main destroyed shutdown" ] ||
  fail "exit events: $(events)"

# SIGTERM to the demo started from a shell: the terminal is as it was.
$S kill-session -t t 2>/dev/null
rm -f "$WORK/ev.log"
$S new-session -d -s t -x 80 -y 25 "bash --norc --noprofile" || fail "tmux"
$S send-keys -t t "$DEMO --scene windows --events $WORK/ev.log" Enter
wait_for ready
[ "$(state '#{alternate_on} #{mouse_any_flag} #{cursor_flag}')" = "1 1 0" ] || fail "demo screen not up"
demo=$(pgrep -P "$(state '#{pane_pid}')")
[ -n "$demo" ] || fail "no demo process"
kill -TERM "$demo"
for _ in $(seq 1 60); do [ "$(state '#{alternate_on}')" = 0 ] && break; sleep 0.05; done
got=$(state '#{alternate_on} #{mouse_any_flag} #{cursor_flag}')
[ "$got" = "0 0 1" ] || fail "after TERM: alternate, mouse, cursor = $got"
echo ok
