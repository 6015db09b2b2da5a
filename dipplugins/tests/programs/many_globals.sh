#!/usr/bin/env bash
# Writes one C file with more data symbols than one locals item of the own
# format holds: COUNT globals, every tenth a static that a routine reads.
#   many_globals.sh OUT.c COUNT
set -euo pipefail
out=$1 count=$2
{
  for ((k = 0; k < count; k++)); do
    if ((k % 10 == 0)); then echo "static int many_static_$k = $k;"; else echo "int many_global_$k = $k;"; fi
  done
  echo "int many_sum(void)"
  echo "{"
  echo "    int sum = 0;"
  for ((k = 0; k < count; k += 10)); do echo "    sum += many_static_$k;"; done
  echo "    return sum;"
  echo "}"
  echo "int main(void) { return many_sum() & 1; }"
} > "$out"
