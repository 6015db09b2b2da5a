# The list windows of dravik under a real terminal: the Break Points window
# cycles a break point through active, inactive and removed, as the Break
# command's listing shows; the Threads window lists the tasks /proc shows
# for a four-thread program; a key bound in the Accelerator window survives
# saving the configuration and starting again with it; the Search Results
# window finds in every module of a 40-file program the line grep finds;
# the Images window lists the files /proc maps as code; the Replay window
# lists what SHow Event records; the default set-up file
# opens its windows and binds its keys.
# Arguments: dravik, the sample program, the thread program, the 40-file
# program, its source folder, ui's test folder.
DRAVIK=$1 SAMPLE=$2 THREADS=$3 SEARCH=$4 SEARCH_SRC=$5
. "$6/tmux_lib.sh"

. "$(dirname "$0")/tmux_dravik_lib.sh"

start() {
  $S send-keys -t t "clear; $DRAVIK $*" Enter
  wait_prompt ""
  pid=$(pgrep -P "$(state '#{pane_pid}')" -x dravik)
}
quit() {
  to_command
  $S send-keys -t t -l "quit"
  $S send-keys -t t Enter
  for _ in $(seq 1 100); do [ "$(state '#{alternate_on}')" = 0 ] && return 0; sleep 0.05; done
  fail "dravik did not end"
}

cd "$WORK" || fail "no work folder"
$S new-session -d -s t -x 120 -y 40 "bash --norc --noprofile" || fail "tmux"
$S send-keys -t t "cd $WORK" Enter

# The Break command's listing, as the command line gives it: the command
# words of each break point.
listing() {
  to_command
  type_command "log listing.log"
  type_command "break"
  type_command "log"
  grep '^break/' "$WORK/listing.log" | sed 's/ .*//' | tr '\n' ' '
}
focus_break() { $S send-keys -t t M-b; wait_row ' View All'; $S send-keys -t t v; wait_title "Break Points"; }
# expect_listing WORDS WHEN
expect_listing() { got=$(listing); [ "$got" = "$1" ] || fail "the listing $2: '$got'"; }

# Break Points: the break point on square is the window's row; the popup's
# Disable (Enter on the row, then its hot key), Enable (Ctrl+E, the hot key
# from the window) and Delete (Ctrl+D) change it as the listing shows.
start -noinvoke "$SAMPLE"
type_command "break sum_of_squares"
type_command "break square"
focus_break
wait_row ' square: +int square\(int n\) \{'
expect_listing "break/set break/set " "with both active"
focus_break
$S send-keys -t t Down Down Enter
wait_row ' D?isable( |$)'
$S send-keys -t t i
expect_listing "break/set break/set/deactivate " "after Disable on the second row"
focus_break
$S send-keys -t t Down Down C-e
expect_listing "break/set break/set " "after Enable"
focus_break
$S send-keys -t t Down Down C-d
wait_gone ' square: +int square'
expect_listing "break/set " "after Delete"
quit

# Replay: one row per recorded command, the command as SHow Event records
# it, after the label of where the program stood.
start -noinvoke "$SAMPLE"
type_command "break square"
type_command "go"
type_command "trace/source/over"
type_command "log events.log"
type_command "show event"
type_command "log"
sed -n 's/^record [0-9]* {\(.*\)}$/\1/p' events.log > events.expected
[ "$(wc -l < events.expected)" = 4 ] || fail "SHow Event: $(cat events.log)"
$S send-keys -t t M-c
wait_row ' Replay'
$S send-keys -t t r
wait_title "Replay"
while IFS= read -r event; do
  wait_row ": .* $(printf '%s' "$event" | sed 's/[][\.*^$(){}+?|/]/\\&/g')$"
done < events.expected
wait_row '^ +square: +int square\(int n\) \{ +trace/source/over$'
quit

