/*
 * Writes small Python plug-ins into temporary folders and checks how they are listed and run from
 * C++. list_py_plugins executes each plug-in's top level and records a failure in its entry,
 * whereas run_py_plugin throws: DomainError for a request it refuses, another runtime_error when
 * the plug-in itself fails. Payloads and replies cross between Json and Python values, and the
 * tests pin order, number kinds, key clashes and nesting depth. The last tests run the sample
 * plug-ins from the source tree and check the geometry they return. The tests share one embedded
 * interpreter, so a failure in one plug-in must leave it usable for the next.
 */
#include "backend/plugins/plugins.h"

#include "../test_folders.h"
#include "backend/domain_errors.h"
#include "common/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace quorlin::backend {
namespace {

using common::Json;
using testing::TempDir;

// Writing a name again replaces the earlier source, which the tests on rereading a changed plug-in
// rely on.
void write_plugin(const fs::path& dir, const std::string& file, const std::string& source) {
  common::write_file_atomic(dir / file, source);
}

TEST(ListPyPlugins, OrderSkippedFilesMetadataAndLoadErrors) {
  TempDir dir("plugins_list");
  write_plugin(dir.path, "b_tool.py", "def run(p):\n    return {}\n");
  write_plugin(dir.path, "A_tool.py", "def run(p):\n    return {}\n");
  write_plugin(dir.path, "_common.py", "X = 1\n");
  write_plugin(dir.path, "notes.txt", "not a plug-in\n");
  // A folder is skipped even if its name ends in .py, just like names with a leading underscore
  // and other file types.
  fs::create_directories(dir.path / "folder.py");
  write_plugin(dir.path, "m1_meta.py",
               "PLUGIN_META = {'version': '2.0', 'description': 'Arrays', 'name': 'Array',\n"
               "               'params': [{'name': 'n', 'type': 'integer', 'default': 3},\n"
               "                          {'name': 'pitch', 'type': 'number', 'default': 2.0}]}\n");
  write_plugin(dir.path, "m2_own_id.py", "PLUGIN_META = {'id': 'other'}\n");
  write_plugin(dir.path, "m3_syntax.py", "def run(p:\n    return {}\n");
  write_plugin(dir.path, "m4_raises.py", "raise RuntimeError('top level failed')\n");
  write_plugin(dir.path, "m5_meta_list.py", "PLUGIN_META = [('name', 'x')]\n");
  write_plugin(dir.path, "m6_meta_value.py", "PLUGIN_META = {'name': 'ok', 'when': object()}\n");
  write_plugin(dir.path, "m7_meta_key.py", "PLUGIN_META = {'name': 'ok', 3: 'x'}\n");

  Json plugins = list_py_plugins(dir.path)["plugins"];
  auto plain = [](const std::string& id) {
    return Json{{"id", id}, {"name", id}, {"description", ""}};
  };
  // Two plain tools and m1 to m7 make nine. It is an ASSERT because the indexes below would
  // otherwise go past the end.
  ASSERT_EQ(plugins.size(), 9u) << plugins.dump();
  EXPECT_EQ(plugins[0], plain("A_tool"));
  EXPECT_EQ(plugins[1], plain("b_tool"));
  // The id, name and description come first whatever order the plug-in wrote them in, and its
  // further keys follow. The dump also shows that 3 stays an integer and 2.0 a decimal.
  EXPECT_EQ(common::dump_json_compact(plugins[2]),
            R"({"id":"m1_meta","name":"Array","description":"Arrays","version":"2.0",)"
            R"("params":[{"name":"n","type":"integer","default":3},)"
            R"({"name":"pitch","type":"number","default":2.0}]})");
  // A plug-in may set its own id; the name then still falls back to the file's name.
  EXPECT_EQ(plugins[3], (Json{{"id", "other"}, {"name", "m2_own_id"}, {"description", ""}}));

  // Failing plug-ins are listed with their defaults untouched and an error text.
  for (std::size_t i = 4; i < 9; ++i) {
    const Json& meta = plugins[i];
    std::string id = meta["id"];
    // m6 and m7 do give the name "ok" beside a value or key that can't be converted. Metadata is
    // taken over completely or not at all, so that name must not appear here.
    EXPECT_EQ(meta["name"], id);
    EXPECT_EQ(meta["description"], "");
    ASSERT_TRUE(meta.contains("error")) << meta.dump();
    EXPECT_FALSE(meta["error"].get<std::string>().empty()) << id;
    // The four are id, name, description and error.
    EXPECT_EQ(meta.size(), 4u) << meta.dump();
  }
  // Entries 4 to 8 are m3 to m7, so 5 is the plug-in that raises and 6 the one whose metadata is a
  // list.
  EXPECT_EQ(plugins[5]["error"], "top level failed");
  EXPECT_EQ(plugins[6]["error"], "PLUGIN_META must be a dict, not list");
}

TEST(ListPyPlugins, MissingFolderGivesAnEmptyList) {
  TempDir dir("plugins_missing");
  // A folder that doesn't exist is no error.
  EXPECT_EQ(list_py_plugins(dir.path / "nothing"), (Json{{"plugins", Json::array()}}));
}

TEST(PyPlugins, TopLevelCodeRunsForEveryListingAndRun) {
  TempDir dir("plugins_fresh");
  std::string counter = (dir.path / "count.txt").string();
  // Dumping the path as JSON yields a quoted and escaped text that Python accepts as a string
  // literal.
  write_plugin(dir.path, "counted.py",
               "with open(" + Json(counter).dump() +
                   ", 'a') as f:\n    f.write('x')\n"
                   "state = []\n"
                   "def run(p):\n    state.append(1)\n    return {'calls': len(state)}\n");
  list_py_plugins(dir.path);
  list_py_plugins(dir.path);
  // A module surviving between runs would count 2 here.
  EXPECT_EQ(run_py_plugin(dir.path, "counted", Json::object()), (Json{{"calls", 1}}));
  EXPECT_EQ(run_py_plugin(dir.path, "counted", Json::object()), (Json{{"calls", 1}}));
  // Two listings and two runs each executed the top level once, adding one x apiece.
  EXPECT_EQ(common::read_file_bytes(counter), "xxxx");

  // A file rewritten between two runs is read anew.
  write_plugin(dir.path, "counted.py", "def run(p):\n    return {'version': 2}\n");
  EXPECT_EQ(run_py_plugin(dir.path, "counted", Json::object()), (Json{{"version", 2}}));
  // Bytecode left beside the sources would change the user's plug-in folder.
  EXPECT_FALSE(fs::exists(dir.path / "__pycache__"));
}

TEST(RunPyPlugin, StatusesAndTextsOfRefusals) {
  TempDir dir("plugins_run");
  write_plugin(dir.path, "my_tool.py", "def run(p):\n    return {'file': 'my_tool'}\n");
  write_plugin(dir.path, "a.py", "def run(p):\n    return {'file': 'a'}\n");
  write_plugin(dir.path, "common.py", "def run(p):\n    return {'file': 'common'}\n");
  write_plugin(dir.path, "norun.py", "def other(p):\n    return {}\n");
  write_plugin(dir.path, "returns_list.py", "def run(p):\n    return [1, 2]\n");
  write_plugin(dir.path, "returns_none.py", "def run(p):\n    pass\n");
  write_plugin(dir.path, "returns_empty.py", "def run(p):\n    return {}\n");
  struct Case {
    std::string id;
    std::optional<ErrorKind> refusal;  // none for a reply
    Json reply_or_detail;
  };
  // An id is reduced to a plain file name before the lookup: the space becomes an underscore, and
  // a leading underscore, folder parts and whatever follows the dot fall away. An id with nothing
  // in it is reported as not found. An empty dictionary is a valid reply, but None, from a
  // function without a return, is not.
  const Case cases[] = {
      {"my tool", std::nullopt, Json{{"file", "my_tool"}}},
      {"a.b", std::nullopt, Json{{"file", "a"}}},
      {"_common", std::nullopt, Json{{"file", "common"}}},
      {"../../a.py", std::nullopt, Json{{"file", "a"}}},
      {"missing", ErrorKind::not_found, "Plugin not found"},
      {"", ErrorKind::not_found, "Plugin not found"},
      {"norun", ErrorKind::bad_input, "Plugin has no run(payload) function"},
      {"returns_list", ErrorKind::bad_input, "Plugin must return dict"},
      {"returns_none", ErrorKind::bad_input, "Plugin must return dict"},
      {"returns_empty", std::nullopt, Json::object()},
  };
  for (const auto& c : cases) {
    // Rows without a refusal hold the expected reply; in the others the same member holds the
    // message text.
    if (!c.refusal) {
      EXPECT_EQ(run_py_plugin(dir.path, c.id, Json::object()), c.reply_or_detail) << c.id;
      continue;
    }
    try {
      run_py_plugin(dir.path, c.id, Json::object());
      ADD_FAILURE() << c.id << " was run";
    } catch (const DomainError& e) {
      EXPECT_EQ(e.kind(), c.refusal) << c.id;
      EXPECT_EQ(e.what(), c.reply_or_detail.get<std::string>()) << c.id;
    }
  }
}

TEST(RunPyPlugin, FailuresOfThePluginAreServerErrorsWithTheTracebackOnStandardError) {
  TempDir dir("plugins_fail");
  write_plugin(dir.path, "raises.py", "def run(p):\n    raise ValueError('secret detail')\n");
  write_plugin(dir.path, "exits.py", "import sys\ndef run(p):\n    sys.exit(3)\n");
  write_plugin(dir.path, "bad_top.py", "1 / 0\ndef run(p):\n    return {}\n");
  write_plugin(dir.path, "run_not_callable.py", "run = 5\n");
  write_plugin(dir.path, "nan.py", "def run(p):\n    return {'x': float('nan')}\n");
  write_plugin(dir.path, "a_set.py", "def run(p):\n    return {'x': {1, 2}}\n");
  write_plugin(dir.path, "huge.py", "def run(p):\n    return {'x': 2 ** 70}\n");
  write_plugin(dir.path, "cycle.py",
               "def run(p):\n    a = []\n    a.append(a)\n    return {'a': a}\n");
  write_plugin(dir.path, "float_key.py", "def run(p):\n    return {1.5: 'x'}\n");
  // The first four fail in Python: an exception, sys.exit, a failing top level and a run that
  // can't be called. The rest return normally, but their replies have no JSON form here: NaN, a
  // set, 2 ** 70, which exceeds 64 bits, a list that contains itself and a key that is a decimal
  // number.
  for (const char* id : {"raises", "exits", "bad_top", "run_not_callable", "nan", "a_set", "huge",
                         "cycle", "float_key"}) {
    ::testing::internal::CaptureStderr();
    // DomainError is caught ahead of runtime_error, so a refusal is reported as a failure of the
    // test and only a plain runtime_error passes quietly.
    try {
      run_py_plugin(dir.path, id, Json::object());
      ADD_FAILURE() << id << " succeeded";
    } catch (const DomainError& e) {
      ADD_FAILURE() << id << " refused with " << e.what();
    } catch (const std::runtime_error&) {
    }
    // This has to run on every pass, because GoogleTest allows only one capture of standard error
    // at a time.
    std::string err = ::testing::internal::GetCapturedStderr();
    if (std::string(id) == "raises") {
      EXPECT_NE(err.find("Traceback"), std::string::npos) << err;
      EXPECT_NE(err.find("ValueError: secret detail"), std::string::npos) << err;
    }
  }
  // The interpreter is still usable after all of that (sys.exit didn't end anything), and
  // the current folder is not searched for modules.
  write_plugin(dir.path, "where.py", "import sys\ndef run(p):\n    return {'path': sys.path}\n");
  const Json where = run_py_plugin(dir.path, "where", Json::object());
  // Python takes an empty entry in sys.path as the current folder.
  for (const auto& entry : where.at("path"))
    EXPECT_NE(entry, "") << "the current folder is on the import path";
  write_plugin(dir.path, "fine.py", "def run(p):\n    return {'ok': True}\n");
  EXPECT_EQ(run_py_plugin(dir.path, "fine", Json::object()), (Json{{"ok", true}}));
}

TEST(RunPyPlugin, ValuesCrossBetweenJsonAndPythonUnchanged) {
  TempDir dir("plugins_values");
  write_plugin(dir.path, "echo.py",
               "def run(p):\n"
               "    return {'payload': p, 'keys': list(p), 'types': [type(v).__name__ for v in "
               "p.values()],\n"
               "            'tuple': (1, 'two'), 'int_keys': {1: 'a', True: 'b', None: 'c'}}\n");
  // The values sit at the edges of the conversion: the smallest signed and the largest unsigned
  // 64-bit integer, a decimal without a fraction, a tiny exponent, empty containers and text
  // outside ASCII.
  Json payload = common::parse_json_text(
      R"({"z":1,"a":2.0,"m":2.5,"n":null,"t":true,"s":"図面 ü","l":[1,[],{}],)"
      R"("o":{"y":{},"b":-9223372036854775808},"u":18446744073709551615,"e":1e-07})");
  Json reply = run_py_plugin(dir.path, "echo", payload);
  // Dumps are compared because 2.0 and 2 are equal as Json values; the text shows number kinds and
  // key order too.
  EXPECT_EQ(common::dump_json_compact(reply["payload"]), common::dump_json_compact(payload));
  EXPECT_EQ(reply["keys"], (Json{"z", "a", "m", "n", "t", "s", "l", "o", "u", "e"}));
  // In Python bool is a kind of int, so true has to be told apart from 1 to arrive as a bool.
  EXPECT_EQ(reply["types"], (Json{"int", "float", "float", "NoneType", "bool", "str", "list",
                                  "dict", "int", "float"}));
  EXPECT_EQ(reply["tuple"], (Json{1, "two"}));
  // Python treats 1 and True as the same key: the dictionary keeps the first key and the last
  // value, giving 1 with 'b'. The None key is written as "null".
  EXPECT_EQ(common::dump_json_compact(reply["int_keys"]), R"({"1":"b","null":"c"})");
}

// Nesting of JSON crossing into and out of plug-ins is bounded at 512 levels; deeper values
// are refused with a clear error instead of exhausting the stack.
TEST(RunPyPlugin, NestingIsBoundedInBothDirections) {
  TempDir dir("plugins_depth");
  write_plugin(dir.path, "echo.py", "def run(p):\n    return {'echo': p['v']}\n");
  write_plugin(dir.path, "deep.py",
               "def run(p):\n    v = 0\n    for _ in range(p['n'] - 1):\n        v = [v]\n"
               "    return {'v': v}\n");
  // levels counts the containers around the innermost 0, the payload object included.
  const auto nested = [](int levels) {
    // The payload object is the first level and the lists supply the rest: 3 levels give
    // {"v":[[0]]}. The count must be at least 1, or the string lengths would go below zero.
    return Json::parse("{\"v\":" + std::string(levels - 1, '[') + "0" +
                       std::string(levels - 1, ']') + "}");
  };
  struct Case {
    int levels;
    bool accepted;
  };
  // 512 and 513 stand on either side of the limit; the far larger counts check that the depth is
  // refused without running out of stack.
  for (const Case& c : {Case{10, true}, Case{512, true}, Case{513, false}, Case{30000, false},
                        Case{50000, false}}) {
    const Json payload = nested(c.levels);
    try {
      Json reply = run_py_plugin(dir.path, "echo", payload);
      EXPECT_TRUE(c.accepted) << c.levels;
      // The plug-in wraps the value in a new dictionary, so the reply is as deep as the payload
      // and 512 levels have to pass in both directions.
      EXPECT_EQ(reply["echo"], payload["v"]) << c.levels;
    } catch (const DomainError& e) {
      EXPECT_FALSE(c.accepted) << c.levels;
      // Too deep an input is the caller's error and so a DomainError, whereas a reply that is too
      // deep, below, counts as a failure of the plug-in.
      EXPECT_EQ(e.kind(), ErrorKind::invalid_field) << c.levels;
      EXPECT_STREQ(e.what(), "Input nested deeper than 512 levels");
    }
  }
  // Replies: the reply object and levels - 1 lists around the 0.
  for (const Case& c : {Case{10, true}, Case{512, true}, Case{513, false}, Case{50000, false}}) {
    ::testing::internal::CaptureStderr();
    // Standard error is captured only to keep the tracebacks out of the test's output; the text is
    // thrown away after each pass.
    try {
      Json reply = run_py_plugin(dir.path, "deep", Json{{"n", c.levels}});
      EXPECT_TRUE(c.accepted) << c.levels;
    } catch (const DomainError& e) {
      ADD_FAILURE() << c.levels << " refused with " << e.what();
    } catch (const std::runtime_error& e) {
      EXPECT_FALSE(c.accepted) << c.levels;
    }
    ::testing::internal::GetCapturedStderr();
  }
}

// Replies are converted member by member in the dictionary's order; a key text met twice
// (1 and "1") keeps its first place and the later value, as a JSON reader would.
TEST(RunPyPlugin, LargeRepliesKeepOrderAndKeys) {
  TempDir dir("plugins_large");
  write_plugin(dir.path, "many.py",
               "def run(p):\n    d = {('k%06d' % i): i for i in range(p['n'])}\n"
               "    d[1] = 'one'\n    d['x'] = 0\n    d['1'] = 'text one'\n    return d\n");
  const int n = 200000;
  Json reply = run_py_plugin(dir.path, "many", Json{{"n", n}});
  // The dictionary holds n + 3 keys in Python, but 1 and '1' share one key text, which leaves n +
  // 2 members.
  ASSERT_EQ(reply.size(), static_cast<std::size_t>(n + 2));
  int i = 0;
  for (const auto& [key, value] : reply.items()) {
    if (i < n) {
      char expected[16];
      // The longest key, k199999, takes 7 characters and the closing zero, well within the 16
      // bytes.
      std::snprintf(expected, sizeof expected, "k%06d", i);
      ASSERT_EQ(key, expected);
      ASSERT_EQ(value, i);
    } else if (i == n) {
      // The key's place comes from the integer 1, set before 'x', and its value from the text key
      // set last.
      EXPECT_EQ(key, "1");
      EXPECT_EQ(value, "text one");
    } else {
      EXPECT_EQ(key, "x");
    }
    ++i;
  }
}

// The interpreter runs in UTF-8 whatever the process locale (tests run under the C locale):
// plug-in folders with any characters load and plug-ins print any text.
TEST(RunPyPlugin, TextIsUtf8WhateverTheLocale) {
  TempDir dir("plugins_utf8");
  const fs::path folder = dir.path / "プラグイン";
  fs::create_directories(folder);
  // The flush pushes Python's own buffer out while the capture is still running; otherwise the
  // printed text could arrive too late to be seen.
  write_plugin(folder, "text.py",
               "import sys\n"
               "PLUGIN_META = {'name': '図面'}\n"
               "def run(p):\n    print('図')\n    sys.stdout.flush()\n"
               "    return {'utf8': sys.flags.utf8_mode, 'files': sys.getfilesystemencoding(),\n"
               "            'out': sys.stdout.encoding, 'file': __file__}\n");
  ::testing::internal::CaptureStdout();
  Json reply;
  // The exception is caught here so that the capture is ended below even when the run fails.
  try {
    reply = run_py_plugin(folder, "text", Json::object());
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(reply["utf8"], 1);
  EXPECT_EQ(reply["files"], "utf-8");
  EXPECT_EQ(reply["out"], "utf-8");
  EXPECT_EQ(reply["file"], (folder / "text.py").string());
  EXPECT_NE(printed.find("図"), std::string::npos);
  Json listing = list_py_plugins(folder)["plugins"];
  ASSERT_EQ(listing.size(), 1u);
  // The id comes from the file's name, and only the displayed name from the metadata.
  EXPECT_EQ(listing[0], (Json{{"id", "text"}, {"name", "図面"}, {"description", ""}}));
}

// Failures without a message of their own, and values the library can't convert, are listed
// with a text a user can read, never empty and never a dump of C++ type names.
TEST(ListPyPlugins, LoadErrorsAreReadable) {
  TempDir dir("plugins_errors");
  struct Case {
    const char* id;
    const char* source;
    const char* error;
  };
  // The exit texts show the argument as Python would write it, so 3 is bare and 'bye' is quoted.
  // The doubled backslashes put an escape into the Python source: the file itself stays valid
  // UTF-8, and the lone surrogate appears only when the plug-in is loaded. The last case raises
  // again while its own message is being fetched.
  const Case cases[] = {
      {"a_exit", "import sys\nsys.exit()\n", "the plug-in called sys.exit()"},
      {"b_exit_code", "import sys\nsys.exit(3)\n", "the plug-in called sys.exit(3)"},
      {"c_exit_text", "raise SystemExit('bye')\n", "the plug-in called sys.exit('bye')"},
      {"d_bare_raise", "raise ValueError\n", "ValueError without a message"},
      {"e_assert", "assert False\n", "AssertionError without a message"},
      {"f_surrogate_value", "PLUGIN_META = {'name': '\\ud800'}\n",
       "text holds characters that are not valid Unicode (lone surrogates)"},
      {"g_surrogate_key", "PLUGIN_META = {'\\udfff': 1}\n",
       "text holds characters that are not valid Unicode (lone surrogates)"},
      {"h_bad_str",
       "class E(Exception):\n    def __str__(self):\n        raise TypeError()\nraise E()\n",
       "E whose message can't be shown"},
  };
  for (const auto& c : cases) write_plugin(dir.path, std::string(c.id) + ".py", c.source);
  Json plugins = list_py_plugins(dir.path)["plugins"];
  ASSERT_EQ(plugins.size(), std::size(cases));
  // The leading letters a to h make the listing's sorted order match the table, so both can be
  // walked with one index.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(plugins[i]["id"], cases[i].id);
    EXPECT_EQ(plugins[i]["error"], cases[i].error) << cases[i].id;
  }
}

// Sample plug-ins shipped with the program.

const fs::path kSamples = fs::path(QUORLIN_SOURCE_DIR) / "plugins_py";

struct Box {
  double min_x, min_y, max_x, max_y;
};

// The corners start reversed at the extremes, so the first point replaces all four; an empty list
// would return that reversed box.
Box bounds(const Json& points) {
  Box b{1e300, 1e300, -1e300, -1e300};
  for (const auto& p : points) {
    b.min_x = std::min(b.min_x, p[0].get<double>());
    b.min_y = std::min(b.min_y, p[1].get<double>());
    b.max_x = std::max(b.max_x, p[0].get<double>());
    b.max_y = std::max(b.max_y, p[1].get<double>());
  }
  return b;
}

// Uses the shoelace formula and expects the first point to be repeated at the end, since no
// closing edge is added. For the square (0,0), (2,0), (2,2), (0,2), (0,0) the terms are 0, 4, 4
// and 0, giving 8 / 2 = 4. The absolute value makes the direction of the outline irrelevant.
double area(const Json& points) {
  double twice = 0;
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    twice += points[i][0].get<double>() * points[i + 1][1].get<double>() -
             points[i + 1][0].get<double>() * points[i][1].get<double>();
  return std::abs(twice) / 2;
}

// Runs of outline edges lying on the given side of the panel's bounds (the finger tips).
int tips_on_top(const Json& points) {
  Box b = bounds(points);
  int tips = 0;
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    if (points[i][1].get<double>() == b.min_y && points[i + 1][1].get<double>() == b.min_y) ++tips;
  return tips;
}

// With a thickness of 3 on both sides, the inner 100 by 60 by 40 becomes 106 by 66 by 46 outside.
Json box_params(double kerf) {
  return Json{{"inner_width", 100}, {"inner_depth", 60},  {"inner_height", 40},
              {"thickness", 3},     {"kerf", kerf},       {"finger_width", 10},
              {"gap", 5},           {"layer", "layer_03"}};
}

TEST(FingerJointBoxPlugin, SixClosedPanelsWhoseMaterialFillsTheBoxShellExactly) {
  Json reply = run_py_plugin(kSamples, "finger_joint_box",
                             Json{{"document", {{"entities", Json::array()}}},
                                  {"selection", Json::array()},
                                  {"params", box_params(0)}});
  const Json& panels = reply["add_entities"];
  ASSERT_EQ(panels.size(), 6u);
  EXPECT_TRUE(reply["message"].is_string());
  double total = 0;
  // Outer sizes (106 × 66 × 46) per panel, and fingers at the top side: 100 / 10 gives 9
  // segments along x (odd counts only), 60 / 10 gives 5 along y.
  struct Expect {
    const char* name;
    double width, height;
    int top_tips;
  };
  // Panels that meet have to share the segments between them: of the 9 along x, bottom and top
  // take 4 and front and back the other 5. Left and right take 3 of the 5 along y.
  const Expect expected[] = {{"bottom", 106, 66, 4}, {"top", 106, 66, 4}, {"front", 106, 46, 5},
                             {"back", 106, 46, 5},   {"left", 66, 46, 3}, {"right", 66, 46, 3}};
  for (std::size_t i = 0; i < 6; ++i) {
    const Json& e = panels[i];
    EXPECT_EQ(e["type"], "polyline");
    EXPECT_EQ(e["layer"], "layer_03");
    EXPECT_EQ(e["closed"], true);
    EXPECT_EQ(e["panel"], expected[i].name);
    const Json& points = e["points"];
    // area() relies on this repeated point.
    EXPECT_EQ(points.front(), points.back());
    Box b = bounds(points);
    EXPECT_NEAR(b.max_x - b.min_x, expected[i].width, 1e-6) << expected[i].name;
    EXPECT_NEAR(b.max_y - b.min_y, expected[i].height, 1e-6) << expected[i].name;
    EXPECT_EQ(tips_on_top(points), expected[i].top_tips) << expected[i].name;
    // Every edge is axis-parallel.
    for (std::size_t k = 0; k + 1 < points.size(); ++k)
      EXPECT_TRUE(points[k][0] == points[k + 1][0] || points[k][1] == points[k + 1][1]);
    total += area(points);
  }
  // Interlocking fingers leave neither gaps nor double material: the six panels together
  // hold exactly the shell of the box.
  EXPECT_NEAR(total * 3, 106.0 * 66 * 46 - 100.0 * 60 * 40, 1e-3);
}

TEST(FingerJointBoxPlugin, KerfGrowsEveryPanelAndPanelsNeverOverlap) {
  const double kerf = 0.2;
  Json reply = run_py_plugin(kSamples, "finger_joint_box",
                             Json{{"document", {{"entities", {{{"id", "fingerbox_00001"}}}}}},
                                  {"params", box_params(kerf)}});
  const Json& panels = reply["add_entities"];
  ASSERT_EQ(panels.size(), 6u);
  std::vector<Box> boxes;
  for (const auto& e : panels) {
    EXPECT_NE(e["id"], "fingerbox_00001");  // ids already in the document are not reused
    boxes.push_back(bounds(e["points"]));
  }
  // Box 2 is the front and box 0 the bottom, as in the order checked above; a kerf of 0.2 makes
  // them 106.2 wide and 66.2 high.
  EXPECT_NEAR(boxes[2].max_x - boxes[2].min_x, 106 + kerf, 1e-6);
  EXPECT_NEAR(boxes[0].max_y - boxes[0].min_y, 66 + kerf, 1e-6);
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      // Two boxes are apart when a gap separates them along at least one axis. The comparisons are
      // strict, so panels that merely touch would fail as well.
      bool apart = boxes[i].max_x < boxes[j].min_x || boxes[j].max_x < boxes[i].min_x ||
                   boxes[i].max_y < boxes[j].min_y || boxes[j].max_y < boxes[i].min_y;
      EXPECT_TRUE(apart) << i << " and " << j;
    }
}

