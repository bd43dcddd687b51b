// Runs the built `tresk` tool in a shell and captures its exit status and output.
#pragma once

#include "common/file_io.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace quorlin::tools::testing {

// The status stays -1 until a run has ended normally.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Inside single quotes the shell leaves every character alone except the quote itself. That one is
// written by closing, adding an escaped quote and reopening: it's becomes 'it'\''s'. An empty
// argument becomes '' and is still passed on.
inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out.push_back(c);
  }
  return out + "'";
}

// Both capture files are overwritten by each call, so calls that share a folder must not overlap.
inline RunResult run_tresk(const std::vector<std::string>& args,
                           const std::filesystem::path& scratch) {
  std::filesystem::create_directories(scratch);
  std::string command =
      shell_quote((std::filesystem::path(QUORLIN_BINARY_DIR) / "tools" / "tresk").string());
  for (const auto& a : args) command += " " + shell_quote(a);
  auto out_path = scratch / "stdout.txt";
  auto err_path = scratch / "stderr.txt";
  command += " >" + shell_quote(out_path.string()) + " 2>" + shell_quote(err_path.string());
  int raw = std::system(command.c_str());
  RunResult r;
  // std::system returns a wait status, not the exit code. Exit codes lie within 0 to 255, so -1
  // cannot be mistaken for one.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = common::read_file_bytes(out_path);
  r.err = common::read_file_bytes(err_path);
  return r;
}

}  // namespace quorlin::tools::testing
