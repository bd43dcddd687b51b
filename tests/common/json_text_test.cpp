#include "common/json_text.h"
#include "common/base64.h"
#include "common/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace quorlin::common {
namespace {

namespace fs = std::filesystem;

TEST(JsonText, FileFormKeepsOrderKindsAndNonAscii) {
  Json doc = parse_json_text(
      R"({"name":"図面 \"A\"","n":{"i":10,"d":10.0,"small":1e-05,"big":1e16,"tenth":0.1},)"
      R"("list":[1,[],{}],"ctl":"a\u0001\tb","z":null,"t":true})");
  const char* expected =
      "{\n"
      "  \"name\": \"図面 \\\"A\\\"\",\n"
      "  \"n\": {\n"
      "    \"i\": 10,\n"
      "    \"d\": 10.0,\n"
      "    \"small\": 1e-05,\n"
      "    \"big\": 1e+16,\n"
      "    \"tenth\": 0.1\n"
      "  },\n"
      "  \"list\": [\n"
      "    1,\n"
      "    [],\n"
      "    {}\n"
      "  ],\n"
      "  \"ctl\": \"a\\u0001\\tb\",\n"
      "  \"z\": null,\n"
      "  \"t\": true\n"
      "}";
  EXPECT_EQ(dump_json_file_text(doc), expected);
  // The text reads back to an equal document with the same number kinds.
  Json again = parse_json_text(dump_json_file_text(doc));
  EXPECT_EQ(again, doc);
  EXPECT_TRUE(again["n"]["i"].is_number_integer());
  EXPECT_TRUE(again["n"]["d"].is_number_float());
  EXPECT_EQ(dump_json_compact(Json{{"a", {1, 2.0}}, {"b", "図"}}), R"({"a":[1,2.0],"b":"図"})");
}

// The streamed form must be byte for byte the compact text, however the pieces fall: long
// strings pass straight through, small values are gathered.
TEST(JsonText, StreamedTextEqualsTheCompactText) {
  Json value = object_with_room(4);
  value["svg"] = std::string(200000, 'p') + "\"quoted\"\n" + std::string(70000, 'q');
  value["points"] = Json::array();
  for (int i = 0; i < 20000; ++i) value["points"].push_back(Json::array({i * 0.25, -i, "名"}));
  value["empty"] = Json::object();
  value["tail"] = {{"a", nullptr}, {"b", true}, {"c", 1e-05}};
  std::string streamed;
  std::size_t pieces = 0;
  std::size_t biggest = 0;
  EXPECT_TRUE(write_json_compact(value, [&](const char* data, std::size_t size) {
    streamed.append(data, size);
    ++pieces;
    biggest = std::max(biggest, size);
    return true;
  }));
  EXPECT_EQ(streamed, dump_json_compact(value));
  EXPECT_GT(pieces, 3u);
  // Sinks copy what they are given: a long string comes in small pieces, not in one.
  EXPECT_LE(biggest, 128u * 1024u);
  // A reader that goes away: nothing more is handed on and the failure is reported.
  std::size_t calls = 0;
  EXPECT_FALSE(write_json_compact(value, [&](const char*, std::size_t) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2u);
}

// Text written elsewhere is spliced in as it is, by every writer and around every kind of
// neighbour; other binary values still write as null.
TEST(JsonText, RawTextIsSplicedIntoEveryWriter) {
  const std::string big = "[" + std::string(150000, '1') + "]";
  Json value = object_with_room(4);
  value["before"] = "a\"b";
  value["raw"] = raw_json(R"([{"id":"x","p":[[1.5,-0.0]]},"\u0001"])");
  value["big"] = Json::array({raw_json(big), raw_json("{}")});
  value["plain_binary"] = Json::binary({1, 2, 3});
  const std::string expected = R"({"before":"a\"b","raw":[{"id":"x","p":[[1.5,-0.0]]},"\u0001"],)"
                               R"("big":[)" +
                               big + R"(,{}],"plain_binary":null})";
  EXPECT_EQ(dump_json_compact(value), expected);
  std::string streamed;
  std::size_t biggest = 0;
  EXPECT_TRUE(write_json_compact(value, [&](const char* data, std::size_t size) {
    streamed.append(data, size);
    biggest = std::max(biggest, size);
    return true;
  }));
  EXPECT_EQ(streamed, expected);
  EXPECT_LE(biggest, 128u * 1024u);

  std::string text;
  append_json_string(text, "q\"\\\n\x01é");
  text += ',';
  append_json_double(text, 2.0);
  text += ',';
  append_json_double(text, 0.125);
  EXPECT_EQ(text, R"("q\"\\\n\u0001é",2.0,0.125)");

  // A data URL written once: the same text as the string, for every length of the last group.
  for (const std::string& bytes :
       {std::string(), std::string("\0", 1), std::string("\xff\"a"), std::string("\\\n\x01\x80")}) {
    EXPECT_EQ(dump_json_compact(data_url_json("image/png", bytes)),
              dump_json_compact(Json(data_url("image/png", bytes))));
  }
}

