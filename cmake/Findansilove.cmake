# Finds libansilove, which ships neither a CMake package nor a pkg-config file. Sets
# ansilove_FOUND, ansilove_VERSION and ansilove_INCLUDE_DIR (the tool opens the library at run
# time, so nothing links it).
find_path(ansilove_INCLUDE_DIR ansilove.h)
find_library(ansilove_LIBRARY ansilove)
mark_as_advanced(ansilove_INCLUDE_DIR ansilove_LIBRARY)

if(ansilove_INCLUDE_DIR AND EXISTS "${ansilove_INCLUDE_DIR}/ansilove.h")
  file(STRINGS "${ansilove_INCLUDE_DIR}/ansilove.h" version_line
       REGEX "^#define[ \t]+ANSILOVE_VERSION[ \t]+\"[^\"]*\"")
  string(REGEX REPLACE ".*\"([^\"]*)\".*" "\\1" ansilove_VERSION "${version_line}")
  unset(version_line)
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(ansilove
  REQUIRED_VARS ansilove_LIBRARY ansilove_INCLUDE_DIR
  VERSION_VAR ansilove_VERSION)
