# suite_help_file(<target> OUTPUT <file> SOURCES <topic sources...> [FLAGS <helpc flags...>])
# Compiles topic sources into a help file with helpc. An OUTPUT inside binw/
# is part of the suite (it ships beside the programs that show it).
function(suite_help_file target)
  cmake_parse_arguments(H "" "OUTPUT" "SOURCES;FLAGS" ${ARGN})
  add_custom_command(OUTPUT ${H_OUTPUT}
    COMMAND helpc ${H_FLAGS} -o ${H_OUTPUT} ${H_SOURCES}
    DEPENDS helpc ${H_SOURCES}
    COMMENT "helpc ${target}")
  add_custom_target(${target} ALL DEPENDS ${H_OUTPUT})
  get_filename_component(dir ${H_OUTPUT} DIRECTORY)
  if(dir STREQUAL SUITE_BINW)
    set_property(GLOBAL APPEND PROPERTY SUITE_PARTS ${target})
  endif()
endfunction()