// Strings are scanned for bytes to escape several bytes at a time: each byte that needs an
// escape is found wherever it falls in a word, next to neighbours that need none (0x1f and
// 0x20, '!' and '#', '[' and ']', DEL, UTF-8 lead and trail bytes).
TEST(JsonText, EveryByteToEscapeIsFoundAtEveryOffset) {
  const std::string cases[][2] = {
      {"\"", "\\\""},      {"\\", "\\\\"},      {"\n", "\\n"},
      {"\x01", "\\u0001"}, {"\x1f", "\\u001f"}, {std::string(1, '\0'), "\\u0000"},
      {"\x20", " "},       {"\x7f", "\x7f"},    {"é", "é"},
      {"図", "図"},        {"!#[]", "!#[]"}};
  for (const auto& [raw, written] : cases) {
    for (std::size_t at = 0; at < 20; ++at) {
      const std::string before(at, 'a');
      const std::string after(19 - at, 'b');
      EXPECT_EQ(dump_json_compact(Json(before + raw + after)),
                "\"" + before + written + after + "\"")
          << "byte " << static_cast<int>(static_cast<unsigned char>(raw[0])) << " at " << at;
    }
  }
}

TEST(JsonText, InvalidTextThrowsWithTheParserMessage) {
  for (const char* bad : {"{", "{\"a\":}", "", "\xff\xfe"})
    EXPECT_THROW(parse_json_text(bad), std::runtime_error) << bad;
}

std::string nested_text(int depth, const std::string& inner = "1") {
  std::string text;
  for (int i = 0; i < depth; ++i) text += i % 2 == 0 ? "[" : "{\"k\":";
  text += inner;
  for (int i = depth - 1; i >= 0; --i) text += i % 2 == 0 ? "]" : "}";
  return text;
}

// One ladder of nesting depths: up to the bound reads and writes back unchanged, past it
// the parse refuses before building a tree (a tree 50,000 deep used to exhaust the stack
// in the writers and in copies).
TEST(JsonText, NestingIsBoundedAtTheParse) {
  struct Row {
    int depth;
    bool accepted;
  };
  for (const Row& row : {Row{10, true}, Row{kMaxJsonDepth, true}, Row{kMaxJsonDepth + 1, false},
                         Row{50000, false}}) {
    const std::string text = nested_text(row.depth);
    if (!row.accepted) {
      try {
        parse_json_text(text);
        ADD_FAILURE() << row.depth << " levels were accepted";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "JSON nesting is deeper than 512 levels");
      }
      continue;
    }
    Json value = parse_json_text(text);
    Json copy = value;
    EXPECT_EQ(dump_json_compact(copy), text) << row.depth;
    EXPECT_EQ(parse_json_text(dump_json_file_text(copy)), value) << row.depth;
  }
  // Brackets inside strings (escaped quotes included) are text, not nesting.
  const std::string brackets(3 * kMaxJsonDepth, '[');
  EXPECT_EQ(parse_json_text("{\"a\\\"\":\"" + brackets + "\\\\\",\"b\":[]}")["b"], Json::array());
  EXPECT_THROW(parse_json_text("[\"\\\"\"," + nested_text(kMaxJsonDepth) + "]"),
               std::runtime_error);
  // A string ending in an escaped backslash closes at its quote: the nesting after it counts.
  for (const std::string& first : {"\"\\\\\"", "\"a\\\\\\\\\"", "\"\\\\\\\"\\\\\""}) {
    try {
      parse_json_text("[" + first + "," + nested_text(kMaxJsonDepth) + "]");
      ADD_FAILURE() << first << " hid the nesting after it";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "JSON nesting is deeper than 512 levels") << first;
    }
    EXPECT_NO_THROW(parse_json_text("[" + first + "," + nested_text(kMaxJsonDepth - 1) + "]"));
  }
}

