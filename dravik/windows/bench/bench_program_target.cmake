# The windows benchmark's 20,000-function gcc -m32 program, m32/bench20k.
# Compiling it takes most of a minute, so it is built only on asking:
#   cmake --build BUILD --target bench20k
set(bench_files 20)
set(bench_per_file 1000)
set(bench_dir ${CMAKE_BINARY_DIR}/m32src/bench20k)
set(bench_out ${CMAKE_BINARY_DIR}/m32/bench20k)
set(bench_script ${CMAKE_CURRENT_LIST_DIR}/bench_program.cmake)
set(bench_sources ${bench_dir}/bench_main.c)
math(EXPR bench_last_file "${bench_files} - 1")
foreach(f RANGE 0 ${bench_last_file})
  list(APPEND bench_sources ${bench_dir}/bench_m${f}.c)
endforeach()
add_custom_command(OUTPUT ${bench_sources} ${bench_dir}/bench_decls.h
  COMMAND ${CMAKE_COMMAND} -DOUT=${bench_dir} -DFILES=${bench_files} -DPER_FILE=${bench_per_file}
          -P ${bench_script}
  DEPENDS ${bench_script}
  COMMENT "writing the 20,000-function benchmark program")
add_custom_command(OUTPUT ${bench_out}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/m32
  COMMAND gcc -m32 -g -O0 -no-pie -o ${bench_out} ${bench_sources}
  COMMAND $<TARGET_FILE:dwarf2dbg> --append -o ${bench_out} ${bench_out}
  DEPENDS ${bench_sources} ${bench_dir}/bench_decls.h dwarf2dbg
  COMMENT "gcc -m32 bench20k")
add_custom_target(bench20k DEPENDS ${bench_out})
