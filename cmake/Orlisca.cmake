# Adds every .cpp below the calling folder to the orlisca library, so adding
# a source file needs no edit anywhere else.
function(orlisca_add_folder_sources)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(_sources)
    target_sources(orlisca PRIVATE ${_sources})
  endif()
endfunction()
