# Small helpers shared by every folder's CMakeLists.

# What is not the suite's own stays out of binw/: test programs, test plug-ins
# and test traps under tests/, benchmarks under bench/.
set(SUITE_TEST_DIR ${CMAKE_BINARY_DIR}/tests)
set(SUITE_TEST_PLUGINS ${SUITE_TEST_DIR}/plugins)
set(SUITE_TEST_TRAPS ${SUITE_TEST_DIR}/traps)
set(SUITE_BENCH_DIR ${CMAKE_BINARY_DIR}/bench)

# suite_gtest(<name> SOURCES <files...> [LIBS <libs...>] [DEPENDS <targets...>] [TIMEOUT <seconds>]
#             [MAIN <library>])
# A GoogleTest executable registered with CTest, test by test, with KELMOR set
# to the build tree and SUITE_SOURCE_DIR / SUITE_BUILD_DIR compiled in.
# DEPENDS names what the tests run or load besides their own program (the
# debugger, plug-ins, traps, m32_<program>); building the test builds them.
# TIMEOUT is each test's time limit (120 seconds unless given). MAIN is a
# library with the program's main in place of GoogleTest's (one that wires
# a program's parts before the tests run). LABEL is the CTest label of its
# tests (one of SUITE_TEST_LABELS): "unit" for tests that run in their own
# process, "batch" for those that run the suite's programs (the default of
# a test with DEPENDS), "tmux", "xvfb" and "remote" for those that need a
# terminal, an X server or the remote links.
set(SUITE_TEST_LABELS unit batch tmux xvfb fuzz remote)
#
# REMOTE_RERUN runs the tests a second time, named remote/<test> and
# labelled remote, with SUITE_BATCH_TRAP=dostrel: their dravik-batch
# transcripts then go through a dostrel of their own and the client trap,
# as a remote board, and must read as they do locally.
function(suite_gtest name)
  cmake_parse_arguments(T "REMOTE_RERUN" "TIMEOUT;MAIN;LABEL" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_LABEL)
    if(T_DEPENDS)
      set(T_LABEL batch)
    else()
      set(T_LABEL unit)
    endif()
  endif()
  if(NOT T_LABEL IN_LIST SUITE_TEST_LABELS)
    message(FATAL_ERROR "suite_gtest(${name}): label ${T_LABEL} is none of ${SUITE_TEST_LABELS}")
  endif()
  if(NOT T_MAIN)
    set(T_MAIN GTest::gtest_main)
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SUITE_TEST_DIR})
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${T_MAIN} GTest::gtest test_support Threads::Threads)
  # Tests find fixtures and built programs through these two paths.
  target_compile_definitions(${name} PRIVATE
    SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SUITE_BUILD_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS ${T_LABEL} ENVIRONMENT "KELMOR=${CMAKE_BINARY_DIR}")
  if(T_REMOTE_RERUN)
    add_dependencies(${name} batch-through-dostrel dostrel tcplink trelm)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "remote/"
      PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS remote
                 ENVIRONMENT "KELMOR=${CMAKE_BINARY_DIR};SUITE_BATCH_TRAP=dostrel")
  endif()
endfunction()

# suite_bench(<name> SOURCES <files...> [LIBS <libs...>] [DEPENDS <targets...>])
# A benchmark program <build>/bench/<name>: built with the tests, run by hand,
# never by CTest. SUITE_BUILD_DIR is compiled in as for the tests.
function(suite_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SUITE_BENCH_DIR})
  target_link_libraries(${name} PRIVATE ${B_LIBS} test_support)
  target_compile_definitions(${name} PRIVATE SUITE_BUILD_DIR="${CMAKE_BINARY_DIR}")
  if(B_DEPENDS)
    add_dependencies(${name} ${B_DEPENDS})
  endif()
endfunction()

# suite_m32_program(<name> <source.c> [WITH_INFO] [extra gcc flags...])
# A small 32-bit x86 C test program built with the system compiler, as the
# debugger's and sampler's users build theirs.  Output: ${CMAKE_BINARY_DIR}/m32/<name>
# WITH_INFO appends the debugger's own debug information, converted from the
# program's DWARF, to the executable (it still runs, and binutils still read it).
# A program that needs a library of m32/ finds it beside itself
# (-Wl,-rpath,$ORIGIN), so that the build tree can be moved.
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
    COMMENT "gcc -m32 ${name}" VERBATIM)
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

