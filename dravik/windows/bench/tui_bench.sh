# Benchmark, run by hand (not by CTest): CPU time and bytes written to the
# terminal per stop of a 40-step instruction trace in dravik with five
# windows open, against gdb's TUI doing stepi 40 times, in the same tmux
# size in the same run. The sides alternate in pairs; min and median of
# each ratio, each side's figures and the load are printed, and both sides
# must end at the same instruction in every pair, or the measure FAILED.
#   bash tui_bench.sh BUILD_DIR [PAIRS]
# With SCREENS=folder, each side's last screen is left there.
BUILD=${1:?build folder}; PAIRS=${2:-5}
DRAVIK=$BUILD/binw/dravik SAMPLE=$BUILD/m32/sample STEPS=40
. "$(dirname "$0")/tui_bench_lib.sh"

# dravik: Registers, Threads, Break Points, Stack, Calls open; prints the
# CPU ticks, bytes and the final eip.
run_dravik() {
  # (a path in the command language cannot begin with '/': the log is
  # named from the work folder)
  PROMPT_AT_CURSOR=0
  start_session "cd $WORK && exec $DRAVIK $SAMPLE" 80 25
  wait_for "$DP$END"
  for k in "d r" "c t" "b v" "d s" "c c"; do
    menu $k
  done
  menu f c
  wait_for "$DP$END"
  send "break sum_of_squares" "$DP"
  send "go" "$DP"
  pid=$($S display -p -t t '#{pane_pid}')
  c0=$(cpu_ticks "$pid"); b0=$(bytes)
  dravik_steps
  settle; c1=$(cpu_ticks "$pid"); b1=$(bytes)
  keep_screen dravik
  eip=$(dravik_eip)
  $S kill-server 2>/dev/null
  echo "$((c1 - c0)) $((b1 - b0)) $eip"
}

run_gdb() {
  PROMPT_AT_CURSOR=1
  start_session "gdb -q -nx -tui $SAMPLE" 80 25
  wait_cursor "$GP$END"
  # (at the function's first instruction, where dravik's break point is)
  send "break *sum_of_squares" "$GP"
  send "run" "$GP"
  pid=$(gdb_pid)
  c0=$(cpu_ticks "$pid"); b0=$(bytes)
  for _ in $(seq 1 $STEPS); do send "stepi" "$GP"; done
  settle; c1=$(cpu_ticks "$pid"); b1=$(bytes)
  keep_screen gdb
  eip=$(gdb_eip)
  $S kill-server 2>/dev/null
  echo "$((c1 - c0)) $((b1 - b0)) $eip"
}

[ -x "$DRAVIK" ] && [ -x "$SAMPLE" ] || fail "no $DRAVIK or $SAMPLE"
command -v gdb > /dev/null || fail "no gdb"
hz=$(getconf CLK_TCK)
: > "$WORK/pairs"
for p in $(seq 1 "$PAIRS"); do
  run_pair "$p"
  set -- $d; dc=$1 db=$2 de=$3
  set -- $g; gc=$1 gb=$2 ge=$3
  [ -n "$de" ] && [ "$de" = "$ge" ] || fail "pair $p: dravik ended at $de, gdb at $ge"
  echo "$dc $db $gc $gb" >> "$WORK/pairs"
  echo "pair $p: dravik ${dc} ticks ${db} bytes, gdb ${gc} ticks ${gb} bytes (both at $de)"
done
echo "per stop over $STEPS steps, $PAIRS pairs, clock ticks of 1/$hz s; load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "CPU dravik/gdb:   $(awk '{ print $1 / ($3 > 0 ? $3 : 1) }' "$WORK/pairs" | stats)"
echo "bytes dravik/gdb: $(awk '{ print $2 / ($4 > 0 ? $4 : 1) }' "$WORK/pairs" | stats)"
echo "dravik bytes per stop: $(awk -v n=$STEPS '{ print $2 / n }' "$WORK/pairs" | stats)"
echo "gdb bytes per stop:    $(awk -v n=$STEPS '{ print $4 / n }' "$WORK/pairs" | stats)"
