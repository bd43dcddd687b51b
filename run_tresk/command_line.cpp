// Reading the window program's command line, and its help and version texts.
#include "run_tresk/command_line.h"

#include "common/build_version.h"

#include <algorithm>

namespace quorlin::shell {

namespace {

// Tested against every argument wherever it stands, so the bare word help asks for the help text,
// while ./help can still name a file.
bool is_help(const std::string& arg) { return arg == "--help" || arg == "-h" || arg == "help"; }

}  // namespace

// Text that is not one to five digits is turned into 0, so it fails the same range check as a real
// 0. The length limit also keeps std::stol from overflowing. "00080" gives 80; "65536", "+80" and
// "" throw.
int parse_port(const std::string& text) {
  const bool digits = !text.empty() && text.size() <= 5 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  const long value = digits ? std::stol(text) : 0;
  if (value < 1 || value > 65535)
    throw std::invalid_argument("--port takes a port number from 1 to 65535, not \"" + text + "\"");
  return static_cast<int>(value);
}

// Help and version are searched for over the whole list first and return at once, so an unknown
// option or a second file beside them raises no error. Only then are the arguments read from left
// to right.
CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine out;
  if (std::any_of(args.begin(), args.end(), is_help)) {
    out.mode = LaunchMode::help;
    return out;
  }
  if (std::find(args.begin(), args.end(), "--version") != args.end()) {
    out.mode = LaunchMode::version;
    return out;
  }
  // Set by the first "--"; after it a leading dash no longer marks an option, so "-- -part.svg"
  // opens the file -part.svg.
  bool files_only = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!files_only && a == "--") {
      files_only = true;
    } else if (!files_only && a == "--headless") {
      out.mode = LaunchMode::headless;
    } else if (!files_only && a == "--port") {
      if (i + 1 >= args.size()) throw CommandLineError("--port needs a port number");
      // Stepping i here consumes the value, which would otherwise be read next as a file. It is
      // stored unchecked, even if it starts with a dash, and a repeated --port replaces the
      // earlier value.
      out.port_text = args[++i];
    } else if (!files_only && !a.empty() && a[0] == '-') {
      throw CommandLineError("unknown option " + a);
    } else if (out.startup_file.empty() && !a.empty()) {
      out.startup_file = a;
    } else {
      throw CommandLineError("one file at a time: \"" + a + "\" is a second one");
    }
  }
  // Checked after the loop because the two options may come in either order: "--port 8080
  // --headless" is valid.
  if (out.port_text && out.mode != LaunchMode::headless)
    throw CommandLineError("--port goes with --headless (the window chooses its own port)");
  return out;
}

// The default port is written out in this text, so a change of that default has to be made here as
// well.
std::string help_text(std::string_view program) {
  const std::string p(program);
  return "usage: " + p + " [FILE]\n" +                        //
         "       " + p + " --headless [--port N] [FILE]\n" +  //
         "       " + p + " --help | --version\n" +            //
         "\nQuorlin prepares 2D drawings for laser cutters.  Without options it opens the editor\n"
         "in a window; FILE (a .tresk drawing, an SVG or DXF, or an image) opens in it.\n"
         "\noptions:\n"
         "  --headless   serve the editor without a window and print its address, to open in\n"
         "               a browser (stop it with Ctrl+C)\n"
         "  --port N     with --headless: serve on 127.0.0.1 port N (default 58731 when free,\n"
         "               else any free port)\n"
         "  -h, --help   print this help and exit\n"
         "  --version    print the version and exit\n"
         "\nAn installed Quorlin keeps its drawings in Quorlin in the documents folder, or in\n"
         "$TRESK_DATA_DIR when it is set.\n";
}

// Both lines end in a newline, so the text can be printed as it stands.
std::string version_text(std::string_view program) {
  return std::string(program) + " (Quorlin) " + common::build_version() + "\ncommit " +
         common::build_commit() + "\n";
}

}  // namespace quorlin::shell
