# An icon in a real terminal: a mouse drag moves it, a click that does not
# move opens its system menu, whose Move steps it with the arrow keys;
# Escape there leaves it where it was and Enter puts it at the outline.
. "$(dirname "$0")/gui_tmux_lib.sh"
sgr() { $S send-keys -t t -H $(printf '\033[<%s' "$1" | od -An -tx1); }
click() { sleep 0.4; sgr "0;$1;$2M"; sgr "0;$1;$2m"; }
drag() { sleep 0.4; sgr "35;$1;$2M"; sgr "0;$1;$2M"; sgr "32;$3;$4M"; sgr "0;$3;$4m"; }
# icon_at ROW COL: the icon's box starts at that cell (1-based).
icon_at() { capture | sed -n "$1p" | grep -q "^.\{$(($2 - 1))\}[┌╔]" ; }

start --scene windows
wait_screen windows
# Source's minimise gadget: an icon in the lowest slot.
mark
click 42 4
wait_for "source minimised"
for _ in $(seq 1 100); do icon_at 21 3 && break; sleep 0.05; done
icon_at 21 3 || fail "no icon in the lowest slot: $(capture | sed -n 21p)"

# Dragged by its middle ten columns right and three rows up, the icon
# follows; nothing else happens to the window.
mark
drag 5 22 15 19
wait_for "source moved"
for _ in $(seq 1 100); do icon_at 18 13 && break; sleep 0.05; done
icon_at 18 13 || fail "icon not dragged: $(capture | sed -n 18p)"
icon_at 21 3 && fail "icon left in its slot"
[ "$(events)" = "source moved" ] || fail "drag events: $(events)"

# A click opens the system menu; Move with Left Left Up, then Escape.
mark
click 15 19
sleep 0.3
$S send-keys -t t Enter Left Left Up
sleep 0.3
$S send-keys -t t Escape
sleep 0.3
icon_at 18 13 || fail "Escape moved the icon: $(capture | sed -n 17,19p)"
[ -z "$(events)" ] || fail "events after Escape: $(events)"

# Again with Right Down and Enter: the icon moves one cell each way.
click 15 19
sleep 0.3
$S send-keys -t t Enter Right Down Enter
wait_for "source moved"
for _ in $(seq 1 100); do icon_at 19 14 && break; sleep 0.05; done
icon_at 19 14 || fail "icon not moved by the keys: $(capture | sed -n 19p)"

# Restore from the moved icon's menu puts the window back where it was.
mark
click 16 20
sleep 0.3
$S send-keys -t t Up Enter
wait_for "source resized"
wait_screen windows
echo ok
