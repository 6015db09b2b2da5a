#!/usr/bin/env bash
# The main job: the debugger on the bundled sample program.
set -euo pipefail
build=${1:-build}
if [ -x "$build/binw/dravik" ] && [ -t 0 ] && [ -t 1 ]; then
  exec "$build/binw/dravik" "$build/m32/sample"
fi
exec "$build/binw/dravik-batch" "$build/m32/sample" < tools/demo.dbg
