// The version of this build, as `--version` prints it and the package carries it: the project's
// version with the number of commits its source stands on, so that every newer build orders after
// every older one.  Written at build time from the source's git history (build_version.cmake).
#pragma once

namespace quorlin::common {

// "1.1.1+git618": the project's version, then "+git" and the commit count; the project's version
// alone when the source has no git history.
const char* build_version();

// The abbreviated commit the build stands on, "unknown" without git history.
const char* build_commit();

}  // namespace quorlin::common
