# Overlapping windows: the text equals the golden screen and every cell shows
# the colours of its attribute on a real terminal.
. "$(dirname "$0")/tmux_lib.sh"
start --scene overlap --attrs "$WORK/attrs.txt"
expect_screen overlap
capture -e > "$WORK/colours.txt"
python3 "$(dirname "$0")/pane_colours.py" "$WORK/colours.txt" "$WORK/attrs.txt" || fail "colours"
echo ok
# A smaller window, then the old size again: the whole screen comes back.
$S resize-window -t t -x 60 -y 20
for _ in $(seq 1 40); do [ "$(capture | wc -l)" = 20 ] && break; sleep 0.05; done
sleep 0.2
capture | grep -q 'Registers' || fail "not redrawn after shrinking"
$S resize-window -t t -x 80 -y 25
sleep 0.3
expect_screen overlap
echo ok
