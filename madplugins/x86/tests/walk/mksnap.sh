#!/bin/sh
# Developer tool: writes rec32.snap, the stack-walk fixture. Builds rec.c as a
# 32-bit -O0 program, stops it in leaf under gdb and records the registers,
# the stack, the program's text, its function symbols and gdb's backtrace.
#   sh mksnap.sh > rec32.snap
set -e
dir=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
gcc -m32 -O0 -g -fno-omit-frame-pointer -fno-pie -no-pie -o "$tmp/rec32" "$dir/rec.c"
gdb -q -batch -nx "$tmp/rec32" \
  -ex 'break leaf' -ex 'run' \
  -ex 'printf "reg eax %#x\n", $eax' -ex 'printf "reg ebx %#x\n", $ebx' -ex 'printf "reg ecx %#x\n", $ecx' \
  -ex 'printf "reg edx %#x\n", $edx' -ex 'printf "reg esi %#x\n", $esi' -ex 'printf "reg edi %#x\n", $edi' \
  -ex 'printf "reg ebp %#x\n", $ebp' -ex 'printf "reg esp %#x\n", $esp' -ex 'printf "reg eip %#x\n", $eip' \
  -ex 'printf "reg eflags %#x\n", $eflags' -ex 'printf "reg cs %#x\n", $cs' -ex 'printf "reg ss %#x\n", $ss' \
  -ex 'printf "reg ds %#x\n", $ds' -ex 'printf "reg es %#x\n", $es' \
  -ex "dump binary memory $tmp/stack.bin \$esp \$esp+1024" \
  -ex 'printf "stack %#x\n", $esp' \
  -ex 'bt' > "$tmp/gdb.out" 2>&1
grep '^reg ' "$tmp/gdb.out"
grep '^stack ' "$tmp/gdb.out" | { read -r _ base; printf 'mem %s ' "$base"; od -An -v -tx1 "$tmp/stack.bin" | tr -d ' \n'; echo; }
# The program's text section as loaded.
objdump -h "$tmp/rec32" | awk '$2 == ".text" { print $4, $6 }' | { read -r vma off; \
  size=$(objdump -h "$tmp/rec32" | awk '$2 == ".text" { print $3 }'); \
  printf 'mem 0x%s ' "$vma"; dd if="$tmp/rec32" bs=1 skip=$((0x$off)) count=$((0x$size)) 2>/dev/null | od -An -v -tx1 | tr -d ' \n'; echo; }
nm "$tmp/rec32" | awk '$2 ~ /^[tT]$/ { print "sym 0x" $1, $3 }'
# gdb's frames: frame 0 is leaf itself, then the return addresses.
grep '^#' "$tmp/gdb.out" | sed -n 's/^#\([0-9]*\) *\(0x[0-9a-f]*\) in \([a-z_]*\).*/bt \2 \3/p; s/^#0 *\([a-z_]*\) .*/bt0 \1/p'
