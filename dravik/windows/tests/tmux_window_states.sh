# Window states that follow changes made without running, under a real
# terminal on the sample program:
#   the Break Points window's execution glyph moves when Skip puts the
#   execution point on another break point without running;
#   the "Enter a Command" dialog lists every command typed in it, oldest
#   first, each time it opens again;
#   the Modules window's glyph turns back from "[S]" to "[s]" when the
#   module's Source window closes (and the Source window's bar arrows
#   scroll it by a line under the mouse).
# Arguments: dravik, the sample program, ui's test folder.
DRAVIK=$1 SAMPLE=$2
. "$3/tmux_lib.sh"
screen_text() { capture | sed 's/[│║]/ /g; s/ *$//'; }
. "$(dirname "$0")/tmux_dravik_lib.sh"

cd "$WORK" || fail "no work folder"
$S new-session -d -s t -x 120 -y 40 "bash --norc --noprofile" || fail "tmux"
$S send-keys -t t "cd $WORK; DRAVIK_REPAINT_TRACE=$WORK/trace $DRAVIK -noinvoke $SAMPLE; echo rc \$? > $WORK/rc" Enter
wait_prompt ""
type_command "break sum_of_squares"
type_command "break square"
type_command "go"
menu_open M-b ' View All' v 'Break Points'
wait_row '^ +=!> +sum_of_squares'
wait_row '^ +\[!\] +square'
to_command
type_command "skip square"
wait_row '^ +=!> +square'
wait_row '^ +\[!\] +sum_of_squares'
# The update pass of the skip (execution point and registers, no run)
# refreshes the window itself, not only a repaint that happens to follow.
pass=$(tail -n 1 "$WORK/trace")
[ $(( $(echo "$pass" | cut -d' ' -f1) & 0x202 )) = 2 ] || fail "the last pass is not the skip's: $pass"
echo "$pass" | grep -qw BReak || fail "the skip's pass left out Break Points: $pass"

# ---- The module glyph: "[S]" while a Source window shows the module, "[s]"
# again once that window is closed.
menu_window c s 'Source: sample\.c'
# (A window that counts its rows takes the mouse on its bar too: a click on
# the down arrow scrolls the source by a line, one on the up arrow back.)
read -r col top down <<< "$(capture | python3 -c '
import sys
rows = sys.stdin.read().split("\n")
top = next(i for i, r in enumerate(rows) if "Source: sample.c" in r) + 1
col = rows[top].index("\u25b2")
down = next(i for i in range(top, len(rows)) if len(rows[i]) > col and rows[i][col] == "\u25bc")
print(col + 1, top + 1, down + 1)')"
source_row() { capture | sed -n "$(( top + $1 ))p" | sed 's/[▲▼░█│].*//'; }
arrow_click() {
  $S send-keys -t t -l $'\e[<0;'"$col;$1"'M'; $S send-keys -t t -l $'\e[<0;'"$col;$1"'m'; sleep 0.3
}
sleep 0.3
first=$(source_row 0) second=$(source_row 1)
arrow_click "$down"
[ "$(source_row 0)" = "$second" ] || fail "the down arrow did not scroll the source by a line: '$(source_row 0)'"
arrow_click "$top"
[ "$(source_row 0)" = "$first" ] || fail "the up arrow did not scroll back: '$(source_row 0)'"
menu_window c m Modules
wait_row '^ +\[S\]sample( |$)'
menu_open M-c ' Source' s 'Source: sample\.c'
$S send-keys -t t M-Space
wait_row '^ +Close( |$)'
$S send-keys -t t c
wait_gone 'Source: sample\.c'
menu_window c m Modules
wait_row '^ +\[s\]sample( |$)'

# ---- The command dialog's history: without the command window, File/Command
# asks in the dialog; each time it opens again its list holds every command
# run from it, oldest first.
to_command
$S send-keys -t t M-Space
wait_row '^ +Close( |$)'
$S send-keys -t t c
wait_gone '^ +> ?$'
for n in 1 2 3; do
  command_dialog
  $S send-keys -t t -l "print $n * 11"
  $S send-keys -t t Enter
  wait_gone ' Enter a Command'
done
command_dialog
listed=$(screen_text | grep -oE 'print [0-9] \* 11' | tr '\n' ' ')
[ "$listed" = "print 1 * 11 print 2 * 11 print 3 * 11 " ] || { screen_text; fail "the history lists '$listed'"; }
# A command typed again goes to the end of the list.
$S send-keys -t t -l "print 1 * 11"
$S send-keys -t t Enter
wait_gone ' Enter a Command'
command_dialog
listed=$(screen_text | grep -oE 'print [0-9] \* 11' | tr '\n' ' ')
[ "$listed" = "print 1 * 11 print 2 * 11 print 3 * 11 print 1 * 11 " ] || { screen_text; fail "the history then lists '$listed'"; }
$S send-keys -t t -l "quit"
$S send-keys -t t Enter
for _ in $(seq 1 100); do [ -s "$WORK/rc" ] && break; sleep 0.05; done
[ "$(cat "$WORK/rc" 2>/dev/null)" = "rc 0" ] || fail "dravik did not end well: $(cat "$WORK/rc" 2>/dev/null)"
echo ok
