#!/usr/bin/env bash
# The profiler in its window under a private Xvfb, on the split program's
# 3:1 sample file: at every level the current row's shares read back from
# the layer's dump equal the shares of the counts in profdump's convert
# file (routines, images) and in its line list (source lines,
# instructions); instructions against objdump; a screenshot against the
# golden image; the Options cutoff (also typed with Caps Lock on), Convert
# against profdump's files, Help, About, a damaged file opened from the file
# dialog, and File/Exit: every item of every menu chosen once. Beside it:
# the routine's title after a zoom, and profdump's dump failures.
set -euo pipefail
pellor=$1
profdump=$2
make_smp=$3
m32=$4
here=$5
source "$(dirname "$0")/../../../platform/wl/tests/xvfb_start.sh"
xvfb_require Xvfb xdotool import compare xwininfo objdump
xvfb_session
wait_gone() {  # file pattern
  for _ in $(seq 200); do grep -q -- "$2" "$1" 2>/dev/null || return 0; sleep 0.05; done
  fail "still \"$2\" in $1"
}

# The programs and their symbol files beside the sample file, named
# relatively, so the window shows the same texts wherever the build is.
cd "$tmp"
cp "$m32/pel_split" "$m32/pel_split.sym" "$m32/libpel_work.so" "$m32/libpel_work.sym" .
"$make_smp" pel_split libpel_work.so split.smp
"$profdump" -dif=core.dif -csv=core.csv split.smp
"$profdump" -lines split.smp >core.lines
# A dump that cannot be created, or not written in full, is said and
# ends profdump with 1 (no partial dump stays).
run_status() { status=0; "$@" >out.txt 2>&1 || status=$?; }
run_status "$profdump" -dump=/nonexistent/x split.smp
[ "$status" = 1 ] && grep -q 'cannot create the dump file /nonexistent/x' out.txt ||
  fail "-dump=/nonexistent/x gave $status: $(cat out.txt)"
run_status "$profdump" -dump=/dev/full split.smp
[ "$status" = 1 ] && grep -q 'cannot write the dump file /dev/full' out.txt || fail "-dump=/dev/full gave $status: $(cat out.txt)"
printf 'not a sample file at all\n' >bad.smp

# ---- what the window must show, from the core's files

# Share of a count in tenths of a percent as the window prints it.
share() { awk -v c="$1" -v p="$2" 'BEGIN { t = p ? int(c * 1000 / p) : 0; if (c && !t) t = 1; printf "%d.%d%%", t / 10, t % 10 }'; }
# The convert file as image|module|file|routine|count lines.
csv() { sed 's/^"//; s/"$//; s/","/|/g' core.csv; }
total=$(csv | awk -F'|' '{ s += $5 } END { print s }')
sum_where() {  # field value -> sum of counts of the rows whose field is value
  csv | awk -F'|' -v f="$1" -v v="$2" '$f == v { s += $5 } END { print s + 0 }'
}

# The current row of the sample window: name|relative share|absolute share.
current() {
  local name rel abs
  name=$(grep -m1 'bg=#000080 "' dump | sed 's/.*bg=#000080 "\(.*\)"$/\1/')
  rel=$(grep -m1 '"Rel: ' dump | sed 's/.*"Rel: \(.*\)"$/\1/')
  abs=$(grep -m1 '" Abs: ' dump | sed 's/.*" Abs: \(.*\)"$/\1/')
  echo "$name|$rel|$abs"
}
expect_current() {  # expected "name|rel|abs"
  for _ in $(seq 100); do [ "$(current)" = "$1" ] && return 0; sleep 0.05; done
  fail "current row is \"$(current)\", not \"$1\""
}
key() { xdotool key "$@"; }
# ---- menus (File 64, Convert 128, Windows 202, Actions 280, Help 344 along the bar;
# popup items 23 pixels apart from y 69)
menu() { xdotool mousemove "$1" 42 click 1; wait_for dump '^popup owner='; xdotool mousemove "$1" $((69 + 23 * $2)) click 1; }
# A submenu opens at the main window's corner, its items from y 44: wait
# for the open popup's first item, then choose one.
submenu() {
  local found=
  for _ in $(seq 200); do sed -n '/^popup owner=/{n;p;}' dump | grep -q -- "$1" && found=1 && break; sleep 0.05; done
  [ -n "$found" ] || fail "no submenu beginning with \"$1\""
  xdotool mousemove 60 $((44 + 23 * $2)) click 1
}

