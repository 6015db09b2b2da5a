# Turns mad_host_texts.txt into a header with the MadHostTextId names and the
# text array, so that the ids and the texts come from one source.
# Usage: cmake -DIN=<txt> -DOUT=<header> -P gen_mad_texts.cmake
file(STRINGS ${IN} lines ENCODING UTF-8)
set(ids "")
set(texts "")
set(n 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^#")
    continue()
  endif()
  if(NOT line MATCHES "^([A-Za-z0-9_]+)\t(.*)$")
    message(FATAL_ERROR "${IN}: bad entry '${line}'")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(text "${CMAKE_MATCH_2}")
  if(text MATCHES "[\"\\\\]")
    message(FATAL_ERROR "${IN}: quotes and backslashes are not allowed in '${text}'")
  endif()
  string(APPEND ids "    kMadText${name} = ${n},\n")
  string(APPEND texts "    \"${text}\",\n")
  math(EXPR n "${n} + 1")
endforeach()
set(content "// Generated from dig/mad_host_texts.txt; do not edit.
#pragma once

#include <cstdint>

enum MadHostTextIdValue : uint16_t {
${ids}    kMadTextCount = ${n},
};

inline constexpr const char *kMadHostTexts[${n}] = {
${texts}};
")
# Only rewrite when changed, so that dependents do not rebuild needlessly.
if(EXISTS ${OUT})
  file(READ ${OUT} old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE ${OUT} "${content}")
