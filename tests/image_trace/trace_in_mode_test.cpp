/*
 * Writes small pictures to PNG files and runs trace_in_mode on them in its outline, colour and
 * centerline modes. The tests check that the settings choose the expected pipeline, that the
 * metrics belong to the returned trace, what the options add, and at which points a run stops
 * early. A ModeTrace carries its result and its metrics as two variants that move together, the
 * metrics one place further on because their first alternative means none were computed.
 */
#include "image_trace/trace_in_mode.h"

#include "common/file_io.h"
#include "image_trace/image_io.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace quorlin::image_trace {
namespace {

// Rows of '.' (white), '#' (black) and 'y' (yellow, light enough to fall out of the
// threshold's mask), written as a PNG under name.
std::filesystem::path picture(const std::string& name, std::initializer_list<std::string> rows) {
  // The size comes from the first row and the number of rows, so there must be at least one row
  // and all must be equally long, or the pixels won't fill the image exactly.
  RgbImage image{static_cast<int>(rows.begin()->size()), static_cast<int>(rows.size()), {}};
  for (const std::string& row : rows) {
    for (char c : row) {
      const Rgb rgb = c == '#' ? Rgb{0, 0, 0} : c == 'y' ? Rgb{240, 220, 40} : Rgb{255, 255, 255};
      image.pixels.insert(image.pixels.end(), rgb.begin(), rgb.end());
    }
  }
  // The name is fixed, so a later call for the same picture rewrites the same file with the same
  // content.
  std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / name;
  common::write_file_atomic(path, encode_png(image));
  return path;
}

// Keys left out keep their defaults, so "{}" is a plain outline trace.
TraceSettings settings_of(const char* json) {
  return TraceSettings::from_dict(nlohmann::ordered_json::parse(json));
}

// A square ring: one outline with one hole.
std::filesystem::path ring() {
  // 12 x 9 pixels: a block of 8 x 7 around a hole of 4 x 3.
  return picture("trace_in_mode_ring.png",
                 {"............", ".########...", ".########...", ".##....##...", ".##....##...",
                  ".##....##...", ".########...", ".########...", "............"});
}

// A black and a yellow block on white: two colour layers, one block under the threshold.
std::filesystem::path blocks() {
  // 14 x 7 pixels, each block 5 x 5 with two white columns between them.
  return picture("trace_in_mode_blocks.png",
                 {"..............", ".#####..yyyyy.", ".#####..yyyyy.", ".#####..yyyyy.",
                  ".#####..yyyyy.", ".#####..yyyyy.", ".............."});
}

// A straight bar three pixels thick: one open centerline with two ends.
std::filesystem::path bar() {
  return picture("trace_in_mode_bar.png",
                 {"......................", "......................", "..##################..",
                  "..##################..", "..##################..", "......................",
                  "......................"});
}

// The metrics computed straight on the result, to compare with what trace_in_mode measured.
nlohmann::ordered_json metrics_of_result(const std::filesystem::path& path, const ModeTrace& t) {
  // Picks the metrics function by the alternative held. The last line uses std::get, which throws
  // if the result is none of the three.
  if (const auto* r = std::get_if<TraceResult>(&t.result))
    return compute_metrics(path, *r).to_dict();
  if (const auto* r = std::get_if<ColorTraceResult>(&t.result))
    return compute_color_metrics(path, *r).to_dict();
  return compute_centerline_metrics(path, std::get<TraceCenterlineResult>(t.result)).to_dict();
}

TEST(TraceInMode, TracesInTheChosenModeAndMeasuresThatTrace) {
  struct Case {
    const char* name;
    std::filesystem::path image;
    const char* settings;
    TracePipeline mode;
    std::size_t result_index;  // in ModeTrace::Result
    // For colour the count is of layers, and each layer of the sample picture holds one block.
    int paths;                 // shapes, layer shapes or centerlines of the result
    int width_px;              // of the image
  };
  // For the blocks four colours are allowed, but black and yellow are the two that become layers,
  // as white is the background. The last case sets both switches and expects centerline to win.
  const std::vector<Case> cases = {
      {"outline by default", ring(), "{}", TracePipeline::outline, 0, 1, 12},
      {"colour when enabled", blocks(), R"({"color_mode_enabled": true, "color_count": 4})",
       TracePipeline::color, 1, 2, 14},
      {"centerline", bar(), R"({"trace_mode": "centerline"})", TracePipeline::centerline, 2, 1, 22},
      {"centerline wins over colour", bar(),
       R"({"trace_mode": "centerline", "color_mode_enabled": true})", TracePipeline::centerline, 2,
       1, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ModeTrace t = trace_in_mode(c.image, settings_of(c.settings));
    EXPECT_EQ(t.mode, c.mode);
    // The branches below call std::get on the matching metrics type, so a wrong alternative must
    // stop the test here.
    ASSERT_EQ(t.result.index(), c.result_index);
    // The metrics alternative follows the result's (monostate comes first).
    ASSERT_EQ(t.metrics.index(), c.result_index + 1);
    // Equality can be exact although the metrics are computed twice, because the time in them is
    // the trace's own elapsed_seconds and not a new measurement.
    EXPECT_EQ(t.metrics_to_dict(), metrics_of_result(c.image, t));
    EXPECT_EQ(t.result_to_dict()["svg"], t.svg());
    EXPECT_EQ(t.image_width_px(), c.width_px);
    EXPECT_FALSE(t.mask_png.has_value());
    if (const auto* r = std::get_if<TraceResult>(&t.result)) {
      const auto& m = std::get<RunMetrics>(t.metrics);
      ASSERT_EQ(static_cast<int>(r->shapes.size()), c.paths);
      // The hole belongs to the outline's shape and isn't a second shape, which is why the ring
      // counts as one path.
      EXPECT_EQ(r->shapes[0].holes.size(), 1u);
      EXPECT_EQ(m.svg_file_size_bytes, static_cast<long long>(r->svg.size()));
      EXPECT_EQ(m.generation_time_seconds, r->elapsed_seconds);
    } else if (const auto* colour = std::get_if<ColorTraceResult>(&t.result)) {
      const auto& m = std::get<ColorRunMetrics>(t.metrics);
      ASSERT_EQ(static_cast<int>(colour->layers.size()), c.paths);
      // The number of layers found, 2 here, and not the 4 that the settings asked for.
      EXPECT_EQ(m.color_count, c.paths);
      EXPECT_EQ(m.total_path_count, c.paths);
      EXPECT_EQ(m.background_color, colour->background_color);
      EXPECT_EQ(m.svg_file_size_bytes, static_cast<long long>(colour->svg.size()));
      EXPECT_EQ(m.generation_time_seconds, colour->elapsed_seconds);
    } else {
      const auto& r = std::get<TraceCenterlineResult>(t.result);
      const auto& m = std::get<CenterlineMetrics>(t.metrics);
      ASSERT_EQ(static_cast<int>(r.paths.size()), c.paths);
      EXPECT_EQ(m.path_count, c.paths);
      // Both centerline cases trace the bar, whose one open line has two ends.
      EXPECT_EQ(m.endpoint_count, 2);
      EXPECT_EQ(m.endpoint_count, static_cast<int>(r.endpoints.size()));
      EXPECT_EQ(m.svg_file_size_bytes, static_cast<long long>(r.svg.size()));
      EXPECT_EQ(m.generation_time_seconds, r.elapsed_seconds);
    }
  }
}

TEST(TraceInMode, OptionsShapeWhatIsComputedBesideTheTrace) {
  struct Case {
    const char* name;
    std::filesystem::path image;
    const char* settings;
  };
  const std::vector<Case> cases = {
      {"outline", ring(), "{}"},
      {"colour", blocks(), R"({"color_mode_enabled": true})"},
      {"centerline", bar(), R"({"trace_mode": "centerline"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TraceSettings settings = settings_of(c.settings);

    // A run without metrics is the baseline: the variant stays at its first alternative, the
    // dictionary is null, and the SVG is compared with the richer runs below.
    ModeTraceOptions bare;
    bare.with_metrics = false;
    const ModeTrace alone = trace_in_mode(c.image, settings, bare);
    EXPECT_EQ(alone.metrics.index(), 0u);
    EXPECT_TRUE(alone.metrics_to_dict().is_null());

    // The mask preview is the PNG of the mask the chosen pipeline traced, with or without
    // metrics, and the side work sees the finished trace.
    for (bool with_metrics : {false, true}) {
      ModeTraceOptions options;
      options.with_metrics = with_metrics;
      options.mask_preview = true;
      int side_calls = 0;
      std::string side_svg;
      // The callback writes to local variables that are read right after the call, so
      // trace_in_mode has to be done with it before it returns.
      options.alongside_metrics = [&](const ModeTrace& t) {
        ++side_calls;
        side_svg = t.svg();
      };
      const ModeTrace t = trace_in_mode(c.image, settings, options);
      // The outline result calls its mask `binary` and the others `mask`, so the branch is chosen
      // at compile time and each type needs just its own member. The lambda returns a reference
      // into t, not a copy.
      const BinaryImage& mask = std::visit(
          [](const auto& r) -> const BinaryImage& {
            if constexpr (std::is_same_v<std::decay_t<decltype(r)>, TraceResult>)
              return r.binary;
            else
              return r.mask;
          },
          t.result);
      ASSERT_TRUE(t.mask_png.has_value());
      EXPECT_EQ(*t.mask_png, encode_png(mask));
      // The side work is tied to the metrics: once when they are computed, not at all without
      // them, even if a mask preview is asked for.
      EXPECT_EQ(side_calls, with_metrics ? 1 : 0);
      if (with_metrics) EXPECT_EQ(side_svg, t.svg());
      // Metrics, preview and side work must not change the trace itself.
      EXPECT_EQ(t.svg(), alone.svg());
    }

    ModeTraceOptions failing_side;
    // An exception from the side work has to reach the caller and not get lost beside the metrics.
    // Metrics are on by default, so the callback does run here.
    failing_side.alongside_metrics = [](const ModeTrace&) { throw std::runtime_error("side"); };
    EXPECT_THROW(trace_in_mode(c.image, settings, failing_side), std::runtime_error);
  }
}

TEST(TraceInMode, ScaleCheckAndCancelStopBeforeTheMetrics) {
  struct Case {
    const char* name;
    std::filesystem::path image;
    const char* settings;           // with a scale out of range
    const char* settings_unscaled;  // the same mode in pixels
  };
  const std::vector<Case> cases = {
      {"outline", ring(), R"({"scale_mm_per_px": 1e300})", "{}"},
      {"colour", blocks(), R"({"color_mode_enabled": true, "scale_mm_per_px": 1e300})",
       R"({"color_mode_enabled": true})"},
      {"centerline", bar(), R"({"trace_mode": "centerline", "scale_mm_per_px": 1e300})",
       R"({"trace_mode": "centerline"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reading the settings must accept 1e300; the refusal is expected from trace_in_mode once
    // check_scale is set.
    const TraceSettings settings = settings_of(c.settings);
    ModeTraceOptions checked;
    checked.check_scale = true;
    EXPECT_THROW(trace_in_mode(c.image, settings, checked), std::invalid_argument);

    // Said stop at once: the image is not even read.
    ModeTraceOptions stop_now;
    // The path doesn't exist, so reading before asking would end in a different error than
    // TraceCancelled.
    stop_now.cancelled = [] { return true; };
    EXPECT_THROW(trace_in_mode("/nonexistent/trace_in_mode.png", settings, stop_now),
                 TraceCancelled);

    // The last question of a whole run comes after the trace: said stop there, nothing is
    // measured.
    int asks = 0;
    ModeTraceOptions counted;
    // The count is never below zero, so this answers no each time and merely counts how often a
    // full run asks.
    counted.cancelled = [&asks] { return ++asks < 0; };
    trace_in_mode(c.image, settings_of(c.settings_unscaled), counted);
    // One question comes before the image is read and one after the trace, so there are at least
    // two.
    ASSERT_GE(asks, 2);
    int asked = 0;
    bool measured = false;
    ModeTraceOptions stop_after;
    // Says stop exactly at the last question of the counted run. This relies on the same picture
    // and settings leading to the same number of questions.
    stop_after.cancelled = [&] { return ++asked == asks; };
    stop_after.alongside_metrics = [&measured](const ModeTrace&) { measured = true; };
    EXPECT_THROW(trace_in_mode(c.image, settings_of(c.settings_unscaled), stop_after),
                 TraceCancelled);
    // After a yes nobody asks again, and the side work, which goes with the metrics, hasn't
    // started.
    EXPECT_EQ(asked, asks);
    EXPECT_FALSE(measured);

    // A result past its bounds goes no further either.
    bool previewed = false;
    ModeTraceOptions bounded;
    // With both bounds at zero even these small traces are too large, and the error has to come
    // before the side work. The wider pair further down lets the same traces through, so the
    // refusal is due to the bounds alone.
    bounded.result_limits = {0, 0};
    bounded.alongside_metrics = [&previewed](const ModeTrace&) { previewed = true; };
    EXPECT_THROW(trace_in_mode(c.image, settings_of(c.settings_unscaled), bounded),
                 TraceResultTooLarge);
    EXPECT_FALSE(previewed);
    bounded.result_limits = {1000, 100000};
    EXPECT_NO_THROW(trace_in_mode(c.image, settings_of(c.settings_unscaled), bounded));
  }
}

}  // namespace
}  // namespace quorlin::image_trace
