# A help request of the application shows the topic of the debugger's help
# file in the viewer over the gui's windows; Escape ends it and the
# application goes on.
. "$(dirname "$0")/gui_tmux_lib.sh"
HELP_FILE=$(dirname "$DEMO")/qz.ihp
start --scene help --help-file "$HELP_FILE" --topic Contents
for _ in $(seq 1 100); do capture | sed -n 2p | grep -q 'Kelmor debugger help' && break; sleep 0.05; done
capture | sed -n 1p | grep -q '^ *Contents *$' || fail "no topic title: $(capture | sed -n 1p)"
capture | grep -q '<Break>' || fail "no topic body: $(capture | sed -n 1,8p)"
$S send-keys -t t Escape
wait_for "help closed"
wait_for shutdown
echo ok