TEST(FingerJointBoxPlugin, BadParametersGiveAMessageAndNoEntities) {
  struct Case {
    Json params;
    const char* message;  // nullptr: any message
  };
  // Parameters left out take the plug-in's defaults, so each row shows the effect of just the
  // values it names. In the fifth row 5000 / 20 = 250 fingers exceed the 200 per side. The value
  // 1e308 is finite and fails on the size limit, whereas "inf" and "nan" are read as numbers and
  // refused for not being finite. A kerf equal to the thickness is already too large.
  const Case cases[] = {
      {Json{{"thickness", 0}}, nullptr},
      {Json{{"inner_width", "wide"}}, nullptr},
      {Json{{"kerf", -1}}, nullptr},
      // Without bounds these need tens of gigabytes, or give non-finite coordinates.
      {Json{{"finger_width", 0.001}}, "指の幅が小さすぎます（1辺あたり200本まで）"},
      {Json{{"inner_width", 5000}, {"finger_width", 20}},
       "指の幅が小さすぎます（1辺あたり200本まで）"},
      {Json{{"inner_width", 1e308}}, "寸法・板厚・指の幅・間隔は10000 mm以下で指定してください"},
      {Json{{"gap", 1e12}}, "寸法・板厚・指の幅・間隔は10000 mm以下で指定してください"},
      {Json{{"inner_height", "inf"}},
       "寸法・板厚・指の幅・カーフ幅・間隔は有限の数値で指定してください"},
      {Json{{"kerf", "nan"}}, "寸法・板厚・指の幅・カーフ幅・間隔は有限の数値で指定してください"},
      {Json{{"kerf", 3}, {"thickness", 3}}, "カーフ幅は板厚より小さくしてください"},
  };
  for (const auto& c : cases) {
    Json reply = run_py_plugin(kSamples, "finger_joint_box", Json{{"params", c.params}});
    EXPECT_FALSE(reply.contains("add_entities")) << c.params.dump();
    ASSERT_TRUE(reply["message"].is_string()) << c.params.dump();
    if (c.message) {
      EXPECT_EQ(reply["message"], c.message) << c.params.dump();
    }
  }
  // The bounds themselves are allowed.
  Json edge = run_py_plugin(kSamples, "finger_joint_box",
                            Json{{"params", {{"inner_width", 200}, {"finger_width", 1}}}});
  // 200 / 1 is exactly the 200 fingers allowed per side.
  EXPECT_EQ(edge["add_entities"].size(), 6u);
}

