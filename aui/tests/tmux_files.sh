# The file dialog on a real terminal, in a folder of a.c, b.h, c.txt and
# sub/inner.c: it lists the files of the first filter, a typed pattern
# refills the list and the dialog stays open, a typed directory is entered,
# Save As asks before replacing a file (No keeps the dialog open, Yes
# chooses it), and the program's current directory never changes.
. "$(dirname "$0")/../../gui/tests/gui_tmux_lib.sh"
F=$WORK/files
mkdir -p "$F/sub"
touch "$F/a.c" "$F/b.h" "$F/c.txt" "$F/sub/inner.c"
$S new-session -d -s t -x 80 -y 25 -c "$F" "$DEMO --events $WORK/ev.log" || fail "tmux"
wait_for ready
pid=$(pgrep -f "^$DEMO --events $WORK/ev.log")
[ -n "$pid" ] || fail "no demo process"
cwd() { readlink "/proc/$pid/cwd"; }
[ "$(cwd)" = "$F" ] || fail "demo started elsewhere"

# shows TEXT: until the pane shows the text (at most 5 s).
shows() {
  for _ in $(seq 1 100); do capture | grep -qF -- "$1" && return 0; sleep 0.05; done
  capture; fail "screen never showed '$1'"
}
# The names in the file list: the first word after the list's left edge.
files() { capture | sed -n '9,15p' | sed 's/^[^│]*│\([^ ]*\).*/\1/' | grep -v '^$' | tr '\n' ' '; }

$S send-keys -t t M-f o
shows "List Files of Type:"
[ "$(files)" = "a.c b.h " ] || fail "first filter lists: $(files)"
$S send-keys -t t '*.txt' Enter
shows "c.txt"
[ "$(files)" = "c.txt " ] || fail "pattern lists: $(files)"
$S send-keys -t t sub Enter
shows "$F/sub"
$S send-keys -t t '*.c' Enter
shows "inner.c"
[ "$(cwd)" = "$F" ] || fail "browsing changed the directory to $(cwd)"
mark
$S send-keys -t t Escape
wait_for "cwd $F"
[ "$(events)" = "no file  cwd $F" ] || fail "cancel: $(events)"

# Save As over a.c: No stays in the dialog, Yes chooses the file.
$S send-keys -t t M-f a
shows "List Files of Type:"
$S send-keys -t t a . c Enter
shows "Replace existing file?"
$S send-keys -t t Enter
for _ in $(seq 1 100); do capture | grep -q "Replace existing" || break; sleep 0.05; done
shows "List Files of Type:"
mark
$S send-keys -t t Enter
shows "Replace existing file?"
$S send-keys -t t Tab Enter
wait_for "cwd $F"
[ "$(events)" = "chose $F/a.c cwd $F" ] || fail "replace: $(events)"
[ "$(cwd)" = "$F" ] || fail "the directory changed to $(cwd)"
echo ok
