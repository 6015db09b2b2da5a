#!/bin/sh
# Developer tool: writes steps.snap, the single-step fixture, from the
# stack-walk fixture's program built for PowerPC (-O0) and run under
# qemu-ppc: lr, ctr, cr and the integer registers before every step.
#   sh mksnap.sh > steps.snap
dir=$(cd "$(dirname "$0")" && pwd)
exec sh "$dir/../../../risc/tests/record_steps.sh" powerpc-linux-gnu qemu-ppc "" '$lr $ctr $cr'
