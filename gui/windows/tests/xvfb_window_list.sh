#!/usr/bin/env bash
# The window list through a real program's menu under a private Xvfb: the
# profiler with ten sample windows lists nine of them and "More Windows
# ..." in its Windows menu; that opens the "Select Window" pick list, and
# the window picked there becomes the current one, checked in the list.
set -euo pipefail
pellor=$1
make_smp=$2
m32=$3
source "$(dirname "$0")/../../../platform/wl/tests/xvfb_start.sh"
xvfb_require Xvfb xdotool
xvfb_session
wait_gone() {  # file pattern
  for _ in $(seq 200); do grep -q -- "$2" "$1" 2>/dev/null || return 0; sleep 0.05; done
  fail "still \"$2\" in $1"
}
wait_count() {  # file pattern count
  for _ in $(seq 200); do [ "$(grep -c -- "$2" "$1" 2>/dev/null)" -ge "$3" ] && return 0; sleep 0.05; done
  fail "fewer than $3 \"$2\" in $1"
}

cd "$tmp"
cp "$m32/pel_split" "$m32/pel_split.sym" "$m32/libpel_work.so" "$m32/libpel_work.sym" .
"$make_smp" pel_split libpel_work.so split.smp
WL_DUMP=$tmp/dump "$pellor" split.smp >"$tmp/log" 2>&1 &
app_pid=$!
sample='title="Sample: '
wait_for dump "$sample"

# Menus along the bar: File at x 64, Windows at 202; items 23 pixels apart
# from y 69.
open_menu() { wait_gone dump '^popup owner='; xdotool mousemove "$1" 42 click 1; wait_for dump '^popup owner='; }
choose() { xdotool mousemove "$1" $((69 + 23 * $2)) click 1; wait_gone dump '^popup owner='; }
for n in $(seq 2 10); do
  open_menu 64
  choose 64 0
  wait_for dump 'title="Enter Sample File Name"'
  xdotool key --repeat 80 BackSpace
  xdotool type split.smp
  xdotool key Return
  wait_gone dump 'title="Enter Sample File Name"'
  wait_count dump "$sample" "$n"
done

open_menu 202
for i in $(seq 1 9); do grep -q "menu $((10017 + i)) \"&$i Sample: .*split.smp\"$" dump || fail "entry $i"; done
grep -q 'menu 10017 "&More Windows ..."$' dump || fail "no More Windows"
choose 202 9
wait_for dump 'title="Select Window"'
# The tenth window is current and first in the list; the next down is the
# ninth, listed as entry 9.
sleep 0.2
xdotool key Down Return
wait_gone dump 'title="Select Window"'
open_menu 202
wait_for dump 'menu 10026 "&9 Sample: .*split.smp" checked$'
xdotool key Escape
wait_gone dump '^popup owner='
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=
echo PASS
