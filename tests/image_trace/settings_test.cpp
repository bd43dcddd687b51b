/*
 * Pins down how trace settings are read from a JSON map, written back, saved to disk and built
 * from named profiles. Bad input must raise std::invalid_argument, and the complete message is
 * compared, so rewording one means changing its expectation here. Round trips rest on the equality
 * of two TraceSettings: what to_dict or save writes, from_dict or load must read back as the same
 * value.
 */
#include "image_trace/settings.h"

#include "common/file_io.h"
#include "common/json_text.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>

namespace quorlin::image_trace {
namespace {

using common::Json;

// The settings themselves are dropped; the call is made for its exception. An empty result stands
// for an accepted map.
std::string validation_message(const Json& map) {
  try {
    TraceSettings::from_dict(map);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "";
}

TEST(TraceSettings, EmptyOrUnknownKeysGiveValidDefaults) {
  EXPECT_EQ(TraceSettings::from_dict(Json::object()), default_settings());
  EXPECT_EQ(TraceSettings::from_dict(Json{{"no_such_field", 1}, {"x", "y"}}), default_settings());
}

TEST(TraceSettings, ValidationRulesAndMessages) {
  struct Case {
    Json map;
    std::string message;  // empty: valid
  };
  // The value in a message follows the field's type: -2 for centerline_min_branch_length_px is
  // printed as -2.0, while denoise_min_pixels keeps -3. Rows with two broken fields fix the order
  // in which the rules run, which does not depend on the order of the keys.
  const Case cases[] = {
      {{{"threshold", 0}}, ""},
      {{{"threshold", 255}}, ""},
      {{{"threshold", 256}}, "threshold must be within 0-255: 256"},
      {{{"threshold", -1}}, "threshold must be within 0-255: -1"},
      {{{"min_area_px", -1.0}}, "min_area_px must be >= 0: -1.0"},
      {{{"denoise_min_pixels", -3}}, "denoise_min_pixels must be >= 0: -3"},
      {{{"fill_holes_max_pixels", -1}}, "fill_holes_max_pixels must be >= 0: -1"},
      {{{"simplify_epsilon_px", -0.5}}, "simplify_epsilon_px must be >= 0: -0.5"},
      {{{"output_style", "Fill"}},
       "output_style must be 'fill', 'stroke', or 'cut_and_engrave': Fill"},
      {{{"merge_distance_px", -0.5}}, "merge_distance_px must be >= 0: -0.5"},
      {{{"centerline_min_branch_length_px", -2}},
       "centerline_min_branch_length_px must be >= 0: -2.0"},
      {{{"color_merge_min_pixels", -1}}, "color_merge_min_pixels must be >= 0: -1"},
      {{{"coord_precision", 6}}, ""},
      {{{"coord_precision", 7}}, "coord_precision must be within 0-6: 7"},
      {{{"color_count", 3}}, "color_count must be 2, 4, or 8: 3"},
      {{{"color_count", 8}}, ""},
      {{{"background_color", "#FFaa00"}}, ""},
      {{{"background_color", nullptr}}, ""},
      {{{"background_color", "#fff"}},
       "background_color must be a '#rrggbb' string or None: '#fff'"},
      {{{"background_color", "ffffff"}},
       "background_color must be a '#rrggbb' string or None: 'ffffff'"},
      {{{"background_color", "#12345g"}},
       "background_color must be a '#rrggbb' string or None: '#12345g'"},
      {{{"trace_mode", "skeleton"}}, "trace_mode must be 'outline' or 'centerline': skeleton"},
      // Only the first broken rule is reported.
      {{{"min_area_px", -1.0}, {"output_style", "bad"}}, "min_area_px must be >= 0: -1.0"},
      {{{"scale_mm_per_px", -0.1}, {"min_perimeter_px", -1.0}},
       "min_perimeter_px must be >= 0: -1.0"},
      // An unknown word keeps its rule's place in the order, wherever it is read.
      {{{"trace_mode", "skeleton"}, {"color_count", 3}}, "color_count must be 2, 4, or 8: 3"},
      {{{"output_style", "bad"}, {"threshold", 300}}, "threshold must be within 0-255: 300"},
      // Zero is valid everywhere a minimum applies.
      {{{"min_area_px", 0},
        {"denoise_min_pixels", 0},
        {"simplify_epsilon_px", 0},
        {"scale_mm_per_px", 0}},
       ""},
  };
  for (const Case& c : cases) EXPECT_EQ(validation_message(c.map), c.message) << c.map.dump();
}

TEST(TraceSettings, ValuesOfTheWrongJsonTypeNameTheField) {
  // Values are not converted between JSON types: the text "4" is no number and 1 is not true. 1e12
  // has no fraction but does not fit a 32-bit int, so it is refused as not an integer rather than
  // as outside 0-255.
  const std::pair<Json, std::string> cases[] = {
      {{{"threshold", "abc"}}, "threshold must be an integer: 'abc'"},
      {{{"threshold", 12.5}}, "threshold must be an integer: 12.5"},
      {{{"min_area_px", "4"}}, "min_area_px must be a number: '4'"},
      {{{"invert", 1}}, "invert must be true or false: 1"},
      {{{"output_style", 3}}, "output_style must be a string: 3"},
      {{{"background_color", 255}}, "background_color must be a '#rrggbb' string or None: 255"},
      {{{"threshold", 1e12}}, "threshold must be an integer: 1000000000000.0"},
  };
  for (const auto& [map, message] : cases)
    EXPECT_EQ(validation_message(map), message) << map.dump();
  // Whole numbers are accepted for integer fields and integers for number fields.
  TraceSettings s = TraceSettings::from_dict(Json{{"threshold", 100.0}, {"min_area_px", 7}});
  EXPECT_EQ(s.threshold, 100);
  EXPECT_EQ(s.min_area_px, 7.0);
}

TEST(TraceSettings, KindsReadBackFromTheTextsTheyWrite) {
  // Two round trips for each style: its text alone, then a whole settings map in which the other
  // fields keep their defaults.
  for (OutputStyle style : {OutputStyle::fill, OutputStyle::stroke, OutputStyle::cut_and_engrave}) {
    TraceSettings s;
    s.output_style = style;
    EXPECT_EQ(parse_output_style(to_text(style)), style) << to_text(style);
    EXPECT_EQ(TraceSettings::from_dict(s.to_dict()), s) << to_text(style);
  }
  for (TraceMode mode : {TraceMode::outline, TraceMode::centerline}) {
    TraceSettings s;
    s.trace_mode = mode;
    EXPECT_EQ(parse_trace_mode(to_text(mode)), mode) << to_text(mode);
    EXPECT_EQ(TraceSettings::from_dict(s.to_dict()), s) << to_text(mode);
  }
  for (TracePipeline pipeline :
       {TracePipeline::outline, TracePipeline::color, TracePipeline::centerline})
    EXPECT_EQ(parse_trace_pipeline(to_text(pipeline)), pipeline) << to_text(pipeline);
  // Case and surrounding space matter; words of one kind name nothing in another.
  for (const char* text : {"Fill", " fill", "", "outline", "color"})
    EXPECT_FALSE(parse_output_style(text)) << text;
  // Colour is no trace mode of its own: it is switched on by color_mode_enabled, so "color" must
  // not parse here.
  for (const char* text : {"Centerline", "color", "fill"})
    EXPECT_FALSE(parse_trace_mode(text)) << text;
  EXPECT_FALSE(parse_trace_pipeline("colour"));
}

TEST(TraceSettings, ChosenTraceModeLetsCenterlineWinOverColour) {
  struct Case {
    TraceMode mode;
    bool colour;
    TracePipeline chosen;
  };
  // The colour flag decides between outline and color; in centerline mode it changes nothing.
  const Case cases[] = {
      {TraceMode::outline, false, TracePipeline::outline},
      {TraceMode::outline, true, TracePipeline::color},
      {TraceMode::centerline, false, TracePipeline::centerline},
      {TraceMode::centerline, true, TracePipeline::centerline},
  };
  for (const Case& c : cases) {
    TraceSettings s;
    s.trace_mode = c.mode;
    s.color_mode_enabled = c.colour;
    EXPECT_EQ(to_text(chosen_trace_mode(s)), to_text(c.chosen)) << to_text(c.mode) << c.colour;
  }
}

TEST(TraceSettings, MapFormHasAllFieldsInOrder) {
  Json dict = default_settings().to_dict();
  // A new field changes this number. A mismatch ends the test here, before the first and last keys
  // are read from a map that might be empty.
  ASSERT_EQ(dict.size(), 31u);
  EXPECT_EQ(dict.begin().key(), "threshold");
  EXPECT_EQ((--dict.end()).key(), "centerline_min_branch_length_px");
  // An unset colour is written as null rather than left out, and from_dict accepts null for it.
  EXPECT_TRUE(dict["background_color"].is_null());
  // Whole values of number fields keep their decimal part, 4.0 and not 4, while integer fields are
  // written plain.
  const std::string head =
      R"({"threshold":128,"invert":false,"denoise_min_pixels":0,"fill_holes_max_pixels":0,"min_area_px":4.0,"simplify_epsilon_px":1.5,)";
  EXPECT_EQ(common::dump_json_compact(dict).substr(0, head.size()), head);
}

TEST(TraceSettings, SaveAndLoadRoundTripIntoNewFolder) {
  // The process id keeps runs apart that share the temporary folder.
  auto dir = std::filesystem::temp_directory_path() /
             ("quorlin_settings_test_" + std::to_string(::getpid())) / "nested";
  // With the parent gone too, save has to create two missing folder levels before it can write.
  std::filesystem::remove_all(dir.parent_path());
  TraceSettings s;
  s.threshold = 90;
  s.background_color = "#a0b0c0";
  s.output_style = OutputStyle::stroke;
  // One eighth is exact in binary, so it survives the trip through text and compares equal.
  s.ellipse_tolerance = 0.125;
  s.save(dir / "s.json");
  EXPECT_EQ(TraceSettings::load(dir / "s.json"), s);
  std::string text = common::read_file_bytes(dir / "s.json");
  // The 35 characters end inside the word false, enough to show the two-space indentation, one key
  // a line and the order of the first two keys.
  EXPECT_EQ(text.substr(0, 35), "{\n  \"threshold\": 90,\n  \"invert\": fa");
  EXPECT_NE(text.find("\"min_area_px\": 4.0,\n"), std::string::npos);
  EXPECT_NE(text.find("\"ellipse_tolerance\": 0.125,"), std::string::npos);
  EXPECT_EQ(text.back(), '}');
  std::filesystem::remove_all(dir.parent_path());
}

TEST(TraceSettings, Profiles) {
  // The map is laid over the profile: threshold comes from the map, the other four fields set
  // below are the values expected with standard.
  TraceSettings s = settings_from_profile("standard", Json{{"threshold", 100}});
  TraceSettings expected;
  expected.simplify_epsilon_px = 1.5;
  expected.min_segment_length_px = 0.5;
  expected.collinear_angle_deg = 3.0;
  expected.coord_precision = 2;
  expected.threshold = 100;
  EXPECT_EQ(s, expected);
  // The map also wins for a field that profiles set themselves: coord_precision is 2 in standard
  // and 3 in shape_priority.
  EXPECT_EQ(settings_from_profile("machining", Json{{"coord_precision", 4}}).coord_precision, 4);
  EXPECT_EQ(settings_from_profile("file_size_priority", Json::object()).simplify_epsilon_px, 3.0);
  EXPECT_EQ(settings_from_profile("shape_priority", Json{{"unknown", 1}}).coord_precision, 3);
  try {
    settings_from_profile("fast", Json::object());
    // Reached only if the unknown name is accepted; without this line a call that does not throw
    // would pass unnoticed.
    FAIL();
  } catch (const std::invalid_argument& e) {
    // The names and their order are part of the text, so adding or renaming a profile changes this
    // expectation.
    EXPECT_STREQ(e.what(),
                 "Unknown simplification profile: 'fast' (known: ['shape_priority', 'standard', "
                 "'file_size_priority', 'machining'])");
  }
  // Values given on top of a profile obey the same range rules as in from_dict.
  EXPECT_THROW(settings_from_profile("standard", Json{{"threshold", 300}}), std::invalid_argument);
}

}  // namespace
}  // namespace quorlin::image_trace
