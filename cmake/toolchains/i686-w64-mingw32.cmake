# 32-bit Windows (PE32, i386), as the original SETUP.EXE, with MinGW-w64.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(KOVALT_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