TEST(RectArrayPlugin, CopiesTheSelectionByWholePitchesWithFreshIds) {
  // The four selected entities come first in the document, in the order of the selection. "other"
  // isn't selected and must not be copied, and l1_r1c2 is an id already taken that no copy may
  // receive.
  Json document = common::parse_json_text(R"({"entities":[
    {"id":"l1","type":"line","layer":"layer_01","points":[[0,0],[10,0]]},
    {"id":"c1","type":"circle","cx":5,"cy":5,"r":2},
    {"id":"r1","type":"rect","x":1.5,"y":2,"width":3,"height":4},
    {"id":"d1","type":"dimension","kind":"linear","p1":[0,0],"p2":[10,0],"d1":[0,-5],"d2":[10,-5],"tx":5,"ty":-6},
    {"id":"other","type":"circle","cx":50,"cy":50,"r":1},
    {"id":"l1_r1c2","type":"line","points":[[0,0],[1,1]]}]})");
  Json reply = run_py_plugin(
      kSamples, "rect_array",
      Json{{"document", document},
           {"selection", {"l1", "c1", "r1", "d1"}},
           {"params", {{"columns", 3}, {"rows", 2}, {"pitch_x", 20}, {"pitch_y", 12.5}}}});
  const Json& added = reply["add_entities"];
  // A 3 by 2 array has six places; without the original's that is 5 for each of the 4 entities.
  ASSERT_EQ(added.size(), 4u * 5);
  EXPECT_FALSE(reply.contains("document"));  // the document itself is left as it was

  std::vector<std::string> ids;
  for (const auto& e : document["entities"]) ids.push_back(e["id"]);
  for (std::size_t k = 0; k < added.size(); ++k) {
    const Json& e = added[k];
    std::string id = e["id"];
    // The list starts with the document's ids and grows with every copy, so clashes among the
    // copies are found too.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0) << id;
    ids.push_back(id);
    // Copies come row by row, column by column, skipping the original's place.
    std::size_t place = k / 4 + 1;
    // Place 0 is the original's. For k = 8 the place is 8 / 4 + 1 = 3, which is column 0 of row 1
    // and moves the copy by 0 and 12.5.
    double dx = 20.0 * (place % 3), dy = 12.5 * (place / 3);
    const Json& original = document["entities"][k % 4];
    EXPECT_EQ(e["type"], original["type"]);
    if (e["type"] == "line") {
      // Exact equality holds because 20, 12.5 and the coordinates used here have exact binary
      // forms.
      EXPECT_EQ(e["points"], (Json{{0 + dx, 0 + dy}, {10 + dx, 0 + dy}}));
      EXPECT_EQ(e["layer"], "layer_01");
    } else if (e["type"] == "circle") {
      EXPECT_EQ(e["cx"], 5 + dx);
      EXPECT_EQ(e["cy"], 5 + dy);
      // Sizes are copied as they are; only positions move.
      EXPECT_EQ(e["r"], 2);
    } else if (e["type"] == "rect") {
      EXPECT_EQ(e["x"], 1.5 + dx);
      EXPECT_EQ(e["y"], 2 + dy);
      EXPECT_EQ(e["width"], 3);
    } else {
      // A dimension has to carry its separate points and its text position along, or the copy
      // would be torn apart.
      EXPECT_EQ(e["d1"], (Json{0 + dx, -5 + dy}));
      EXPECT_EQ(e["tx"], 5 + dx);
      EXPECT_EQ(e["ty"], -6 + dy);
    }
  }
}

