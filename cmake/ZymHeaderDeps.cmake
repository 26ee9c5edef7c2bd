# Header-only dependencies for a cross build. The cross compilers do not see
# the build machine's /usr/include, so the two headers used from there
# (SimpleIni.h, xxhash.h) are copied into a folder of their own, which the
# targets named simpleini and xxhash carry. xxHash is then compiled inline
# (XXH_INLINE_ALL): no xxhash library exists for the cross compilers.
include_guard(GLOBAL)
set(ZYM_HEADER_DEPS_DIR ${CMAKE_BINARY_DIR}/header-deps)
foreach(header SimpleIni.h xxhash.h)
  find_file(ZYM_${header}_PATH ${header} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  configure_file(${ZYM_${header}_PATH} ${ZYM_HEADER_DEPS_DIR}/${header} COPYONLY)
endforeach()
add_library(xxhash INTERFACE)
target_include_directories(xxhash SYSTEM INTERFACE ${ZYM_HEADER_DEPS_DIR})
target_compile_definitions(xxhash INTERFACE XXH_INLINE_ALL)
add_library(simpleini INTERFACE)
target_include_directories(simpleini SYSTEM INTERFACE ${ZYM_HEADER_DEPS_DIR})
