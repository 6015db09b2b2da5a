# Writes a large gcc -m32 program for the windows benchmark (run at build
# time with cmake -P, so configuring stays quick): FILES source files of
# PER_FILE functions each, globals, and a main that starts
# a short chain of calls in the middle of the program, so that a stop there
# has a few frames, locals and a long list of functions and globals.
#   cmake -DOUT=folder -DFILES=n -DPER_FILE=n -P bench_program.cmake
math(EXPR total "${FILES} * ${PER_FILE}")
math(EXPR last "${total} - 1")
math(EXPR last_file "${FILES} - 1")
math(EXPR last_in_file "${PER_FILE} - 1")
file(MAKE_DIRECTORY ${OUT})
set(decls "")
foreach(k RANGE 0 ${last})
  string(APPEND decls "int bench_f${k}(int);\n")
endforeach()
file(WRITE ${OUT}/bench_decls.h "${decls}")
foreach(f RANGE 0 ${last_file})
  set(body "#include \"bench_decls.h\"\n")
  foreach(i RANGE 0 ${last_in_file})
    math(EXPR k "${f} * ${PER_FILE} + ${i}")
    math(EXPR next "(${k} + 1) % ${total}")
    # (one global for every routine)
    string(APPEND body "int bench_g${k} = ${k};\n")
    string(APPEND body
      "int bench_f${k}(int depth) {\n"
      "    int here = depth + bench_g${k};\n"
      "    int twice = here * 2;\n"
      "    if (depth > 0)\n"
      "        twice += bench_f${next}(depth - 1);\n"
      "    bench_g${k} = twice;\n"
      "    return twice - here;\n"
      "}\n")
  endforeach()
  file(WRITE ${OUT}/bench_m${f}.c "${body}")
endforeach()
math(EXPR middle "${total} / 2")
file(WRITE ${OUT}/bench_main.c
  "#include \"bench_decls.h\"\n"
  "int main(void) {\n"
  "    int result = bench_f${middle}(12);\n"
  "    return result & 1;\n"
  "}\n")
