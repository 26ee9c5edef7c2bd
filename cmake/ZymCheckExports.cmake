# cmake -DOBJDUMP=<objdump> -DLIBRARY=<dll> -P ZymCheckExports.cmake
# Fails unless the DLL's export table names exactly the eight host functions,
# undecorated (no "@" of a __stdcall name, no leading "_").
set(expected CreatePluginInstance ExecutePluginCommand FreePluginInstance GetLogEx GetModuleInfo
             GetOptionsDialog ProcessData ShowOptionsDialog)
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${LIBRARY} failed")
endif()
# The names follow the "[Ordinal/Name Pointer] Table" heading, one "[ n] name" a line.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
if(at LESS 0)
  message(FATAL_ERROR "${LIBRARY} has no export name table")
endif()
string(SUBSTRING "${dump}" ${at} -1 table)
string(REGEX MATCHALL "\n[ \t]*\\[[ 0-9]+\\] [^\n]*" lines "${table}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^\n[ \t]*\\[[ 0-9]+\\] " "" name "${line}")
  list(APPEND names "${name}")
endforeach()
list(SORT names)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "${LIBRARY} exports [${names}], expected exactly [${expected}]")
endif()
message(STATUS "${LIBRARY}: exactly the eight exports")
