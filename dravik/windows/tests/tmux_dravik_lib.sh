# Shared by dravik's terminal tests (after ui's tmux_lib.sh): waits on the
# screen's rows and typing commands into the command window. screen_text
# is the screen's rows without frame characters; a caller that keeps some
# of them defines its own before sourcing this file.
declare -F screen_text > /dev/null || screen_text() { capture | sed 's/[█▌▐│─┌┐└┘═║╔╗╚╝┤├▲▼░◄►■]/ /g; s/ *$//'; }
# has_row PATTERN: a row of the screen matches.
has_row() { screen_text | grep -qE -- "$1"; }
no_row() { ! has_row "$1"; }
# wait_row PATTERN: until a row of the screen matches (at most 10 s).
wait_row() { poll 200 has_row "$1" || { screen_text; fail "timed out waiting for a row like '$1'"; }; }
# wait_gone PATTERN: until no row of the screen matches (at most 10 s).
wait_gone() { poll 200 no_row "$1" || { screen_text; fail "timed out waiting for '$1' to go"; }; }
# The prompt row, once the debugger is back on its screen after a command
# (the command window's side frames do not count, for callers whose
# screen_text keeps them).
prompt_shown() {
  [ "$(state '#{alternate_on}')" = 1 ] && screen_text | sed 's/[│║]/ /g; s/ *$//' | grep -qxE -- " *> ?$1"
}
wait_prompt() { poll 200 prompt_shown "$1" || { screen_text; fail "timed out waiting for the prompt '> $1'"; }; }
# type_command TEXT: typed, seen on the prompt row, then run.
type_command() {
  $S send-keys -t t -l "$1"
  wait_prompt "$(printf '%s' "$1" | sed 's/[][\\.*^$(){}+?|]/\\&/g')"
  $S send-keys -t t Enter
  wait_prompt ""
}

# menu_open MENU_KEY MENU_ROW ITEM_KEY OPENED_ROW: a menu opened by its
# Alt key, then an item by its letter, until what it opens shows.
menu_open() {
  $S send-keys -t t "$1"
  wait_row "$2"
  $S send-keys -t t "$3"
  wait_row "$4"
}
# escape_to_prompt PATTERN: Escape closes what shows the rows matching
# PATTERN, until the command window's empty prompt is back.
escape_to_prompt() {
  $S send-keys -t t Escape
  wait_gone "$1"
  wait_prompt ""
}
# rows_of TITLE: the rows of the window with that title, as
# window_rows.py reads them off the screen.
DRAVIK_TESTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rows_of() { capture | python3 "$DRAVIK_TESTS/window_rows.py" rows "$1"; }
# wait_window TITLE PATTERN: until a row of that window matches (at most 10 s).
window_has() { rows_of "$1" | grep -qE -- "$2"; }
wait_window() { poll 200 window_has "$1" "$2" || { capture; fail "timed out waiting in $1 for '$2'"; }; }
# menu_window KEY ITEM TITLE: the main menu's item opens (or finds) the window.
menu_window() {
  $S send-keys -t t "M-$1"
  sleep 0.2
  $S send-keys -t t "$2"
  wait_row "■ +$3( |$)"
}
# to_command: the command window gets the keys again (File/Command).
to_command() {
  $S send-keys -t t M-f
  wait_row '^ +Command\.\.\.( |$)'
  $S send-keys -t t c
  wait_prompt ""
}
# command_dialog: File/Command from a window that is not the command
# window opens the command dialog.
command_dialog() {
  $S send-keys -t t M-f
  wait_row '^ +Command\.\.\.( |$)'
  $S send-keys -t t c
  wait_row ' Enter a Command'
}
# wait_title TITLE: until a window's frame shows the title, current or not.
titled_window() { capture | grep -qE -- "(┤ $1 ├|│■│ +$1 +│▼│)"; }
wait_title() { poll 200 titled_window "$1" || { capture; fail "timed out waiting for a window titled '$1'"; }; }
# quit_to_shell: quit typed into the command window, until the terminal
# has left dravik's screen.
left_screen() { [ "$(state '#{alternate_on}')" = 0 ]; }
quit_to_shell() {
  $S send-keys -t t -l "quit"
  $S send-keys -t t Enter
  poll 100 left_screen || fail "dravik did not end"
}
