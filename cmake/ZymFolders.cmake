# zym_add_child_folders(): adds every child folder of the current source
# folder that has a CMakeLists.txt, so a new subsystem joins the build by
# having one. A folder named win32 holds Windows-only code and joins only a
# Windows build.
function(zym_add_child_folders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    get_filename_component(name ${child} NAME)
    if(name STREQUAL "win32" AND NOT WIN32)
      continue()
    endif()
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