# Threads: stopped where all four threads run, the window's ids are the
# tasks of the program in /proc, the current one marked.
start -noinvoke "$THREADS"
type_command "break all_started"
type_command "go"
program=$(pgrep -P "$pid" | head -1)
[ -n "$program" ] || fail "no program process"
$S send-keys -t t M-c
wait_row ' Threads'
$S send-keys -t t t
wait_row 'Thread-ID +State'
expected=$(ls "/proc/$program/task" | sort -n | tr '\n' ' ')
[ "$(echo "$expected" | wc -w)" = 4 ] || fail "the program has not four tasks: $expected"
shown() {
  for id in $(screen_text | grep -oE '(^| )[0-9A-F]{8} +(current|runnable|frozen)' | awk '{ print $1 }'); do
    echo $((16#$id))
  done | sort -n | tr '\n' ' '
}
for _ in $(seq 1 100); do [ "$(shown)" = "$expected" ] && break; sleep 0.05; done
[ "$(shown)" = "$expected" ] || { screen_text; fail "threads shown: $(shown), /proc: $expected"; }
[ "$(screen_text | grep -cE '(^| )[0-9A-F]{8} +current')" = 1 ] || { screen_text; fail "not one current thread"; }
# The popup's Freeze on the last thread: the window and the THread command
# show it frozen; Thaw makes it runnable again.
last=$(screen_text | grep -oE '(^| )[0-9A-F]{8} +(current|runnable)' | tail -1 | awk '{ print $1 }')
thread_popup() {
  $S send-keys -t t M-c; wait_row ' Threads'; $S send-keys -t t t; wait_title "Threads"
  $S send-keys -t t Down Down Down Down Enter
  wait_row ' Freeze( |$)'
  $S send-keys -t t "$1"
}
thread_popup f
wait_row "(^| )$last +frozen"
to_command
type_command "log threads.log"
type_command "thread"
type_command "log"
grep -qE "^$last +frozen" threads.log || fail "THread does not show $last frozen: $(cat threads.log)"
thread_popup t
wait_row "(^| )$last +runnable"
# Images: the program and each shared object /proc maps as code, once.
awk '$2 ~ /x/ && $6 ~ /^\// { print $6 }' "/proc/$program/maps" | sort -u > images.expected
$S send-keys -t t M-c
wait_row ' Images'
$S send-keys -t t i
wait_row 'Executable File +Debug Information +Debug Information Type'
for _ in $(seq 1 100); do
  screen_text | grep -oE '(^| )/[^ ]+ ' | sed 's/^ //; s/ $//' | sort -u > images.shown
  cmp -s images.expected images.shown && break
  sleep 0.05
done
diff -u images.expected images.shown || { screen_text; fail "the Images window differs from /proc/$program/maps"; }
quit

# Accelerator: New, the key F7, for all windows, a type_command "print 77"; the
# configuration saved holds it, and a second start with that configuration
# runs it when F7 is pressed in a window.
start -noinvoke "$SAMPLE"
$S send-keys -t t M-w
wait_row ' Accelerator'
$S send-keys -t t a
wait_row 'Key Name +Window +Action type +Definition'
# Escape while the window waits for the key creates nothing.
$S send-keys -t t C-n
wait_row 'Press the key you wish to define - ESC to cancel'
$S send-keys -t t Escape
wait_row 'Key Name +Window +Action type +Definition'
screen_text | grep -qE '(^| )[A-Z0-9-]+ +All +(Command|Main Menu)' && { screen_text; fail "Escape made a binding"; }
# new_binding KEY ACTION-KEYS: New, the key, all windows, the action type
# chosen with the keys given.
new_binding() {
  $S send-keys -t t C-n
  wait_row 'Press the key you wish to define - ESC to cancel'
  $S send-keys -t t "$1"
  wait_row 'Enter Window Name'
  $S send-keys -t t Enter
  wait_row 'Action type'
  shift
  $S send-keys -t t "$@"
}
new_binding F7 Down Enter
wait_row 'Enter New Command'
$S send-keys -t t BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace
$S send-keys -t t -l "print 77"
$S send-keys -t t Enter
wait_row 'F7 +All +Command +print 77'
# A main-menu binding: F6 for all windows, Main Menu (preselected for a new
# binding), then Run/Go, the tenth item after File's nine.
new_binding F6 Enter
wait_row 'File/Open\.\.\.'
for _ in $(seq 1 9); do $S send-keys -t t Down; done
$S send-keys -t t Enter
wait_row 'F6 +All +Main Menu +Run/Go'
to_command
type_command "configfile keys.dbg"
# The popup's "TD keys" (Ctrl+T) puts the shipped key set in place of every
# binding.
$S send-keys -t t M-w
wait_row ' Accelerator'
$S send-keys -t t a
wait_title "Accelerator"
$S send-keys -t t C-t
wait_row 'F9 +All +Main Menu +Run/Go'
wait_row 'F7 +Assembly +Command +trace/assembly/into'
wait_gone 'print 77'
quit
grep -q 'set macro all F7' keys.dbg || fail "the saved configuration has no binding of F7: $(grep macro keys.dbg)"
# A binding of the same key for the Break Points class wins there; the one
# for all windows still runs in the others.
start "-invoke=keys.dbg" "$SAMPLE"
type_command "set macro break F7 {print 88}"
type_command "log f7.log"
focus_break
$S send-keys -t t F7
$S send-keys -t t M-c
wait_row ' Threads'
$S send-keys -t t t
wait_title "Threads"
$S send-keys -t t F7
to_command
type_command "log"
[ "$(tr '\n' ' ' < f7.log)" = "88 77 " ] || fail "F7 in Break Points, then in Threads, logged '$(cat f7.log)'"
# The main-menu binding read back runs Run/Go.
type_command "log f6.log"
focus_break
$S send-keys -t t F6
to_command
type_command "log"
grep -q "The program exited with status 0" f6.log || fail "F6 did not run Go: $(cat f6.log)"
quit

# Search Results: every file of the 40-file program in which grep finds
# "needle" is listed once, with the line grep -m1 finds.
start -noinvoke "$SEARCH"
$S send-keys -t t M-s
wait_row ' All Modules'
$S send-keys -t t a
$S send-keys -t t -l "needle"
$S send-keys -t t Enter
wait_row 'Search Results'
(cd "$SEARCH_SRC" && grep -m1 -h -F needle ./*.c) | sed 's/^ *//' | sort > "$WORK/grep.lines"
for _ in $(seq 1 100); do
  screen_text | grep -oE '/\*.*needle.*\*/' | sort > "$WORK/window.lines"
  [ "$(wc -l < "$WORK/window.lines")" = "$(wc -l < "$WORK/grep.lines")" ] && break
  sleep 0.05
done
grep -oE '/\*.*needle.*\*/' "$WORK/grep.lines" | sort > "$WORK/grep.comments"
diff -u "$WORK/grep.comments" "$WORK/window.lines" || { screen_text; fail "the Search Results differ from grep"; }
quit

# The default set-up file: its windows open and its keys are bound; F5
# (Go) works from the command window too.
start "$SAMPLE"
type_command "log setup.log"
type_command "show set macro"
$S send-keys -t t F5
wait_prompt ""
type_command "log"
grep -q 'set macro all F5' setup.log || fail "the default keys are not bound: $(cat setup.log)"
grep -q 'The program exited with status 0' setup.log || fail "F5 in the command window did not run the program: $(cat setup.log)"
# The default keys run menu items: the Run menu shows them beside theirs.
$S send-keys -t t M-r
wait_row '(^| )Go +F5( |$)'
wait_row '(^| )Step Over +F10( |$)'
$S send-keys -t t Escape
sleep 0.3
to_command
type_command "display log"
if screen_text | grep -q "The 'display' command is not available"; then
  echo "note: no Display command in this build; the set-up file's windows are not checked"
else
  # (titles in any case: a class whose window is not built yet is titled by its keyword)
  for title in Source Registers Locals Calls Log; do
    for _ in $(seq 1 100); do screen_text | grep -qiE "(^| )$title( |$)" && break; sleep 0.05; done
    screen_text | grep -qiE "(^| )$title( |$)" || { screen_text; fail "the set-up file opened no $title window"; }
  done
fi
quit
echo "PASS"
