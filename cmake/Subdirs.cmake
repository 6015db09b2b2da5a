# suite_add_subfolders(): add every direct subfolder that has a CMakeLists.txt,
# so that each component's folder is self-contained and nobody edits a shared list.
function(suite_add_subfolders)
  file(GLOB subs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT subs)
  foreach(d ${subs})
    if(IS_DIRECTORY ${d} AND EXISTS ${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()
