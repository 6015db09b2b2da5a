#!/usr/bin/env bash
# Writes a multi-file C program for the reader's tests: FILES files of FUNCS
# functions each (global and static ones, nested blocks, locals, structures,
# arrays, enumerations), plus main.c.
#   generate.sh OUTDIR FILES FUNCS
set -euo pipefail
out=$1 files=$2 funcs=$3
mkdir -p "$out"
for ((f = 0; f < files; f++)); do
  {
    echo "/* generated */"
    echo "struct point_$f { int x, y; char tag[8]; unsigned flags : 3; };"
    echo "enum colour_$f { red_$f, green_$f = 5, blue_$f };"
    echo "typedef unsigned char byte_$f;"
    echo "int counter_$f;"
    echo "static struct point_$f origin_$f;"
    for ((i = 0; i < funcs; i++)); do
      if ((i % 3 == 0)); then kind=static; else kind=""; fi
      echo "$kind int f${f}_$i(int a, int b)"
      echo "{"
      echo "    int sum = a;"
      if ((i % 2 == 0)); then
        echo "    for (int k = 0; k < b; k++) {"
        echo "        int sq = k * k;"
        echo "        sum += sq;"
        echo "    }"
      fi
      if ((i % 4 == 1)); then
        echo "    struct point_$f p = origin_$f;"
        echo "    p.x = sum;"
        echo "    byte_$f tiny[4] = {1, 2, 3, 4};"
        echo "    sum += p.x + tiny[a & 3];"
      fi
      if ((i % 5 == 2)); then
        echo "    enum colour_$f c = green_$f;"
        echo "    if (c == green_$f)"
        echo "        sum++;"
      fi
      if ((i > 0)); then echo "    sum += f${f}_$((i - 1))(b, a);"; fi
      echo "    counter_$f += sum;"
      echo "    return sum;"
      echo "}"
      echo
    done
    echo "int entry_$f(int n) { return f${f}_$((funcs - 1))(n, 1); }"
  } > "$out/unit$f.c"
done
{
  for ((f = 0; f < files; f++)); do echo "int entry_$f(int n);"; done
  echo "int main(int argc, char **argv)"
  echo "{"
  echo "    int total = 0;"
  echo "    (void)argv;"
  for ((f = 0; f < files; f++)); do echo "    total += entry_$f(argc);"; done
  echo "    return total & 1;"
  echo "}"
} > "$out/main.c"
