# A 40-file gcc -m32 program for the all-modules search, written into the
# build folder: some files hold the word "needle" once or twice, one file is
# compiled twice (two modules name it), and the last numbered file is long
# with its match at the end, so that a search can be stopped inside it.
set(search_dir ${CMAKE_BINARY_DIR}/m32src/search40)
file(MAKE_DIRECTORY ${search_dir})
file(WRITE ${search_dir}/shared.h.in
  "static inline int shared_step(int x) {\n    return x + 1; /* needle in the shared header */\n}\n")
configure_file(${search_dir}/shared.h.in ${search_dir}/shared.h COPYONLY)
set(search_sources "")
set(search_calls "")
foreach(k RANGE 0 39)
  set(body "#include \"shared.h\"\nint f${k}(int x) {\n    int total = x;\n    total += shared_step(x);\n")
  math(EXPR r "${k} % 3")
  if(r EQUAL 0)
    string(APPEND body "    total += ${k}; /* a needle here */\n    total -= 1; /* and a second needle */\n")
  endif()
  if(k EQUAL 39)
    foreach(n RANGE 1 1200)
      string(APPEND body "    total += ${n} % 7;\n")
    endforeach()
    string(APPEND body "    total ^= 3; /* the needle at the end */\n")
  endif()
  string(APPEND body "    return total;\n}\n")
  file(WRITE ${search_dir}/m${k}.c.in "${body}")
  configure_file(${search_dir}/m${k}.c.in ${search_dir}/m${k}.c COPYONLY)
  list(APPEND search_sources ${search_dir}/m${k}.c)
  string(APPEND search_calls "int f${k}(int);\n")
endforeach()
string(APPEND search_calls "int main(void) {\n    int sum = 0;\n")
foreach(k RANGE 0 39)
  string(APPEND search_calls "    sum += f${k}(${k});\n")
endforeach()
string(APPEND search_calls "    return sum & 1;\n}\n")
file(WRITE ${search_dir}/main.c.in "${search_calls}")
configure_file(${search_dir}/main.c.in ${search_dir}/main.c COPYONLY)
file(WRITE ${search_dir}/twice.c.in
  "static int twice_seen;\n__attribute__((constructor)) static void count_twice(void) {\n"
  "    twice_seen += 1; /* a needle in a file of two modules */\n}\n")
configure_file(${search_dir}/twice.c.in ${search_dir}/twice.c COPYONLY)
suite_m32_program(search40 ${search_dir}/main.c ${search_sources} ${search_dir}/twice.c ${search_dir}/twice.c
  WITH_INFO -no-pie)