// Trees built in memory may be deeper than any parse allows: the writers refuse them
// instead of recursing off the end of the stack.
TEST(JsonText, WritersRefuseTreesDeeperThanTheirBound) {
  for (int depth : {kMaxJsonWriteDepth, kMaxJsonWriteDepth + 1, 200000}) {
    Json value = 1;
    for (int i = 0; i < depth; ++i) value = Json::array({std::move(value)});
    const bool fits = depth <= kMaxJsonWriteDepth;
    if (fits) {
      EXPECT_EQ(dump_json_compact(value).size(), 2u * depth + 1);
      continue;
    }
    EXPECT_THROW(dump_json_compact(value), std::runtime_error) << depth;
    EXPECT_THROW(dump_json_file_text(value), std::runtime_error) << depth;
    EXPECT_THROW(write_json_compact(value, [](const char*, std::size_t) { return true; }),
                 std::runtime_error)
        << depth;
  }
}

TEST(JsonFiles, ReadFallsBackOnEveryFaultAndWriteIsWhole) {
  fs::path dir = fs::temp_directory_path() / ("json_files_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  Json fallback = {{"last_dir", ""}};
  EXPECT_EQ(read_json_file(dir / "missing.json", fallback), fallback);

  write_json_file(dir / "nested" / "state.json", Json{{"current_path", "/x/y.tresk"}});
  EXPECT_EQ(read_file_bytes(dir / "nested" / "state.json"),
            "{\n  \"current_path\": \"/x/y.tresk\"\n}");
  EXPECT_EQ(read_json_file(dir / "nested" / "state.json", fallback)["current_path"], "/x/y.tresk");

  const std::string too_deep = "{\"k\":" + nested_text(kMaxJsonDepth) + "}";
  for (const std::string& content :
       {std::string("[1, 2]"), std::string("not json"), std::string("\"text\""), too_deep}) {
    write_file_atomic(dir / "bad.json", content);
    EXPECT_EQ(read_json_file(dir / "bad.json", fallback), fallback) << content.substr(0, 20);
  }
  write_file_atomic(dir / "bad.json", "{\"k\":" + nested_text(kMaxJsonDepth - 1) + "}");
  EXPECT_TRUE(read_json_file(dir / "bad.json", fallback).contains("k"));
  // No temporary files are left behind.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
  fs::remove_all(dir);
}

TEST(Base64, StandardAlphabetWithPadding) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const auto& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                        Case{"\xff\xfe\xfd", "//79"}})
    EXPECT_EQ(base64_encode(c.in), c.out);
  EXPECT_EQ(data_url("image/png", "foo"), "data:image/png;base64,Zm9v");
}

