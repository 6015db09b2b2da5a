# suite_resource_block(<target> SOURCES <source.rcs...> [STRINGS <messages.txt...>] [FIRST_STRING <id>]
#                      [BITMAPS <files...>])
# (FIRST_STRING: the message sources' strings below it are left out.)
# Writes the program's resource block with rescomp and appends it to the
# program after every link; a changed source relinks the program.
function(suite_resource_block target)
  cmake_parse_arguments(R "" "FIRST_STRING" "SOURCES;STRINGS;BITMAPS" ${ARGN})
  set(block ${CMAKE_CURRENT_BINARY_DIR}/${target}.blk)
  set(string_args "")
  if(R_FIRST_STRING)
    list(APPEND string_args --first-string ${R_FIRST_STRING})
  endif()
  foreach(s ${R_STRINGS})
    list(APPEND string_args --strings ${s})
  endforeach()
  add_custom_command(OUTPUT ${block}
    COMMAND rescomp -o ${block} ${string_args} ${R_SOURCES}
    DEPENDS rescomp ${R_SOURCES} ${R_STRINGS} ${R_BITMAPS}
    COMMENT "rescomp ${target}")
  add_custom_target(${target}_resources DEPENDS ${block})
  add_dependencies(${target} ${target}_resources)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${block})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND rescomp --append $<TARGET_FILE:${target}> ${block})
endfunction()