# suite_library_sources(<out> <libs...>)
# The C++ sources of static libraries and of the static libraries they link,
# as absolute paths, so that a libFuzzer program compiles the same code with
# clang. Other files the libraries list (generated headers) go to <out>_DEPENDS.
function(suite_library_sources out)
  set(todo ${ARGN})
  set(seen "")
  set(sources "")
  set(depends "")
  while(todo)
    list(POP_FRONT todo lib)
    if(NOT TARGET ${lib} OR lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(type ${lib} TYPE)
    if(NOT type STREQUAL "STATIC_LIBRARY")
      continue()
    endif()
    get_target_property(dir ${lib} SOURCE_DIR)
    get_target_property(files ${lib} SOURCES)
    foreach(f ${files})
      if(NOT IS_ABSOLUTE ${f})
        set(f ${dir}/${f})
      endif()
      if(f MATCHES "\\.cpp$")
        list(APPEND sources ${f})
      else()
        list(APPEND depends ${f})
      endif()
    endforeach()
    get_target_property(links ${lib} LINK_LIBRARIES)
    if(links)
      list(APPEND todo ${links})
    endif()
    # Generated tables a library waits for are built before the fuzz program too.
    get_target_property(waits ${lib} MANUALLY_ADDED_DEPENDENCIES)
    if(waits)
      list(APPEND depends ${waits})
    endif()
  endwhile()
  set(${out} ${sources} PARENT_SCOPE)
  set(${out}_DEPENDS ${depends} PARENT_SCOPE)
endfunction()

# suite_clang_fuzz(<name> SOURCES <files...> [LIBS <static libs...>] [DEPENDS <files...>]
#                  [FLAGS <flags...>] [RUNS <n> MAX_LEN <n>] [CORPUS <seed files...>] [NO_TEST])
# A libFuzzer program <build>/fuzz/<name> over the outside input one reader
# takes, built with clang whatever the main compiler is: SOURCES and the
# sources of the static LIBS (and of what they link) are compiled into it.
# CTest runs it briefly (RUNS inputs of at most MAX_LEN bytes, from the
# CORPUS seeds, files or folders of them, copied into a folder of the run's own) unless NO_TEST, and it
# can be run longer by hand. A failing input is kept in
# <build>/fuzz/<name>.found. Nothing happens without a working clang fuzzer;
# SUITE_FUZZ_WORKS tells the caller.
function(suite_clang_fuzz name)
  cmake_parse_arguments(F "NO_TEST" "RUNS;MAX_LEN" "SOURCES;LIBS;DEPENDS;FLAGS;CORPUS" ${ARGN})
  if(NOT SUITE_FUZZ_WORKS)
    return()
  endif()
  suite_library_sources(lib_sources ${F_LIBS})
  set(out ${CMAKE_BINARY_DIR}/fuzz/${name})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fuzz
    COMMAND ${SUITE_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -I${CMAKE_SOURCE_DIR} -I${CMAKE_BINARY_DIR}/generated ${F_SOURCES} ${lib_sources} ${F_FLAGS} -o ${out}
    DEPENDS ${F_SOURCES} ${lib_sources} ${lib_sources_DEPENDS} ${F_DEPENDS}
    COMMENT "clang++ -fsanitize=fuzzer ${name}")
  add_custom_target(${name} ALL DEPENDS ${out})
  if(NOT F_NO_TEST)
    add_test(NAME ${name} COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/run_fuzz.sh ${out} ${F_RUNS} ${F_MAX_LEN}
                                  ${CMAKE_BINARY_DIR}/fuzz/${name}.found ${F_CORPUS})
    set_tests_properties(${name} PROPERTIES TIMEOUT 120 LABELS fuzz)
  endif()
endfunction()

# suite_label_tests(): every test this folder added with add_test that has no
# label yet gets one by its name: tmux, xvfb and fuzz runs by that word in
# their name, anything else is a unit check. Called at the end of each folder
# that adds tests so.
function(suite_label_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(t ${tests})
    get_test_property(${t} LABELS labels)
    if(labels)
      continue()
    endif()
    set(label unit)
    foreach(kind tmux xvfb fuzz)
      if(t MATCHES "${kind}")
        set(label ${kind})
      endif()
    endforeach()
    set_tests_properties(${t} PROPERTIES LABELS ${label})
  endforeach()
endfunction()
