// The program's own options and the commands' --help: which stream, which status, which text.
#include "tools/command_table.h"

#include "common/build_version.h"
#include "tresk_runner.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace quorlin::tools {
namespace {

namespace fs = std::filesystem;
using testing::run_tresk;

// One folder for the whole process, not one per test; here it merely serves as the second argument
// of run_tresk.
fs::path scratch() {
  return fs::temp_directory_path() / ("quorlin_command_table_test_" + std::to_string(::getpid()));
}

enum class Stream { out, err };

TEST(CommandTable, HelpVersionAndUnknownArgumentsGoWhereAndExitAsDebianProgramsDo) {
  struct Case {
    std::vector<std::string> args;
    int status;
    Stream stream;           // where the text goes; the other stream stays empty
    std::string first_line;  // how the text begins
    std::string also;        // and somewhere in it
  };
  // Requested help and the version go to standard output with status 0, even when another argument
  // stands before -h. Mistakes go to standard error with status 2. Texts that end in a newline pin
  // the complete first line: trace and batch put a pointer to their usage in it, while prep prints
  // the usage after it.
  const std::vector<Case> cases = {
      {{"--help"}, 0, Stream::out, "usage: tresk COMMAND [ARGUMENTS]", "  prep       prepare"},
      {{"-h"}, 0, Stream::out, "usage: tresk COMMAND [ARGUMENTS]", "  batch      trace every"},
      {{"help"}, 0, Stream::out, "usage: tresk COMMAND [ARGUMENTS]", "  nest       lay out"},
      {{"help", "prep"}, 0, Stream::out, "usage: tresk prep IN -o OUT", "--curves flatten|arcs"},
      {{"--version"},
       0,
       Stream::out,
       "tresk (Quorlin) " + std::string(common::build_version()),
       "commit " + std::string(common::build_commit())},
      {{"trace", "--help"}, 0, Stream::out, "usage: tresk trace IMAGE", "--metrics OUT.json"},
      {{"trace", "image.png", "-h"}, 0, Stream::out, "usage: tresk trace IMAGE", "--fit"},
      {{"prep", "--help"}, 0, Stream::out, "usage: tresk prep IN -o OUT", "--curves flatten|arcs"},
      {{"samples", "--help"}, 0, Stream::out, "usage: tresk samples OUT_DIR", "synthetic"},
      {{"nest", "--help"}, 0, Stream::out, "usage: tresk nest IN -o OUT", "--part-in-part"},
      {{"batch", "--help"}, 0, Stream::out, "usage: tresk batch IN_DIR", "--jobs N"},
      {{"text", "--help"}, 0, Stream::out, "usage: tresk text STRING", "--strokes"},
      {{"gcode", "--help"}, 0, Stream::out, "usage: tresk gcode IN", "--machine"},
      {{"test-grid", "--help"}, 0, Stream::out, "usage: tresk test-grid", "--powers"},
      {{}, 2, Stream::err, "tresk: no command given", "usage: tresk COMMAND"},
      {{"draw"}, 2, Stream::err, "tresk: unknown command 'draw'", "usage: tresk COMMAND"},
      {{"--verbose"}, 2, Stream::err, "tresk: unknown option '--verbose'", "usage: tresk COMMAND"},
      // Their argument errors are one line, pointing at the usage.
      {{"trace", "image.png", "--fast"},
       2,
       Stream::err,
       "tresk trace: unknown option --fast (usage: tresk trace --help)\n",
       ""},
      {{"batch", "in", "--fast"},
       2,
       Stream::err,
       "tresk batch: unknown option --fast (usage: tresk batch --help)\n",
       ""},
      {{"prep", "in.svg", "--fast"},
       2,
       Stream::err,
       "tresk prep: unknown option --fast\n",
       "\nusage: tresk prep IN -o OUT"},
      {{"samples"},
       2,
       Stream::err,
       "tresk samples: expects one output folder",
       "usage: tresk samples OUT_DIR"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += " " + a;
    SCOPED_TRACE("tresk" + joined);
    auto r = run_tresk(c.args, scratch());
    EXPECT_EQ(r.status, c.status);
    const std::string& text = c.stream == Stream::out ? r.out : r.err;
    const std::string& other = c.stream == Stream::out ? r.err : r.out;
    // A backward search starting at position 0 can match only there, so this tests how the text
    // begins.
    EXPECT_EQ(text.rfind(c.first_line, 0), 0u) << text;
    // An empty string is found in any text, so rows without a second text pass here.
    EXPECT_NE(text.find(c.also), std::string::npos) << text;
    EXPECT_EQ(other, "");
  }
}

TEST(CommandTable, EveryCommandHasItsUsageSummaryAndHelp) {
  // The loop variable has to be a reference: the next check compares addresses, and a copy would
  // never be the entry that find_command returns.
  for (const Command& c : commands()) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(find_command(c.name), &c);
    // The extra character takes in the space after the name. For "prep" the first five characters
    // must be "prep ", so a longer word that merely starts with the name fails.
    EXPECT_EQ(c.usage.substr(0, c.name.size() + 1), std::string(c.name) + " ");
    EXPECT_FALSE(c.summary.empty());
    const std::string help = command_help_text(c);
    // The newline in the expected text makes the complete usage the first line of the help.
    EXPECT_EQ(help.rfind("usage: tresk " + std::string(c.usage) + "\n", 0), 0u) << help;
    // The spaces around the name keep it from being found inside a longer word of the program's
    // help.
    EXPECT_NE(program_help_text().find("  " + std::string(c.name) + " "), std::string::npos);
  }
  // An unknown name gives a null pointer, which callers have to check before using the result.
  EXPECT_EQ(find_command("draw"), nullptr);
}

// The version orders newer builds after older ones: the project's version, then the commits.
TEST(CommandTable, VersionIsTheProjectVersionWithTheCommitCount) {
  // regex_match must cover the whole string: 1.2.3 and 1.2.3+git45 pass, while 1.2 and 1.2.3-rc do
  // not.
  EXPECT_TRUE(std::regex_match(common::build_version(), std::regex(R"(\d+\.\d+\.\d+(\+git\d+)?)")))
      << common::build_version();
  // The form of the commit is left open; it just may not be empty.
  EXPECT_NE(std::string(common::build_commit()), "");
}

}  // namespace
}  // namespace quorlin::tools
