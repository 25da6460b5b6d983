# Finds libansilove, which ships neither a CMake package nor a pkg-config file. Defines the
# imported target ansilove::ansilove and sets ansilove_FOUND and ansilove_VERSION.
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

if(ansilove_FOUND AND NOT TARGET ansilove::ansilove)
  add_library(ansilove::ansilove UNKNOWN IMPORTED)
  set_target_properties(ansilove::ansilove PROPERTIES
    IMPORTED_LOCATION "${ansilove_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${ansilove_INCLUDE_DIR}")
endif()
