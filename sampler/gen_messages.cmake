# Turns messages.txt into a header with the message ids and the English and
# Japanese text tables, so that ids and texts come from one source.
# Usage: cmake -DIN=<txt> -DOUT=<header> -P gen_messages.cmake
file(STRINGS ${IN} lines ENCODING UTF-8)
set(first 16)
set(last 108)
math(EXPR count "${last} - ${first} + 1")
foreach(i RANGE ${first} ${last})
  set(en_${i} "")
  set(ja_${i} "")
endforeach()
set(ids "")
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^([0-9]+)\t([A-Za-z0-9]+)\t([^\t]*)\t([^\t]*)$")
    message(FATAL_ERROR "${IN}: bad entry '${line}'")
  endif()
  set(id ${CMAKE_MATCH_1})
  set(name ${CMAKE_MATCH_2})
  set(en "${CMAKE_MATCH_3}")
  set(ja "${CMAKE_MATCH_4}")
  if(id LESS first OR id GREATER last)
    message(FATAL_ERROR "${IN}: id ${id} outside ${first}..${last}")
  endif()
  if(DEFINED seen_${id})
    message(FATAL_ERROR "${IN}: id ${id} twice")
  endif()
  set(seen_${id} 1)
  foreach(text IN ITEMS "${en}" "${ja}")
    string(REPLACE "\\n" "" plain "${text}")
    if(plain MATCHES "[\"\\\\]")
      message(FATAL_ERROR "${IN}: only \\n may stand in '${text}'")
    endif()
  endforeach()
  set(en_${id} "${en}")
  set(ja_${id} "${ja}")
  string(APPEND ids "    kMsg${name} = ${id},\n")
endforeach()
set(en_table "")
set(ja_table "")
foreach(i RANGE ${first} ${last})
  string(APPEND en_table "    \"${en_${i}}\",\n")
  string(APPEND ja_table "    \"${ja_${i}}\",\n")
endforeach()
set(content "// Generated from sampler/messages.txt; do not edit.
#pragma once

#include <cstdint>

enum SamplerMessageId : uint16_t {
${ids}};

inline constexpr uint16_t kSamplerMessageFirst = ${first};
inline constexpr uint16_t kSamplerMessageLast = ${last};

// Language 0 (English) and language 1 (Japanese), by id - kSamplerMessageFirst.
inline constexpr const char *kSamplerMessageTexts[2][${count}] = {{
${en_table}}, {
${ja_table}}};
")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE ${OUT} "${content}")
