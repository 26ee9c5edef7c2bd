# Named raw-data resources linked into a library, found at run time with
# zym::FindResource / zym::LoadResource (classes/Resources.h).
#
# zym_add_resources(<target> NAME <resource name> FILE <path> [NAME ... FILE ...])
#   Embeds each file (which may be generated at build time) into <target>.
#   The generated code registers the data when the module is loaded, so the
#   target must be a shared library, an executable or an object library: a
#   static library would let the linker drop the unreferenced objects.
#
# zym_compile_form(<out-var> <text form>)
#   Compiles a text form description with formc at build time; <out-var>
#   receives the path of the binary form stream.
#
# zym_compile_script(<out-var> <script source>)
#   Compiles a form script with scriptc at build time; <out-var> receives the
#   path of its gzip-compressed XML syntax tree (the plain XML lies beside it).
include_guard(GLOBAL)
set(ZYM_RESOURCES_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ZymEmbedResource.cmake)

function(zym_add_resources target)
  set(names)
  set(files)
  set(expect NAME)
  foreach(arg IN LISTS ARGN)
    if(arg STREQUAL "NAME" OR arg STREQUAL "FILE")
      if(NOT arg STREQUAL expect)
        message(FATAL_ERROR "zym_add_resources(${target}): NAME and FILE must alternate")
      endif()
      set(mode ${arg})
      if(arg STREQUAL "NAME")
        set(expect FILE)
      else()
        set(expect NAME)
      endif()
    elseif(mode STREQUAL "NAME")
      list(APPEND names ${arg})
    else()
      get_filename_component(path ${arg} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND files ${path})
    endif()
  endforeach()
  list(LENGTH names count)
  list(LENGTH files fcount)
  if(NOT count EQUAL fcount OR count EQUAL 0)
    message(FATAL_ERROR "zym_add_resources(${target}): every NAME needs one FILE")
  endif()
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    list(GET names ${i} name)
    list(GET files ${i} file)
    string(MAKE_C_IDENTIFIER "${name}" id)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_res_${id}.cpp)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DIN=${file} -DOUT=${out} -P ${ZYM_RESOURCES_EMBED_SCRIPT}
      DEPENDS ${file} ${ZYM_RESOURCES_EMBED_SCRIPT}
      COMMENT "Embedding resource ${name}"
      VERBATIM)
    target_sources(${target} PRIVATE ${out})
  endforeach()
endfunction()

function(zym_compile_form out_var text_form)
  get_filename_component(path ${text_form} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(stem ${text_form} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${stem}.form)
  add_custom_command(OUTPUT ${out}
    COMMAND formc ${path} ${out}
    DEPENDS formc ${path}
    COMMENT "Compiling form ${stem}"
    VERBATIM)
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()

function(zym_compile_script out_var script)
  get_filename_component(path ${script} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(stem ${script} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${stem}.xml.gz)
  set(plain ${CMAKE_CURRENT_BINARY_DIR}/${stem}.xml)
  add_custom_command(OUTPUT ${out} ${plain}
    COMMAND scriptc ${path} ${out} ${plain}
    DEPENDS scriptc ${path}
    COMMENT "Compiling form script ${stem}"
    VERBATIM)
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()