# The command line: usage (also from the environment variable) ends with
# 0 before any window opens, a bad option with its message and 1.
usage='Usage: pellor [-option] [sample_file]
  where option is one or more of
    -DIP=dip_name
    -?
    -Help'
run_status "$pellor" -?
[ "$status" = 0 ] && [ "$(cat out.txt)" = "$usage" ] || fail "-? gave $status: $(cat out.txt)"
run_status env PELLOR=-he "$pellor" split.smp
[ "$status" = 0 ] && [ "$(cat out.txt)" = "$usage" ] || fail "PELLOR=-he gave $status: $(cat out.txt)"
run_status "$pellor" split.smp -di x
[ "$status" = 1 ] || fail "-di gave $status"
[ "$(cat out.txt)" = "Command line option '-di x' is not valid
Usage: pellor [-option] [sample_file]" ] || fail "-di printed $(cat out.txt)"

# A name without extension that does not exist is tried with .smp.
WL_DUMP=$tmp/dump "$pellor" split >"$tmp/log" 2>&1 &
app_pid=$!
wait_for dump '"Module Names"'

# The program's own image has debug information: the window opens on its
# modules.
program=pel_split
expect_current "split|$(share 405 405)|$(share "$(sum_where 2 split)" "$total")"
grep -q '"Image:  pel_split"' dump || fail "no image title row"
import -window root shot.png
# UPDATE_GOLDEN=1 makes this screenshot the golden image.
[ -z "${UPDATE_GOLDEN:-}" ] || cp shot.png "$here/golden/pellor_modules.png"
diff_pixels=$(compare -metric AE -fuzz 10% shot.png "$here/golden/pellor_modules.png" diff.png 2>&1 || true)
[ "${diff_pixels%%.*}" -le 80 ] 2>/dev/null || fail "screenshot differs from the golden image in $diff_pixels pixels"
# The window's height is its frame (a 21-pixel caption, a 16-pixel
# horizontal bar) and whole rows of 17 pixels: no row is cut.
sample_height() { grep -m1 -o 'title="Sample: [^"]*" rect=[0-9,]*' dump | sed 's/.*rect=//' | cut -d, -f4; }
height=
for _ in $(seq 100); do height=$(sample_height || true); [ -n "$height" ] && break; sleep 0.05; done
[ -n "$height" ] && [ $(((height - 37) % 17)) = 0 ] || fail "the sample window is ${height:-not} high"

# The status line shows the hint of the menu item under the pointer, and
# nothing once the menu is closed.
xdotool mousemove 64 42 click 1
wait_for dump '^popup owner='
xdotool mousemove 64 71 mousemove 64 69
wait_for dump '"Open a sample file"'
xdotool mousemove 64 140
wait_for dump '"Set Profiler Options"'
key Escape
wait_gone dump '"Set Profiler Options"'

# Images, sorted by count: every row against the convert file.
key BackSpace
wait_for dump '"Image Names"'
rows=$(csv | awk -F'|' '{ s[$1] += $5 } END { for (i in s) print s[i] "|" i }' | sort -t'|' -k1,1nr -k2,2)
first=1
while IFS='|' read -r count image; do
  [ $first = 1 ] || key Down
  first=0
  expect_current "$image|$(share "$count" "$total")|$(share "$count" "$total")"
done <<<"$rows"

# Actions/Sort/Name: the images by name, case aside; the popup of a data
# row (right button) shows the level's options checked; then back to the
# order by count.
menu 280 4
submenu 'menu 7000 "&Sample Count" checked' 1
key Home
expect_current "***Unknown_Image|$(share 3 "$total")|$(share 3 "$total")"
key Down
expect_current "libpel_work.so|$(share 100 "$total")|$(share 100 "$total")"
xdotool mousemove 300 233 click 3
wait_for dump '^popup owner='
grep -q 'menu 7001 "&Name" checked$' dump && grep -q 'menu 6001 "&Absolute Bars" checked$' dump &&
  grep -q 'menu 6000 "&Stretch"$' dump && grep -q 'menu 5000 "Zoom &In.F3"$' dump || fail "the row's popup"
key Escape
wait_gone dump '^popup owner='
# Enter opens the current row's popup too.
key Return
wait_for dump '^popup owner='
key Escape
wait_gone dump '^popup owner='
menu 280 4
submenu 'menu 7000 "&Sample Count"$' 0
key Home
expect_current "$program|$(share 405 "$total")|$(share 405 "$total")"

# Zooming into the program passes its one module and its one file: the
# routines of split.c, each against the convert file.
key Home F3
wait_for dump '"Routine Names"'
src=$(csv | awk -F'|' '$4 == "work_a" { print $3 }')
file_total=$(sum_where 3 "$src")
rows=$(csv | awk -F'|' -v f="$src" '$3 == f { print $5 "|" $4 }' | sort -t'|' -k1,1nr -k2,2)
first=1
while IFS='|' read -r count routine; do
  [ $first = 1 ] || key Down
  first=0
  expect_current "$routine|$(share "$count" "$file_total")|$(share "$count" "$total")"
done <<<"$rows"

# The source lines of work_a: each sampled line's count is the sum of the
# core's addresses on it.
line_count() { awk -v f="$src:$1" '$4 == f { s += $3 } END { print s + 0 }' core.lines; }
key Home F3
wait_for dump '"Source Line: '
# The title names the routine zoomed into, before the cursor moves.
top_routine=$(head -1 <<<"$rows" | cut -d'|' -f2)
wait_for dump "\"Routine:  $top_routine\""
line=$(grep -m1 '"Source Line: ' dump | sed 's/.*Source Line: 0*\([0-9]*\)"$/\1/')
text=$(sed -n "${line}p" "$src")
expect_current "$text|$(share "$(line_count "$line")" "$file_total")|$(share "$(line_count "$line")" "$total")"
[ "$(line_count "$line")" -gt 0 ] || fail "work_a's first line $line has no samples"
key Down
next=$((line + 1))
expect_current "$(sed -n "${next}p" "$src")|$(share "$(line_count "$next")" "$file_total")|$(share "$(line_count "$next")" "$total")"

# Its instructions: the first instruction of the line, its count from the
# core's address list, and the mnemonics of the rows after it as objdump
# decodes them.
key Up F3
wait_for dump '"Assembler Instructions"'
row=$(current)
address=${row%%  *}
offset=$(printf '0x%08x' $((0x$address - 0x56555000)))
count=$(awk -v a="$offset" '$1 == "pel_split" && $2 == a { print $3 }' core.lines)
module_total=$(sum_where 2 split)
expect_current "${row%%|*}|$(share "$count" "$module_total")|$(share "$count" "$total")"
got=$(grep -A40 'bg=#000080 "' dump | grep -o '"[0-9A-F]\{8\}  [a-z]*' | sed 's/"[0-9A-F]*  //' | head -5 | tr '\n' ' ')
want=$(objdump -d -M intel --start-address=$offset pel_split | awk -F'\t' 'NF >= 3 { split($3, w, " "); print w[1] }' | head -5 | tr '\n' ' ')
[ "$got" = "$want" ] || fail "instructions \"$got\", objdump \"$want\""

# The sample window's vertical bar ranges over the instructions beyond the
# window's rows with its thumb at the top row; a click on the page area
# under the thumb scrolls down, one on the up arrow a row back, and the
# thumb follows. The bar runs down the window's right edge (x 744 to 760
# on the screen), its up arrow from y 75, its page area far below it.
vbar() { grep -A3 'title="Sample: ' dump | grep -m1 -o 'vscroll [0-9]*\.\.[0-9]* pos [0-9]*'; }
bar_pos() { vbar | sed 's/.* pos //'; }
bar=$(vbar)
range=$(echo "$bar" | sed 's/vscroll 0\.\.\([0-9]*\) pos.*/\1/')
[ "${range:-0}" -gt 40 ] || fail "the instructions' bar is \"$bar\""
# The first data row is painted at y 153, its name at x 180.
first_row() { grep -A400 'title="Sample: ' dump | grep -m1 -o 'text 180,153 .*'; }
top=$(bar_pos)
row_before=$(first_row)
xdotool mousemove 752 480 click 1
for _ in $(seq 100); do [ "$(bar_pos)" -gt "$top" ] && break; sleep 0.05; done
paged=$(bar_pos)
[ "$paged" -gt "$top" ] || fail "a click on the page area left the bar at $(vbar)"
for _ in $(seq 100); do [ "$(first_row)" != "$row_before" ] && break; sleep 0.05; done
[ "$(first_row)" != "$row_before" ] || fail "the rows stayed where they were after a page"
xdotool mousemove 752 82 click 1
for _ in $(seq 100); do [ "$(bar_pos)" = $((paged - 1)) ] && break; sleep 0.05; done
[ "$(bar_pos)" = $((paged - 1)) ] || fail "the up arrow moved the bar from $paged to $(vbar)"
# From the top, the thumb (just below the up arrow) dragged past the bar's
# end reaches the end of the range: the last instructions show below the
# nine title rows.
key Home
for _ in $(seq 100); do [ "$(bar_pos)" = 0 ] && break; sleep 0.05; done
xdotool mousemove 752 97 mousedown 1 sleep 0.2 mousemove 752 200 sleep 0.1 mousemove 752 590 sleep 0.2 mouseup 1
for _ in $(seq 100); do [ "$(bar_pos)" = "$range" ] && break; sleep 0.05; done
[ "$(bar_pos)" = "$range" ] || fail "the thumb dragged to the end left the bar at $(vbar)"

# Backing out from the instructions to the source lines and the routines.
key F4
wait_for dump '"Source Line: '
key BackSpace
wait_for dump '"Routine Names"'

# Actions, the items the keys above did not choose: Zoom In and Back Out,
# and the Bar Graph's three switches, each shown in the bars or the shares.
menu 280 0
wait_for dump '"Source Line: '
menu 280 1
wait_for dump '"Routine Names"'
# (the Bar Graph submenu shows Stretch first; its items by number)
bar_item() {
  menu 280 3
  submenu 'menu 6000 "&Stretch"' "$1"
}
bars() { grep -A400 'title="Sample: ' dump | grep -E '^ *fill [0-9]+,[0-9]+,[0-9]+,10 colour=#(0000ff|800000)$' | sort; }
bars > bars.before
bar_item 0
for _ in $(seq 100); do bars > bars.after; cmp -s bars.before bars.after || break; sleep 0.05; done
cmp -s bars.before bars.after && fail "Stretch left the bars as they were"
bar_item 0
bar_item 1
wait_for dump 'fg=#808080 bg=#ffffff " Abs: '
bar_item 1
wait_gone dump 'fg=#808080 bg=#ffffff " Abs: '
bar_item 2
wait_for dump 'fg=#808080 bg=#ffffff "Rel: '
bar_item 2
wait_gone dump 'fg=#808080 bg=#ffffff "Rel: '

# The right button on the image's name in the "Image:" title row (the
# second, y 100) opens
# that row's popup: only zooming to the image's level, nothing for a
# level's rows; choosing it (its first item) shows the modules, and the
# Actions menu is a data row's again. On the file's name in "File:" (the
# fourth, y 134), the routines' own level, the zoom is greyed too, and
# after the popup the current row is where it was.
xdotool mousemove 260 100 click 3
wait_for dump '^popup owner='
grep -q 'menu 5000 "Zoom &In.F3"$' dump && grep -q 'menu 5001 "Back &Out.F4" grey$' dump &&
  grep -q 'menu 5002 "&Gather Small Values" grey$' dump && grep -q 'menu 7000 "&Sample Count" grey' dump ||
  fail "the title row's popup"
xdotool mousemove 270 111 click 1
wait_for dump '"Module Names"'
expect_current "split|$(share 405 405)|$(share "$(sum_where 2 split)" "$total")"
wait_gone dump 'menu 5002 "&Gather Small Values" grey'
key F3
wait_for dump '"Routine Names"'
before=$(current)
# A left click first: the right press must not pair with the one before
# the popup into a double click.
xdotool mousemove 500 134 click 1 sleep 0.1 click 3
wait_for dump '^popup owner='
grep -q 'menu 5000 "Zoom &In.F3" grey$' dump || fail "the current level's title row offers a zoom"
key Escape
wait_gone dump '^popup owner='
expect_current "$before"

# Options: the cutoff 25 is taken as 10.0 %, which the dialog shows when
# it is opened again.
menu 64 3
wait_for dump 'title="Options"'
grep -q '"1.0"' dump || fail "the cutoff does not start at 1.0"
key Tab Tab Tab Tab Tab BackSpace BackSpace BackSpace 2 5
wait_for dump '"25"'
key Return
wait_gone dump 'title="Options"'
menu 64 3
wait_for dump 'title="Options"'
grep -q '"10.0"' dump || fail "the cutoff 25 does not show as 10.0"
# Defaults: the cutoff 0.1 %, stretch off, both bars on, sort by count.
key Tab Tab Tab Tab Tab Tab Tab Tab space
wait_for dump '"0.1"'
grep -q '"\[ \] Stretch the graph"' dump && grep -q '"\[X\] Show Absolute Bar Graphs"' dump &&
  grep -q '"(\*) Sample Count"' dump || fail "the defaults"
key Escape
wait_gone dump 'title="Options"'
# Caps Lock changes letters only: 1.5 typed with it on is the cutoff 1.5.
menu 64 3
wait_for dump 'title="Options"'
key Tab Tab Tab Tab Tab BackSpace BackSpace BackSpace BackSpace Caps_Lock 1 period 5 Caps_Lock
wait_for dump '"1.5"'
key Return
wait_gone dump 'title="Options"'
menu 64 3
wait_for dump 'title="Options"'
grep -q '"1.5"' dump || fail "the cutoff typed with Caps Lock on is not 1.5"
key Escape
wait_gone dump 'title="Options"'

# Convert/All Images: the DIF file as the core writes it, then the
# comma-delimited one.
menu 128 2
wait_for dump 'title="Convert Data to a File"'
key Return
wait_gone dump 'title="Convert Data to a File"'
cmp -s split.dif core.dif || fail "the DIF file differs from the core's"
menu 128 2
wait_for dump 'title="Convert Data to a File"'
key Tab Tab Tab space shift+Tab shift+Tab shift+Tab BackSpace BackSpace BackSpace t x t
wait_for dump '"split.txt"'
key Return
wait_gone dump 'title="Convert Data to a File"'
cmp -s split.txt core.csv || fail "the comma-delimited file differs from the core's"

# Help: the contents and the about box.
# Help/Contents: the contents topic of the profiler's help file; Enter on
# a link's line shows that topic. Help/On Help shows its own topic.
menu 344 0
wait_for dump 'title="Open Kelmor Profiler Help"'
wait_for dump '"  <Sample window>     the samples from images down to instructions"'
key Down Down Down Down Down Return
wait_for dump '"The sample window"'
key Escape
wait_gone dump 'title="Open Kelmor Profiler Help"'
menu 344 1
wait_for dump '"Help on Help"'
key Return
wait_gone dump 'title="Open Kelmor Profiler Help"'
# Help/Search looks up the contents.
menu 344 2
wait_for dump '"  <Sample window>     the samples from images down to instructions"'
key Escape
wait_gone dump 'title="Open Kelmor Profiler Help"'
menu 344 4
wait_for dump 'title="About PELLOR"'
# Six lines, each on its own row.
grep -q '^  text 12,[0-9]* fg=#000000 bg=#ffffff "Open Kelmor Execution Profiler Version 1.6"$' dump ||
  fail "no version line in the about box"
[ "$(sed -n '/title="About PELLOR"/,/"OK"/p' dump | grep -c '^  text 12,')" = 4 ] || fail "the about box's lines"

key Return
wait_gone dump 'title="About PELLOR"'

# A damaged file from File/Open: the reader's message in a box, and the
# profiler goes on with the window it has.
menu 64 0
wait_for dump 'title="Enter Sample File Name"'
grep -q '"split.smp"' dump || fail "the file dialog does not list the sample file"
grep -q '"bad.smp"' dump || fail "the file dialog does not list the damaged file"
# A name that does not exist is refused and asked for again.
key x Return
wait_for dump "split.smpx' does not exist"
key Return
wait_for dump 'title="Enter Sample File Name"'
xdotool key --repeat 80 BackSpace
xdotool type bad.smp
wait_for dump '"bad.smp"$'
key Return
wait_for dump 'title="Error"'
grep -q "bad.smp' is not a valid sample file" dump || fail "no message for the damaged file"
# Reading the file shows the wait cursor, until the reading ends.
grep -q '^cursor wait$' dump || fail "no wait cursor while the file is read"
key Return
wait_gone dump 'title="Error"'
wait_gone dump '^cursor '
key Home
expect_current "$(csv | awk -F'|' -v f="$src" '$3 == f { print $5 "|" $4 }' | sort -t'|' -k1,1nr | head -1 | cut -d'|' -f2)|$(share 300 "$file_total")|$(share 300 "$total")"

# Convert/Current Module and Current Image from the routines of split.c:
# the core's rows of that module and of that image, in the format chosen
# last (comma-delimited).
convert_as() {  # item, file name
  menu 128 "$1"
  wait_for dump '"split.txt"'
  xdotool key --repeat 9 BackSpace
  xdotool type "$2"
  wait_for dump "\"$2\""
  key Return
  wait_gone dump 'title="Convert Data to a File"'
}
convert_as 0 module.txt
[ "$(cat module.txt)" = "$(grep '^"pel_split","split",' core.csv)" ] || fail "the module's convert file: $(cat module.txt)"
convert_as 1 image.txt
[ "$(cat image.txt)" = "$(grep '^"pel_split",' core.csv)" ] || fail "the image's convert file: $(cat image.txt)"

# Actions/Gather Small Values: below the cutoff of 10 %, main's samples
# are gathered into one row.
menu 280 2
wait_for dump '"\*\*\*Gathered_Routines"'
key End
expect_current "***Gathered_Routines|$(share 5 "$file_total")|$(share 5 "$total")"

# A second window of the same file opens at its modules; the Windows menu
# lists both in the order they opened, the current one checked, and brings
# the first back with the keyboard.
menu 64 0
wait_for dump 'title="Enter Sample File Name"'
xdotool key --repeat 80 BackSpace
xdotool type split.smp
key Return
wait_for dump "title=\"Sample: $tmp/split.smp\""

xdotool mousemove 202 42 click 1
wait_for dump '^popup owner='
grep -q 'menu 10018 "&1 Sample: split.smp"$' dump && grep -q "menu 10019 \"&2 Sample: $tmp/split.smp\" checked$" dump ||
  fail "the window list"
xdotool mousemove 202 69 click 1
wait_for dump 'bg=#000080 "split"'
key Home
wait_for dump 'bg=#000080 "work_a"'

# File/Close closes the current sample window, then the other; Convert
# then has nothing to do.
menu 64 1
wait_gone dump 'bg=#000080 "work_a"'
menu 64 1
wait_gone dump 'title="Sample: '
menu 128 2
sleep 0.3
grep -q 'title="Convert Data to a File"' dump && fail "Convert opened without a sample file"

# File/Exit ends the profiler with 0 and leaves no window.
menu 64 5
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" = 0 ] || fail "exit status $status"
xwininfo -root -tree | grep -q ' 0 children' || fail "windows left: $(xwininfo -root -tree)"

# Without a file: the about window and the file dialog; Cancel leaves the
# about window, and Exit ends with 0.
rm -f dump
WL_DUMP=$tmp/dump "$pellor" >"$tmp/log" 2>&1 &
app_pid=$!
wait_for dump 'title="Enter Sample File Name"'
grep -q 'title="Open Kelmor Profiler" rect=0,0' dump || fail "no about window"
key Escape
wait_gone dump 'title="Enter Sample File Name"'
wait_for dump '"Open Kelmor Execution Profiler Version 1.6"'
menu 64 5
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" = 0 ] || fail "exit status $status without a file"

# A damaged file named on the command line: the reader's message, then no
# sample window and no file dialog.
rm -f dump
WL_DUMP=$tmp/dump "$pellor" bad.smp >"$tmp/log" 2>&1 &
app_pid=$!
wait_for dump 'title="Error"'
grep -q "'bad.smp' is not a valid sample file" dump || fail "no message for the damaged file named"
key Return
wait_gone dump 'title="Error"'
sleep 0.3
grep -q 'title="Enter Sample File Name"\|title="Sample: ' dump && fail "a window after the damaged file"
menu 64 5
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" = 0 ] || fail "exit status $status after the damaged file"
echo PASS
