# Shared by the gui's terminal tests: ui's tmux helpers (a private server,
# the demo's event log, golden screens) and waiting for a screen.
# Arguments of every test: demo program, golden folder, ui's test folder.
UI_TESTS=$3
. "$UI_TESTS/tmux_lib.sh"

# wait_screen NAME: until the pane's text equals the golden screen (at most 5 s).
wait_screen() {
  for _ in $(seq 1 100); do
    capture | cmp -s - "$GOLDEN/$1.txt" && return 0
    sleep 0.05
  done
  expect_screen "$1"
}
