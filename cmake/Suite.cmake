# Small helpers shared by every folder's CMakeLists.

# suite_gtest(<name> SOURCES <files...> [LIBS <libs...>])
# A GoogleTest executable registered with CTest, test by test, with KELMOR set
# to the build tree and SUITE_SOURCE_DIR / SUITE_BUILD_DIR compiled in.
function(suite_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  # Tests find fixtures and built programs through these two paths.
  target_compile_definitions(${name} PRIVATE
    SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SUITE_BUILD_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 ENVIRONMENT "KELMOR=${CMAKE_BINARY_DIR}")
endfunction()

# suite_m32_program(<name> <source.c> [WITH_INFO] [extra gcc flags...])
# A small 32-bit x86 C test program built with the system compiler, as the
# debugger's and sampler's users build theirs.  Output: ${CMAKE_BINARY_DIR}/m32/<name>
# WITH_INFO appends the debugger's own debug information, converted from the
# program's DWARF, to the executable (it still runs, and binutils still read it).
function(suite_m32_program name src)
  set(out ${CMAKE_BINARY_DIR}/m32/${name})
  set(flags ${ARGN})
  set(info_command "")
  set(info_depends "")
  list(FIND flags WITH_INFO with_info)
  if(NOT with_info EQUAL -1)
    list(REMOVE_AT flags ${with_info})
    set(info_command COMMAND $<TARGET_FILE:dwarf2dbg> --append -o ${out} ${out})
    set(info_depends dwarf2dbg)
  endif()
  # Further C sources among the flags (the program's other files) are inputs too.
  set(extra_sources "")
  foreach(f ${flags})
    if(f MATCHES "\\.c$")
      list(APPEND extra_sources ${f})
    endif()
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/m32
    COMMAND gcc -m32 -g -O0 ${flags} -o ${out} ${src}
    ${info_command}
    DEPENDS ${src} ${info_depends} ${extra_sources}
    COMMENT "gcc -m32 ${name}")
  add_custom_target(m32_${name} ALL DEPENDS ${out})
endfunction()

# libFuzzer targets are built with clang beside the main build, and only where
# clang's fuzzer and sanitizer run-times really link (clang alone is not enough).
find_program(SUITE_CLANGXX NAMES clang++ clang++-14)
if(SUITE_CLANGXX AND NOT DEFINED SUITE_FUZZ_WORKS)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz_probe.cpp
    "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }\n")
  execute_process(COMMAND ${SUITE_CLANGXX} -fsanitize=fuzzer,address,undefined ${CMAKE_BINARY_DIR}/fuzz_probe.cpp
                          -o ${CMAKE_BINARY_DIR}/fuzz_probe
                  RESULT_VARIABLE fuzz_probe_result OUTPUT_QUIET ERROR_QUIET)
  if(fuzz_probe_result EQUAL 0)
    set(SUITE_FUZZ_WORKS ON CACHE INTERNAL "")
  else()
    set(SUITE_FUZZ_WORKS OFF CACHE INTERNAL "")
  endif()
endif()

# suite_clang_fuzz(<name> SOURCES <files...> [DEPENDS <files...>] [FLAGS <flags...>]
#                  [RUNS <n> MAX_LEN <n>] [NO_TEST])
# A libFuzzer program <build>/fuzz/<name> over the outside input one reader
# takes; CTest runs it briefly (RUNS inputs of at most MAX_LEN bytes) unless
# NO_TEST, and it can be run longer by hand. Nothing happens without a
# working clang fuzzer; SUITE_FUZZ_WORKS tells the caller.
function(suite_clang_fuzz name)
  cmake_parse_arguments(F "NO_TEST" "RUNS;MAX_LEN" "SOURCES;DEPENDS;FLAGS" ${ARGN})
  if(NOT SUITE_FUZZ_WORKS)
    return()
  endif()
  set(out ${CMAKE_BINARY_DIR}/fuzz/${name})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fuzz
    COMMAND ${SUITE_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -I${CMAKE_SOURCE_DIR} -I${CMAKE_BINARY_DIR}/generated ${F_SOURCES} ${F_FLAGS} -o ${out}
    DEPENDS ${F_SOURCES} ${F_DEPENDS}
    COMMENT "clang++ -fsanitize=fuzzer ${name}")
  add_custom_target(${name} ALL DEPENDS ${out})
  if(NOT F_NO_TEST)
    add_test(NAME ${name} COMMAND ${out} -runs=${F_RUNS} -max_len=${F_MAX_LEN} -seed=1)
    set_tests_properties(${name} PROPERTIES TIMEOUT 120)
  endif()
endfunction()
