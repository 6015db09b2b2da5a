# Keys sent by tmux arrive as the ui's event codes.
. "$(dirname "$0")/tmux_lib.sh"
start
$S send-keys -t t BTab S-Home F1 C-Left M-x IC
wait_for 535
# Escape alone, after a pause, so it is not taken as the start of a sequence.
$S send-keys -t t Escape
wait_for 283
got=$(events)
[ "$got" = "271 448 315 371 301 338 535 283" ] || fail "keys gave '$got'"
# Typed text, Alt+digit and Alt+Space keep codes of their own.
$S send-keys -t t a B '!' M-1 M-= M-Space Enter BSpace C-a
wait_for 1
got=$(events)
[ "$got" = "271 448 315 371 301 338 535 283 97 66 33 376 387 310 269 264 1" ] || fail "keys gave '$got'"
echo ok
