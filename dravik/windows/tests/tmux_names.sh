# Names in the windows under a real terminal, in a gcc -m32 program stopped
# in a routine that the C library's qsort calls back:
#   what                          oracle
#   the Calls window's rows       the program's symbols (nm): no row but the
#                                 routines that are really on the stack
#                                 (by_value, main) names one of them
#   set input WINDOW              the window's title bar becomes the current one;
#                                 a class with no open window is refused
#   View of a file by its name    the file's first line, found along the source path
# Arguments: dravik, the program, ui's test folder, the build folder, the
# program's source folder.
DRAVIK=$1 PROGRAM=$2 BUILD=$4 SOURCES=$5
. "$3/tmux_lib.sh"

LOG=$WORK/names.log
. "$(dirname "$0")/tmux_data_lib.sh"

cd "$WORK" || fail "no work folder"
$S new-session -d -s t -x 100 -y 40 "bash --norc --noprofile" || fail "tmux"
$S send-keys -t t "cd $WORK; KELMOR=$BUILD $DRAVIK -noinvoke $PROGRAM; echo rc \$? > $WORK/rc" Enter
wait_prompt ""
type_command "log names.log"
type_command "break by_value"
type_command "go"
type_command "display calls"
wait_title "Calls"
wait_window "Calls" "by_value"

# The program's own symbols; a Calls row names one only when that routine
# is on the stack.
nm "$PROGRAM" | awk '$2 ~ /^[TtDdBbRr]$/ { print $3 }' | sort -u > "$WORK/symbols"
rows_of "Calls" > "$WORK/calls"
[ -s "$WORK/calls" ] || fail "the Calls window shows no rows"
while read -r row; do
  [ -z "$row" ] && continue
  where=${row%%:*}
  where=${where##*@}
  case "$where" in
    by_value|main) continue ;;
  esac
  if grep -qxF -- "$where" "$WORK/symbols"; then
    fail "the Calls row '$row' names the program's $where for a frame that is not in it"
  fi
done < "$WORK/calls"

# set input makes the open window of a class the current one.
to_command
type_command "set input calls"
# The current window's title bar carries its gadgets.
current_is() { capture | grep -qE -- "│■│ +$1 +│▼│"; }
poll 200 current_is "Calls" || { capture; fail "set input calls left the Calls window not current"; }
to_command
$S send-keys -t t -l "set input memory"
$S send-keys -t t Enter
wait_row "Window 'memory' is not open"
$S send-keys -t t Enter
wait_gone "Window 'memory' is not open"

# A header named by itself is found along the source path.
to_command
type_command "set source $SOURCES"
$S send-keys -t t -l "view names.h"
$S send-keys -t t Enter
wait_window "names.h" "static inline int twice"
quit_dravik