// A key met twice keeps its first place and takes its last value, in small objects and in
// objects big enough to find their keys through an index; number kinds are kept.
TEST(JsonText, DuplicateKeysKeepFirstPlaceAndLastValue) {
  std::string big = "{";
  for (int i = 0; i < 40; ++i) big += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  big += "\"k3\":\"again\",\"k39\":[1.5],\"tail\":{\"a\":1,\"a\":2.0}}";
  struct Case {
    std::string in;
    std::string expected;
  } cases[] = {
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {R"({"a":{"x":1},"a":[2]})", R"({"a":[2]})"},
      {R"([{"n":1,"n":-1},{"n":18446744073709551615}])",
       R"([{"n":-1},{"n":18446744073709551615}])"},
      {big, ""},
  };
  for (const Case& c : cases) {
    Json value = parse_json_text(c.in);
    if (!c.expected.empty()) {
      EXPECT_EQ(dump_json_compact(value), c.expected) << c.in;
      continue;
    }
    ASSERT_EQ(value.size(), 41u);
    auto it = value.begin();
    for (int i = 0; i < 40; ++i, ++it) EXPECT_EQ(it.key(), "k" + std::to_string(i));
    EXPECT_EQ(value["k3"], "again");
    EXPECT_EQ(dump_json_compact(value["k39"]), "[1.5]");
    EXPECT_EQ(dump_json_compact(value["tail"]), R"({"a":2.0})");
    EXPECT_TRUE(value["k2"].is_number_integer());
  }
}

// A document written from its text is byte for byte the file form of its tree with the
// missing members appended, for every kind of value, spacing and escape.
TEST(JsonText, FileFormFromTextEqualsTheTreesFileForm) {
  const Json appended = {{"app", "Q"}, {"version", "1.0"}};
  const char* cases[] = {
      "{}",
      R"({"app":"mine"})",
      R"({"version":"2","app":"mine","x":1})",
      R"({"n":{"i":10,"neg":-3,"zero":-0,"u":18446744073709551615,"d":10.0,"e":1E16,"m":-0.0}})",
      R"({"list":[1,[],{},[[]],[{"a":[true,false,null]}]],"s":"図 \"q\" \\ \u0001\t\u00e9\/"})",
      " \t\r\n{ \"a\" : [ 1 , 2.5 ] ,\n \"b\" : { } , \"c\":[ ]}\n",
      "\xEF\xBB\xBF{\"bom\":1}",
      R"({"entities":[{"type":"polyline","points":[[0,0],[1.25,-2],[3e-7,4]]}],"app":""})",
      R"({"meta":{"app":"inner","version":{}}})",
  };
  for (const char* text : cases) {
    Json tree = parse_json_text(text);
    for (auto it = appended.begin(); it != appended.end(); ++it)
      if (!tree.contains(it.key())) tree[it.key()] = it.value();
    std::string written;
    EXPECT_TRUE(write_json_text_in_file_form(text, appended, [&](const char* data, std::size_t n) {
      written.append(data, n);
      return true;
    }));
    EXPECT_EQ(written, dump_json_file_text(tree)) << text;
  }
}

