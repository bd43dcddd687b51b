# Read by cpack for each package it makes: the version the last build wrote
# (common/build_version.cmake), so that every newer build's package installs over an older one.
if(NOT EXISTS "${CPACK_QUORLIN_VERSION_FILE}")
  message(FATAL_ERROR "no build version in ${CPACK_QUORLIN_VERSION_FILE}: build the folder first")
endif()
include("${CPACK_QUORLIN_VERSION_FILE}")
set(CPACK_PACKAGE_VERSION "${QUORLIN_BUILD_VERSION}")
set(CPACK_DEBIAN_PACKAGE_VERSION "${QUORLIN_BUILD_VERSION}")
