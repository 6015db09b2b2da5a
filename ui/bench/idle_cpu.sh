#!/bin/bash
# CPU time ui-demo uses while it waits for input, in a real terminal (tmux).
# usage: idle_cpu.sh path/to/ui-demo [seconds]
DEMO=$1
SECS=${2:-5}
S="tmux -L uibench$$ -f /dev/null"
trap '$S kill-server 2>/dev/null' EXIT
$S new-session -d -s t -x 80 -y 25 "$DEMO --scene overlap"
sleep 0.5
pid=$($S display -p -t t '#{pane_pid}')
ticks() { awk '{print $14 + $15}' /proc/$pid/stat; }
before=$(ticks)
sleep "$SECS"
after=$(ticks)
hz=$(getconf CLK_TCK)
echo "idle for ${SECS}s: $((after - before)) clock ticks of CPU (1/$hz s each)"
