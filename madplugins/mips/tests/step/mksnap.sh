#!/bin/sh
# Developer tool: writes steps.snap, the single-step fixture, from the
# stack-walk fixture's program built for MIPS (big-endian, -O0, no PIC) and
# run under qemu-mips: the integer registers before every step.
#   sh mksnap.sh > steps.snap
dir=$(cd "$(dirname "$0")" && pwd)
exec sh "$dir/../../../risc/tests/record_steps.sh" mips-linux-gnu qemu-mips "-fno-pic -mno-abicalls -Wl,-e,_start" ""
