# Shared part of the MinGW-w64 toolchain files: cross compilation for Windows
# with the posix thread model (std::thread, std::mutex). The including file
# sets CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Windows)
set(ZYM_MINGW_TRIPLE ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)

set(CMAKE_C_COMPILER ${ZYM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZYM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZYM_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZYM_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
