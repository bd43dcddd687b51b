// The window program's command line: what each argument list starts or prints, and what it
// refuses.
#include "run_tresk/command_line.h"

#include "common/build_version.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorlin::shell {
namespace {

// Each row's arguments are parsed and all three fields compared, so a row also pins what the
// arguments leave unset: without --port the port is an empty optional, without a file the name is
// an empty string.
TEST(ParseCommandLine, ReadsModePortAndFile) {
  struct Case {
    std::vector<std::string> args;
    LaunchMode mode;
    std::optional<std::string> port;
    std::string file;
  };
  const Case cases[] = {
      {{}, LaunchMode::window, {}, ""},
      {{"plan.tresk"}, LaunchMode::window, {}, "plan.tresk"},
      {{"--headless"}, LaunchMode::headless, {}, ""},
      {{"--headless", "--port", "8080"}, LaunchMode::headless, "8080", ""},
      {{"--port", "1", "--headless", "plan.svg"}, LaunchMode::headless, "1", "plan.svg"},
      // The value is read when the service starts (parse_port).
      {{"--headless", "--port", "80x"}, LaunchMode::headless, "80x", ""},
      {{"--", "--odd-name.dxf"}, LaunchMode::window, {}, "--odd-name.dxf"},
      {{"--help"}, LaunchMode::help, {}, ""},
      {{"-h"}, LaunchMode::help, {}, ""},
      {{"help"}, LaunchMode::help, {}, ""},
      // Help wins over everything, even arguments that would be refused.
      {{"--headless", "--bogus", "--help"}, LaunchMode::help, {}, ""},
      {{"--version"}, LaunchMode::version, {}, ""},
      {{"--headless", "--version"}, LaunchMode::version, {}, ""},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += " " + a;
    // The checks below don't say which row they belong to, so the trace shows it as a typed
    // command, such as "quorlin --headless --port 8080"; an empty list shows as plain "quorlin".
    SCOPED_TRACE("quorlin" + joined);
    CommandLine parsed = parse_command_line(c.args);
    EXPECT_EQ(parsed.mode, c.mode);
    EXPECT_EQ(parsed.port_text, c.port);
    EXPECT_EQ(parsed.startup_file, c.file);
  }
}

// A refusal has to arrive as CommandLineError with exactly this message; an exception of another
// type passes the catch and fails the test.
TEST(ParseCommandLine, RefusesWhatItDoesNotTake) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"-x", "plan.tresk"}, "unknown option -x"},
      {{"--headless", "--port"}, "--port needs a port number"},
      {{"--port", "8080"}, "--port goes with --headless (the window chooses its own port)"},
      {{"a.tresk", "b.tresk"}, "one file at a time: \"b.tresk\" is a second one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      parse_command_line(c.args);
      // Reached only when the parser returns normally. The failure is not fatal, so the remaining
      // rows still run.
      ADD_FAILURE() << "accepted";
    } catch (const CommandLineError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(ParsePort, TakesWholePortNumbersOnly) {
  struct Case {
    std::string text;
    // Zero can stand for refusal because accepted ports start at 1; the text "0" is itself a
    // refused row.
    int port;  // 0: refused
  };
  // The rows sit at the edges: 65535 is the last number taken and 65536 the first one refused.
  // Leading zeros are accepted, so "00080" gives 80, but a sign, a leading blank, a trailing
  // letter or an empty text is not.
  const Case cases[] = {{"1", 1},     {"8080", 8080}, {"65535", 65535}, {"0", 0},
                        {"65536", 0}, {"80a", 0},     {"-1", 0},        {"", 0},
                        {" 80", 0},   {"123456", 0},  {"00080", 80}};
  for (const Case& c : cases) {
    if (c.port > 0) {
      EXPECT_EQ(parse_port(c.text), c.port) << c.text;
      continue;
    }
    try {
      parse_port(c.text);
      ADD_FAILURE() << "accepted \"" << c.text << "\"";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()),
                "--port takes a port number from 1 to 65535, not \"" + c.text + "\"");
    }
  }
}

TEST(CommandLineTexts, HelpNamesTheProgramAndEveryOptionAndVersionTheBuild) {
  const std::string help = help_text("quorlin");
  // rfind with position 0 can match only at the very start, so this checks what the text begins
  // with.
  EXPECT_EQ(help.rfind("usage: quorlin [FILE]\n", 0), 0u) << help;
  // The blank after "--port N " matters: in the usage line a bracket follows the N, so only the
  // option's own entry can match.
  for (const char* part : {"quorlin --headless [--port N] [FILE]", "--headless ", "--port N ",
                           "-h, --help ", "--version "})
    EXPECT_NE(help.find(part), std::string::npos) << part;
  // A second name shows that the usage line takes the program name from the argument.
  EXPECT_EQ(help_text("run_tresk").rfind("usage: run_tresk [FILE]\n", 0), 0u);
  EXPECT_EQ(version_text("quorlin"), std::string("quorlin (Quorlin) ") + common::build_version() +
                                         "\ncommit " + common::build_commit() + "\n");
}

}  // namespace
}  // namespace quorlin::shell
