# The build-time tools of a Windows build: mkpe and mkdist, built for the
# host from the same source tree (KOVALT_HOST_TOOLS_ONLY) in the folder
# host-tools of the Windows build, so that a Windows preset builds alone
# from a clean clone. They run at build time, never on Windows.
include(ExternalProject)

set(KOVALT_HOST_TOOLS_DIR ${CMAKE_BINARY_DIR}/host-tools)
set(KOVALT_HOST_MKPE ${KOVALT_HOST_TOOLS_DIR}/bin/mkpe)
set(KOVALT_HOST_MKDIST ${KOVALT_HOST_TOOLS_DIR}/bin/mkdist)

# The host compilers: whatever the host's cmake finds, never the toolchain
# file's cross compilers (nothing of the Windows configuration is passed on).
ExternalProject_Add(host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${KOVALT_HOST_TOOLS_DIR}
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_ARGS -DKOVALT_HOST_TOOLS_ONLY=ON -DCMAKE_BUILD_TYPE=Release
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${KOVALT_HOST_TOOLS_DIR} --target mkpe mkdist
  BUILD_BYPRODUCTS ${KOVALT_HOST_MKPE} ${KOVALT_HOST_MKDIST}
  # The tools' own build decides what is out of date.
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)

# kovalt_make_dll(output.dll mkpe-options...): as on the host build
# (tools/CMakeLists.txt), with the host's mkpe.
function(kovalt_make_dll output)
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${KOVALT_HOST_MKPE} ${ARGN} ${output}
    DEPENDS host_tools ${KOVALT_HOST_MKPE}
    COMMENT "Writing ${output}"
    VERBATIM)
endfunction()