TEST(RectArrayPlugin, NothingSelectedOrBadCountsGiveAMessageOnly) {
  Json document = Json{{"entities", {{{"id", "a"}, {"type", "circle"}}}}};
  // The first row selects nothing, and the others each have one unusable parameter: a count of
  // zero, a fractional count, a pitch that is text, pitches far too large in either direction and
  // an enormous count. Each is answered with a message, not an exception.
  const Json cases[] = {
      Json{{"document", document}, {"selection", Json::array()}},
      Json{{"document", document}, {"selection", {"a"}}, {"params", {{"rows", 0}}}},
      Json{{"document", document}, {"selection", {"a"}}, {"params", {{"columns", 2.5}}}},
      Json{{"document", document}, {"selection", {"a"}}, {"params", {{"pitch_x", "x"}}}},
      Json{{"document", document}, {"selection", {"a"}}, {"params", {{"pitch_x", 1e308}}}},
      Json{{"document", document}, {"selection", {"a"}}, {"params", {{"pitch_y", -2e5}}}},
      Json{{"document", document}, {"selection", {"a"}}, {"params", {{"rows", 1e300}}}},
  };
  for (const auto& payload : cases) {
    Json reply = run_py_plugin(kSamples, "rect_array", payload);
    EXPECT_FALSE(reply.contains("add_entities")) << payload.dump();
    EXPECT_TRUE(reply["message"].is_string()) << payload.dump();
  }
  // 100 × 100 copies of 20 entities would add 199,980 entities.
  Json many = Json{{"entities", Json::array()}};
  Json selection = Json::array();
  for (int i = 0; i < 20; ++i) {
    many["entities"].push_back(Json{{"id", "e" + std::to_string(i)}, {"type", "circle"}});
    selection.push_back("e" + std::to_string(i));
  }
  Json reply = run_py_plugin(kSamples, "rect_array",
                             Json{{"document", many},
                                  {"selection", selection},
                                  {"params", {{"columns", 100}, {"rows", 100}}}});
  // The request is refused as a whole; the array isn't cut down to the limit.
  EXPECT_FALSE(reply.contains("add_entities"));
  EXPECT_EQ(reply["message"], "追加される図形が多すぎます（100000個まで）");
}

}  // namespace
}  // namespace quorlin::backend
