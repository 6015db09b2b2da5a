#!/bin/sh
# Developer tool: writes steps.snap, the single-step fixture. Builds the
# stack-walk fixture's program for MIPS (big-endian, -O0, no PIC), runs it
# under qemu-mips and records with gdb-multiarch, from the entry of top,
# every stepi (and then every nexti) with the program counter and the
# integer registers before it, and the program's text.
#   sh mksnap.sh > steps.snap
set -e
dir=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mips-linux-gnu-gcc -O0 -g -static -nostdlib -fno-pic -mno-abicalls -Wl,-e,_start -o "$tmp/rec" "$dir/../../../ppc/tests/walk/start.c"
regs=""
for i in $(seq 0 31); do regs="$regs,\$r$i"; done
fmt=$(for i in $(seq 0 31); do printf ' %%#x'; done)
for mode in stepi nexti; do
  port=$((20000 + ($$ + ${#mode}) % 20000))
  qemu-mips -g $port "$tmp/rec" & qemu=$!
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
  wait $qemu 2>/dev/null || true
done
mips-linux-gnu-objdump -h "$tmp/rec" | awk '$2 == ".text" { print $3, $4, $6 }' | { read -r size vma off; \
  printf 'mem 0x%s ' "$vma"; dd if="$tmp/rec" bs=1 skip=$((0x$off)) count=$((0x$size)) 2>/dev/null | od -An -v -tx1 | tr -d ' \n'; echo; }
