# Benchmark, run by hand (not by CTest): time per stop and bytes written to
# the terminal per step in dravik with every kind of window open (Source,
# Assembly, Registers, Memory, Stack, Locals, Watches, Calls, Break Points,
# Log, Functions, Modules, Globals, Threads) on a 20,000-function program,
# against gdb's TUI in its fullest layout (registers over assembly), both
# doing the same 40 single instruction steps from the same break point in
# the same tmux size. The sides alternate in pairs; each side's CPU time
# and wall time per stop and bytes per step, min and median of the
# ratios and the load are printed, and both sides must end at the same
# instruction in every pair, or the measure FAILED.
#   cmake --build BUILD --target bench20k
#   bash windows_bench.sh BUILD_DIR [PAIRS]
# With SCREENS=folder, each side's last screen is left there; with
# PROFILE=file, perf records dravik's steps of the last pair there
# (perf report -i file); STOP=routine sets the break point for a program
# of another size written by bench_program.cmake.
BUILD=${1:?build folder}; PAIRS=${2:-5}
DRAVIK=$BUILD/binw/dravik PROGRAM=$BUILD/m32/bench20k STEPS=40 COLUMNS=160 ROWS=50
# The break point: the fifth call of the chain main starts in the middle of
# the program (see bench_program.cmake), so four frames lie under it.
STOP=${STOP:-bench_f10004}
. "$(dirname "$0")/tui_bench_lib.sh"

# dravik with the windows open; prints the CPU ticks, the wall time in ms,
# the bytes and the final eip.
run_dravik() {
  # (a path in the command language cannot begin with '/': the log is
  # named from the work folder)
  PROMPT_AT_CURSOR=0
  start_session "cd $WORK && exec $DRAVIK -noinvoke $PROGRAM" $COLUMNS $ROWS
  wait_for "$DP$END"
  send "break $STOP" "$DP"
  send "go" "$DP"
  send "examine/byte esp" "$DP"
  for k in "c s" "c a" "d r" "d s" "d l" "c c" "b v" "d o" "c f" "c m" "d g" "c t"; do
    menu $k
  done
  # a watched expression: the routine's argument
  menu d w; $S send-keys -t t Enter; wait_for 'Enter New Expression'
  $S send-keys -t t -l depth; $S send-keys -t t Enter; sleep 0.5
  menu f c
  wait_for "$DP$END"
  pid=$($S display -p -t t '#{pane_pid}')
  if [ -n "$PROFILE" ]; then
    perf record -q --call-graph dwarf -o "$PROFILE" -p "$pid" > /dev/null 2>&1 &
    perf_pid=$!
    sleep 0.5
  fi
  c0=$(cpu_ticks "$pid"); b0=$(bytes); w0=$(now_ms)
  dravik_steps
  w1=$(now_ms); settle; c1=$(cpu_ticks "$pid"); b1=$(bytes)
  if [ -n "$PROFILE" ]; then kill -INT "$perf_pid"; wait "$perf_pid"; fi
  keep_screen dravik
  eip=$(dravik_eip)
  $S kill-server 2>/dev/null
  echo "$((c1 - c0)) $((w1 - w0)) $((b1 - b0)) $eip"
}

run_gdb() {
  PROMPT_AT_CURSOR=1
  start_session "gdb -q -nx -tui $PROGRAM" $COLUMNS $ROWS
  wait_cursor "$GP$END"
  # gdb's fullest terminal layout: registers over assembly (the register
  # window takes the source window's place)
  send "layout split" "$GP"
  send "tui reg general" "$GP"
  # (at the routine's first instruction, where dravik's break point is)
  send "break *$STOP" "$GP"
  send "run" "$GP"
  pid=$(gdb_pid)
  c0=$(cpu_ticks "$pid"); b0=$(bytes); w0=$(now_ms)
  for _ in $(seq 1 $STEPS); do send "stepi" "$GP"; done
  w1=$(now_ms); settle; c1=$(cpu_ticks "$pid"); b1=$(bytes)
  keep_screen gdb
  eip=$(gdb_eip)
  $S kill-server 2>/dev/null
  echo "$((c1 - c0)) $((w1 - w0)) $((b1 - b0)) $eip"
}

[ -x "$DRAVIK" ] && [ -x "$PROGRAM" ] || fail "no $DRAVIK or $PROGRAM (build the bench20k target)"
command -v gdb > /dev/null || fail "no gdb"
hz=$(getconf CLK_TCK)
: > "$WORK/pairs"
for p in $(seq 1 "$PAIRS"); do
  run_pair "$p"
  set -- $d; dc=$1 dw=$2 db=$3 de=$4
  set -- $g; gc=$1 gw=$2 gb=$3 ge=$4
  [ -n "$de" ] && [ "$de" = "$ge" ] || fail "pair $p: dravik ended at $de, gdb at $ge"
  echo "$dc $dw $db $gc $gw $gb" >> "$WORK/pairs"
  echo "pair $p: dravik ${dc} ticks ${dw} ms ${db} bytes, gdb ${gc} ticks ${gw} ms ${gb} bytes (both at $de)"
done
ratio() { awk -v a=$1 -v b=$2 '{ print $a / ($b > 0 ? $b : 1) }' "$WORK/pairs" | stats; }
per() { awk -v a=$1 -v n=$STEPS -v k=$2 '{ print $a * k / n }' "$WORK/pairs" | stats; }
echo "over $STEPS steps, $PAIRS pairs, ${COLUMNS}x${ROWS}; load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "CPU ms per stop:  dravik $(per 1 $((1000 / hz)))  gdb $(per 4 $((1000 / hz)))"
echo "wall ms per stop: dravik $(per 2 1)  gdb $(per 5 1)"
echo "bytes per step:   dravik $(per 3 1)  gdb $(per 6 1)"
echo "CPU dravik/gdb:   $(ratio 1 4)"
echo "wall dravik/gdb:  $(ratio 2 5)"
echo "bytes dravik/gdb: $(ratio 3 6)"
