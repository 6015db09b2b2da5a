# The engine's errors and notices in message boxes under a real terminal: a
# typed command's error stands in a box titled ERROR over the windows, Enter
# closes it and the command window has the keys again; a notice raised
# inside an open dialog stands over that dialog, whole, and closing it leaves
# the dialog open.
# Arguments: dravik, the sample program, ui's test folder.
DRAVIK=$1 SAMPLE=$2
. "$3/tmux_lib.sh"

# The rows without the windows' side frames (a box's own frame, ▐ ▌, stays).
screen_text() { capture | sed 's/[│║]/ /g; s/ *$//'; }
. "$(dirname "$0")/tmux_dravik_lib.sh"

# box_with CAPTION TEXT: a box whose title row above its frame holds the
# caption (not looked for when none is given), its text on a row of its own
# inside the frame, and its OK button below.
box_with() {
  wait_row "▐ +$2 +▌"
  screen_text > "$WORK/box.txt"
  text_row=$(grep -nE "▐ +$2 +▌" "$WORK/box.txt" | head -1 | cut -d: -f1)
  [ -z "$1" ] || head -n "$((text_row - 1))" "$WORK/box.txt" | grep -vE '▐' | tail -n 1 | grep -qE -- "^ +$1 +░?$" ||
    { cat "$WORK/box.txt"; fail "the box with '$2' is not titled '$1'"; }
  tail -n "+$text_row" "$WORK/box.txt" | head -n 4 | grep -qE '▐ +OK +▄? +▌' ||
    { cat "$WORK/box.txt"; fail "the box with '$2' has no OK button"; }
}

cd "$WORK" || fail "no work folder"
$S new-session -d -s t -x 80 -y 25 "bash --norc --noprofile" || fail "tmux"
$S send-keys -t t "cd $WORK; clear; $DRAVIK -noinvoke $SAMPLE" Enter
wait_prompt ""

# A typed command's error: the box, answered with Enter; the next typed
# command runs (its output reaches the log).
$S send-keys -t t -l "display nowhere"
$S send-keys -t t Enter
box_with 'ERROR' "Missing or invalid window name\\."
# The box holds the keys: text typed now does not reach the command window.
$S send-keys -t t -l "xyz"
sleep 0.2
screen_text | grep -q '> xyz' && { screen_text; fail "keys passed the error box to the command window"; }
$S send-keys -t t Enter
wait_gone 'Missing or invalid window name'
type_command "log after.log"
type_command "print {after the box %d} 6*7"
type_command "log"
grep -qx 'after the box 42' after.log || fail "the command after the box did not run: $(cat after.log)"

# A notice inside the break point dialog: the Symbol button with the focus
# on a check box has no text to complete. The box stands over the dialog
# (its text whole on the screen), Enter closes it, the dialog stays.
$S send-keys -t t M-b
wait_row 'Break +Code'
$S send-keys -t t n
wait_row 'Countdown'
$S send-keys -t t M-n
$S send-keys -t t M-s
box_with '' 'No text to complete'
$S send-keys -t t Enter
wait_gone 'No text to complete'
screen_text | grep -q 'Countdown' || { screen_text; fail "closing the notice closed the dialog"; }
escape_to_prompt 'Countdown'
$S send-keys -t t -l "quit"
$S send-keys -t t Enter
for _ in $(seq 1 100); do [ "$(state '#{alternate_on}')" = 0 ] && break; sleep 0.05; done
[ "$(state '#{alternate_on}')" = 0 ] || fail "dravik did not end"
echo ok
