# The build-time tools (formc, scriptc) run on the build machine. A cross
# build takes them from a native build of the same source, named by
# ZYM_HOST_TOOLS_DIR (scripts/test.sh builds the debug preset first).
include_guard(GLOBAL)
set(ZYM_HOST_TOOLS_DIR "${PROJECT_SOURCE_DIR}/build/debug" CACHE PATH
    "Native build folder whose tools/ the cross build runs at build time")
foreach(tool formc scriptc)
  set(path ${ZYM_HOST_TOOLS_DIR}/tools/${tool}/${tool})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "No native ${tool} at ${path}: build the debug preset first "
                        "(cmake --preset debug && cmake --build --preset debug) or set ZYM_HOST_TOOLS_DIR")
  endif()
  add_executable(${tool} IMPORTED GLOBAL)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${path})
endforeach()
