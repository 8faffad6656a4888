# The Windows builds: SETUP.EXE, kvextract.exe and the sample distribution's
# stand-in program from the same src/, res/ and tools/ sources, compiled
# against MinGW-w64's Windows headers and linked with Windows' import
# libraries. win32.h includes the real headers when _WIN32 is defined;
# winhost is not built. The build-time tools come from the host.
enable_language(RC)

include(${CMAKE_CURRENT_LIST_DIR}/host_tools.cmake)

# The oldest Windows whose calls the images may use, and the version fields
# of every image's PE header that say so: Windows Vista (6.0) for both
# builds. The program's own calls are all of Windows 95 and NT 4.0, but the
# threads library linked in for std::thread (MinGW-w64's winpthreads, linked
# statically) imports GetTickCount64, which came with Vista; the static check
# (tests/windows/pe_check.py) holds the images to that.
set(KOVALT_WINDOWS_VERSION 6.0)
set(KOVALT_WIN32_WINNT 0x0600)
string(REPLACE "." ";" version_parts ${KOVALT_WINDOWS_VERSION})
list(GET version_parts 0 version_major)
list(GET version_parts 1 version_minor)

# Every image is linked statically (-static: libstdc++, libgcc and
# winpthread inside), so that it needs no DLL beyond Windows' own.
add_link_options(-static
  -Wl,--major-os-version,${version_major} -Wl,--minor-os-version,${version_minor}
  -Wl,--major-subsystem-version,${version_major} -Wl,--minor-subsystem-version,${version_minor})

# The platform: the real headers and import libraries.
add_library(kovalt_platform INTERFACE)
target_include_directories(kovalt_platform INTERFACE ${PROJECT_SOURCE_DIR}/winhost/include)
target_compile_definitions(kovalt_platform INTERFACE
  _WIN32_WINNT=${KOVALT_WIN32_WINNT} WINVER=${KOVALT_WIN32_WINNT})
target_link_libraries(kovalt_platform INTERFACE comctl32 shell32 ole32 version advapi32 gdi32 user32 kernel32)

add_subdirectory(src)
add_subdirectory(tools)
add_subdirectory(samples)

enable_testing()
add_subdirectory(tests/windows)
