# Regular expressions: their own library, so that the rest of the
# application UI library and its users link them alike.
add_library(aui_regex STATIC ${CMAKE_CURRENT_SOURCE_DIR}/regex.cpp)

suite_gtest(aui_regex_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/regex/regex_test.cpp LIBS aui_regex)
suite_clang_fuzz(aui_regex_fuzz RUNS 30000 MAX_LEN 200
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/regex/regex_fuzz.cpp LIBS aui_regex)
