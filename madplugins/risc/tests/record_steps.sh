#!/bin/sh
# Developer tool behind each RISC plug-in's mksnap.sh: builds the stack-walk
# fixture's program with a cross compiler, runs it under qemu and records
# with gdb-multiarch, from the entry of top, every stepi (and then every
# nexti) with the program counter, the machine's extra registers and the
# integer registers before it, and the program's text.
#   sh record_steps.sh TOOL-PREFIX QEMU "CFLAGS" "EXTRA-REGISTERS" > steps.snap
# e.g. sh record_steps.sh powerpc-linux-gnu qemu-ppc "" '$lr $ctr $cr'
set -e
prefix=$1 qemu=$2 cflags=$3 extra=$4
dir=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck disable=SC2086  # the flags are words of their own
"$prefix-gcc" -O0 -g -static -nostdlib $cflags -o "$tmp/rec" "$dir/../../ppc/tests/walk/start.c"
regs=""
fmt=""
for r in $extra; do regs="$regs, $r"; fmt="$fmt %#x"; done
for i in $(seq 0 31); do regs="$regs,\$r$i"; done
fmt="$fmt$(for i in $(seq 0 31); do printf ' %%#x'; done)"
for mode in stepi nexti; do
  port=$((20000 + ($$ + ${#mode}) % 20000))
  "$qemu" -g $port "$tmp/rec" & pid=$!
  sleep 0.5
  cat > "$tmp/cmds" <<GDB
target remote :$port
break top
continue
set \$i = 0
while \$i < 80
  printf "$mode %#x$fmt\n", \$pc$regs
  $mode
  set \$i = \$i + 1
end
kill
GDB
  gdb-multiarch -q -batch -nx -x "$tmp/cmds" "$tmp/rec" 2>/dev/null | grep "^$mode " || true
  wait $pid 2>/dev/null || true
done
"$prefix-objdump" -h "$tmp/rec" | awk '$2 == ".text" { print $3, $4, $6 }' | { read -r size vma off; \
  printf 'mem 0x%s ' "$vma"; dd if="$tmp/rec" bs=1 skip=$((0x$off)) count=$((0x$size)) 2>/dev/null | od -An -v -tx1 | tr -d ' \n'; echo; }
