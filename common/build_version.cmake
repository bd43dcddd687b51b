# Writes the build's version, on every build: OUT_CPP defines build_version() and build_commit()
# (common/build_version.h), OUT_CMAKE sets QUORLIN_BUILD_VERSION for the package.  Each file is
# rewritten only when its text changes, so an unchanged commit rebuilds nothing.
#   cmake -DSOURCE_DIR=... -DPROJECT_VERSION=1.1.1 -DOUT_CPP=... -DOUT_CMAKE=... -P build_version.cmake
# COMMIT_COUNT and COMMIT, when given, stand in for the git history (the package test's versions).
find_program(GIT git)
if(NOT DEFINED COMMIT_COUNT AND GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-list --count HEAD
                  OUTPUT_VARIABLE COMMIT_COUNT OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE count_failed ERROR_QUIET)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --short HEAD
                  OUTPUT_VARIABLE COMMIT OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE commit_failed ERROR_QUIET)
  if(count_failed OR commit_failed)
    unset(COMMIT_COUNT)
    unset(COMMIT)
  endif()
endif()
# dpkg compares the digits after "+git" as a number: commit 1000 orders after commit 999.
if(COMMIT_COUNT MATCHES "^[0-9]+$")
  set(version "${PROJECT_VERSION}+git${COMMIT_COUNT}")
else()
  set(version "${PROJECT_VERSION}")
endif()
if(NOT COMMIT)
  set(COMMIT unknown)
endif()

function(write_if_changed path text)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${path} "${text}")
endfunction()

if(OUT_CPP)
  write_if_changed(${OUT_CPP} "// Written by common/build_version.cmake at build time.
#include \"common/build_version.h\"

namespace quorlin::common {

const char* build_version() { return \"${version}\"; }

const char* build_commit() { return \"${COMMIT}\"; }

}  // namespace quorlin::common
")
endif()
if(OUT_CMAKE)
  write_if_changed(${OUT_CMAKE} "set(QUORLIN_BUILD_VERSION \"${version}\")\n")
endif()
if(PRINT)
  message("${version}")
endif()