// A big document reaches the writer in small pieces: no text of its whole size is built.
TEST(JsonText, FileFormFromTextIsHandedOnInPieces) {
  std::string text = R"({"svg":")" + std::string(300000, 's') + R"(","points":[)";
  for (int i = 0; i < 50000; ++i) text += (i ? ",[" : "[") + std::to_string(i) + ",0.5]";
  text += "]}";
  std::size_t total = 0;
  std::size_t pieces = 0;
  std::size_t biggest = 0;
  EXPECT_TRUE(write_json_text_in_file_form(text, Json::object(), [&](const char*, std::size_t n) {
    total += n;
    ++pieces;
    biggest = std::max(biggest, n);
    return true;
  }));
  EXPECT_EQ(total, dump_json_file_text(parse_json_text(text)).size());
  EXPECT_GT(pieces, 10u);
  EXPECT_LE(biggest, 128u * 1024u);
  // A writer that goes away hears of nothing more, and the failure is reported.
  std::size_t calls = 0;
  EXPECT_FALSE(write_json_text_in_file_form(text, Json::object(),
                                            [&](const char*, std::size_t) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2u);
}

// The member left out of the tree keeps its kind there, and its text is found only when a
// writer can take it as it stands.
TEST(JsonText, ALeftMemberKeepsItsKindAndGivesItsTextWhenPlain) {
  std::string many = R"({"doc":{)";
  for (int i = 0; i < 30; ++i) many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  const std::string many_plain = many + R"("k30":0}})";
  const std::string many_repeated = many + R"("k25":0}})";
  struct Case {
    std::string body;
    std::string tree;  // compact text of the tree built
    std::optional<std::string> text;
  } cases[] = {
      {R"({"name":"a","doc":{"x":[1,2],"y":{"z":"}\"]"}},"after":[3]})",
       R"({"name":"a","doc":{},"after":[3]})", R"({"x":[1,2],"y":{"z":"}\"]"}})"},
      {R"({"doc": 12 ,"b":1})", R"({"doc":12,"b":1})", "12"},
      {" { \"doc\" : [ {\"a\":1} ] , \"b\" : 2 } ", R"({"doc":[],"b":2})", "[ {\"a\":1} ]"},
      {R"({"doc":"text","b":true})", R"({"doc":"text","b":true})", R"("text")"},
      {R"({"doc":-1.5e3})", R"({"doc":-1500.0})", "-1.5e3"},
      {R"({"other":{"doc":{"a":1}}})", R"({"other":{"doc":{"a":1}}})", std::nullopt},
      {R"({"doc":{"a":1,"b":{"a":2},"c":[{"a":3},{"a":4}]}})", R"({"doc":{}})",
       R"({"a":1,"b":{"a":2},"c":[{"a":3},{"a":4}]})"},
      {R"({"doc":{"a":1,"b":2,"a":3}})", R"({"doc":{}})", std::nullopt},
      {R"({"doc":{"a":[{"p":1,"p":2}]}})", R"({"doc":{}})", std::nullopt},
      {R"({"doc":{"a":1},"doc":{"b":2}})", R"({"doc":{}})", std::nullopt},
      {R"({"\u0064oc":{"a":1}})", R"({"doc":{}})", std::nullopt},
      {"\xEF\xBB\xBF{\"doc\":{\"a\":1}}", R"({"doc":{}})", R"({"a":1})"},
      {many_plain, R"({"doc":{}})", many_plain.substr(7, many_plain.size() - 8)},
      {many_repeated, R"({"doc":{}})", std::nullopt},
      {R"([{"doc":{"a":1}}])", R"([{"doc":{"a":1}}])", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> text;
    Json tree = parse_json_text_leaving_member(c.body, "doc", text);
    EXPECT_EQ(dump_json_compact(tree), c.tree) << c.body;
    EXPECT_EQ(text.has_value(), c.text.has_value()) << c.body;
    if (text && c.text) EXPECT_EQ(std::string(*text), *c.text) << c.body;
  }
  // Faults are the parser's own, as for a whole parse.
  for (const char* bad : {R"({"doc":{"a":1,}})", R"({"doc":[1 2]})", "{\"doc\":\"\xff\"}"}) {
    std::optional<std::string_view> text;
    std::string whole;
    try {
      parse_json_text(bad);
    } catch (const std::runtime_error& e) {
      whole = e.what();
    }
    ASSERT_FALSE(whole.empty()) << bad;
    try {
      parse_json_text_leaving_member(bad, "doc", text);
      ADD_FAILURE() << bad;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), whole) << bad;
    }
  }
}

// Objects of many keys read in time growing with their size: 200,000 keys took 18 s when
// every key was looked up in the ordered object, and take a fraction of a second now (the
// bound is generous for slow builds).  Order and duplicates are kept as in small objects.
TEST(JsonText, ManyKeysReadInLinearTime) {
  constexpr int kKeys = 200000;
  std::string text = "{";
  for (int i = 0; i < kKeys; ++i)
    text += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"key7\":-7}";
  auto start = std::chrono::steady_clock::now();
  Json value = parse_json_text(text);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 10.0);
  ASSERT_EQ(value.size(), static_cast<std::size_t>(kKeys));
  int i = 0;
  for (auto it = value.begin(); it != value.end(); ++it, ++i) {
    if (it.key() != "key" + std::to_string(i)) {
      ADD_FAILURE() << "member " << i << " is " << it.key();
      break;
    }
  }
  EXPECT_EQ(value["key7"], -7);
  EXPECT_EQ(value["key199999"], 199999);
}

}  // namespace
}  // namespace quorlin::common
