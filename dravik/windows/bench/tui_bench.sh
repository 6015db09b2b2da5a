# Benchmark, run by hand (not by CTest): CPU time and bytes written to the
# terminal per stop of a 40-step instruction trace in dravik with five
# windows open, against gdb's TUI doing stepi 40 times, in the same tmux
# size in the same run. The sides alternate in pairs; min and median of
# each ratio, each side's figures and the load are printed, and both sides
# must end at the same instruction in every pair, or the measure FAILED.
#   bash tui_bench.sh BUILD_DIR [PAIRS]
BUILD=${1:?build folder}; PAIRS=${2:-5}
DRAVIK=$BUILD/binw/dravik SAMPLE=$BUILD/m32/sample STEPS=40
WORK=$(mktemp -d)
S="tmux -S $WORK/tmux.sock -f /dev/null"
cleanup() { $S kill-server 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
export LANG=C.UTF-8
fail() { echo "FAILED: $*"; exit 1; }
capture() { $S capture-pane -p -t t; }
# until the last non-blank row of the screen matches (at most 20 s)
wait_for() {
  for _ in $(seq 1 400); do capture | grep -qE -- "$1" && return 0; sleep 0.05; done
  capture; fail "timed out waiting for '$1'"
}
# CPU time of a process in clock ticks (user + system).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
bytes() { stat -c %s "$WORK/raw"; }
# send TEXT PROMPT-PATTERN: typed, Enter, until the screen shows the prompt.
send() { : > "$WORK/mark"; $S send-keys -t t -l "$1"; $S send-keys -t t Enter; wait_for "$2"; }

start_session() {
  : > "$WORK/raw"
  $S new-session -d -s t -x 80 -y 25 "$1" || fail "tmux"
  $S pipe-pane -t t -o "cat >> $WORK/raw"
}

# dravik: Registers, Threads, Break Points, Stack, Calls open; prints the
# CPU ticks, bytes and the final eip.
run_dravik() {
  # (a path in the command language cannot begin with '/': the log is
  # named from the work folder)
  start_session "cd $WORK && exec $DRAVIK $SAMPLE"
  wait_for '^ *> ?$'
  for k in "d r" "c t" "b v" "d s" "c c"; do
    set -- $k; $S send-keys -t t "M-$1"; sleep 0.2; $S send-keys -t t "$2"; sleep 0.2
  done
  $S send-keys -t t M-f; sleep 0.2; $S send-keys -t t c; sleep 0.2
  send "break sum_of_squares" '^ *> ?$'
  send "go" '^ *> ?$'
  pid=$($S display -p -t t '#{pane_pid}')
  c0=$(cpu_ticks "$pid"); b0=$(bytes)
  # (trace/assembly/into, typed as short as gdb's stepi)
  for _ in $(seq 1 $STEPS); do send "t/a/i" '^ *> ?$'; done
  c1=$(cpu_ticks "$pid"); b1=$(bytes)
  rm -f "$WORK/eip.log"
  send "log eip.log" '^ *> ?$'
  send "print {at %x} eip" '^ *> ?$'
  send "log" '^ *> ?$'
  eip=$(grep -oE '^at (0x)?[0-9a-fA-F]+' "$WORK/eip.log" | tail -1 | awk '{ print $2 }')
  $S kill-server 2>/dev/null
  echo "$((c1 - c0)) $((b1 - b0)) $(printf '%x' "0x${eip#0x}")"
}

run_gdb() {
  start_session "gdb -q -nx -tui $SAMPLE"
  wait_for '\(gdb\)'
  # (at the function's first instruction, where dravik's break point is)
  send "break *sum_of_squares" '\(gdb\) *$'
  send "run" '\(gdb\) *$'
  pid=$(pgrep -P "$($S display -p -t t '#{pane_pid}')" -x gdb || $S display -p -t t '#{pane_pid}')
  c0=$(cpu_ticks "$pid"); b0=$(bytes)
  for _ in $(seq 1 $STEPS); do send "stepi" '\(gdb\) *$'; done
  c1=$(cpu_ticks "$pid"); b1=$(bytes)
  send 'printf "at %x\n", $pc' '\(gdb\) *$'
  eip=$(capture | grep -oE 'at [0-9a-fA-F]+' | tail -1 | awk '{ print $2 }')
  $S kill-server 2>/dev/null
  echo "$((c1 - c0)) $((b1 - b0)) $(printf '%x' "0x${eip#0x}")"
}

[ -x "$DRAVIK" ] && [ -x "$SAMPLE" ] || fail "no $DRAVIK or $SAMPLE"
command -v gdb > /dev/null || fail "no gdb"
hz=$(getconf CLK_TCK)
: > "$WORK/pairs"
for p in $(seq 1 "$PAIRS"); do
  # Alternate which side goes first.
  if [ $((p % 2)) = 1 ]; then d=$(run_dravik); g=$(run_gdb); else g=$(run_gdb); d=$(run_dravik); fi
  set -- $d; dc=$1 db=$2 de=$3
  set -- $g; gc=$1 gb=$2 ge=$3
  [ "$de" = "$ge" ] || fail "pair $p: dravik ended at $de, gdb at $ge"
  echo "$dc $db $gc $gb" >> "$WORK/pairs"
  echo "pair $p: dravik ${dc} ticks ${db} bytes, gdb ${gc} ticks ${gb} bytes (both at $de)"
done
# min and median of a column of ratios
stats() { sort -g | awk '{ v[NR] = $1 } END { printf "min %.3f median %.3f", v[1], (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
echo "per stop over $STEPS steps, $PAIRS pairs, clock ticks of 1/$hz s; load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "CPU dravik/gdb:   $(awk '{ print $1 / ($3 > 0 ? $3 : 1) }' "$WORK/pairs" | stats)"
echo "bytes dravik/gdb: $(awk '{ print $2 / ($4 > 0 ? $4 : 1) }' "$WORK/pairs" | stats)"
echo "dravik bytes per stop: $(awk -v n=$STEPS '{ print $2 / n }' "$WORK/pairs" | stats)"
echo "gdb bytes per stop:    $(awk -v n=$STEPS '{ print $4 / n }' "$WORK/pairs" | stats)"
