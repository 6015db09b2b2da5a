#!/bin/sh
# Developer tool: writes rec.snap, the stack-walk fixture. Builds start.c for
# PowerPC at -O0, runs it under qemu-ppc, stops it in leaf with gdb-multiarch
# and records the registers, the stack, the program's text and gdb's
# backtrace and single steps.
#   sh mksnap.sh > rec.snap
set -e
dir=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
port=$((20000 + $$ % 20000))
trap 'kill $qemu 2>/dev/null; rm -rf "$tmp"' EXIT
powerpc-linux-gnu-gcc -O0 -g -static -nostdlib -o "$tmp/rec" "$dir/start.c"
qemu-ppc -g $port "$tmp/rec" & qemu=$!
sleep 0.5
gdb-multiarch -q -batch -nx "$tmp/rec" -ex "target remote :$port" \
  -ex 'break leaf' -ex 'continue' \
  -ex 'printf "reg r1 %#x\n", $r1' -ex 'printf "reg r31 %#x\n", $r31' -ex 'printf "reg lr %#x\n", $lr' \
  -ex 'printf "reg pc %#x\n", $pc' -ex 'printf "reg ctr %#x\n", $ctr' -ex 'printf "reg cr %#x\n", $cr' \
  -ex 'printf "reg r3 %#x\n", $r3' \
  -ex "dump binary memory $tmp/stack.bin \$r1 \$r1+1024" \
  -ex 'printf "stack %#x\n", $r1' \
  -ex 'bt' -ex 'kill' > "$tmp/gdb.out" 2>&1
grep '^reg ' "$tmp/gdb.out"
grep '^stack ' "$tmp/gdb.out" | { read -r _ base; printf 'mem %s ' "$base"; od -An -v -tx1 "$tmp/stack.bin" | tr -d ' \n'; echo; }
for f in leaf mid top main; do
  powerpc-linux-gnu-nm "$tmp/rec" | awk -v f=$f '$3 == f { print "sym 0x" $1, $3 }'
done
# The functions' code, as linked.
for f in leaf mid top main; do
  powerpc-linux-gnu-nm -S "$tmp/rec" | awk -v f=$f '$4 == f { print $1, $2 }' | { read -r vma size; \
    off=$(powerpc-linux-gnu-objdump -h "$tmp/rec" | awk '$2 == ".text" { print $4, $6 }'); \
    tvma=${off% *}; toff=${off#* }; \
    printf 'mem 0x%s ' "$vma"; dd if="$tmp/rec" bs=1 skip=$((0x$toff + 0x$vma - 0x$tvma)) count=$((0x$size)) 2>/dev/null | od -An -v -tx1 | tr -d ' \n'; echo; }
done
grep '^#' "$tmp/gdb.out" | sed -n 's/^#\([0-9]*\) *\(0x[0-9a-f]*\) in \([a-z_]*\).*/bt \2 \3/p; s/^#0 *\([a-z_]*\) .*/bt0 \1/p'
