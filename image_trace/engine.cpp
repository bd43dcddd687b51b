// The outline trace pipeline, read top to bottom as its list of stages, and the helpers the
// colour and centerline pipelines share with it.
#include "image_trace/engine.h"

#include "image_trace/cleanup.h"
#include "image_trace/denoise.h"
#include "image_trace/pathopt.h"
#include "image_trace/recognize_fit.h"
#include "image_trace/svg_build.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quorlin::image_trace {

namespace {

using Json = nlohmann::ordered_json;

Json shapes_json(const std::vector<Shape>& shapes) {
  // Started as an explicit array because a default Json is null, so an empty shape list would
  // otherwise serialise as null instead of [].
  Json out = Json::array();
  for (const Shape& s : shapes) out.push_back(to_dict(s));
  return out;
}

Json optional_text(const std::optional<std::string>& text) {
  // Both branches are wrapped in Json so the conditional has one type; an absent text becomes an
  // explicit null rather than an empty string.
  return text ? Json(*text) : Json(nullptr);
}

// Keeps the order of the shapes and of their holes, so entry i here describes the arcs of entry i
// of the shapes array. A loop of straight segments may appear as an empty list.
Json bulges_json(const std::vector<ShapeBulges>& bulges) {
  Json out = Json::array();
  for (const ShapeBulges& b : bulges) {
    Json holes = Json::array();
    for (const auto& hole : b.holes) holes.push_back(hole);
    // The braces hold pairs that each start with a string, which the JSON library reads as an
    // object with the keys "outer" and "holes", not as a nested array.
    out.push_back(Json{{"outer", b.outer}, {"holes", std::move(holes)}});
  }
  return out;
}

// The loop of a recognised circle drawn exactly: two half circles from its left to its right
// point and back, turning as the loop did (over the top for an outer loop).
void exact_circle(const ShapeCandidate& c, bool hole, Loop& loop, std::vector<double>& bulges) {
  const CandidateParams& p = c.params;
  // The start points of the two segments, both on the horizontal diameter: centre (10, 5) with
  // radius 3 gives (7, 5) and (13, 5). The second arc closes the loop back to the first point.
  loop.points = {Point{p.cx - p.r, p.cy}, Point{p.cx + p.r, p.cy}};
  // A bulge is the tangent of a quarter of the arc's sweep, so a half circle has tan(45°) = 1. The
  // sign gives the turning direction, which is opposite for holes.
  bulges = hole ? std::vector<double>{-1.0, -1.0} : std::vector<double>{1.0, 1.0};
  // Two points enclose nothing by themselves, so their shoelace is zero and the whole area comes
  // from the two arcs; a plain shoelace here would record the circle as empty.
  loop.signed_area = fitted_signed_area(loop.points, bulges);
}

// Accepted candidates applied to fitted shapes: circles become exact arcs and rectangles
// their four corners; ellipses and the rest keep their fitted arcs (the SVG draws recognised
// ellipses as such).
void apply_fitted_candidates(FittedShapes& fitted, const std::vector<ShapeCandidate>& candidates) {
  // Edits the loops and their bulge lists in place, always as a pair, since a bulge is matched to
  // its segment by index alone.
  for (const ShapeCandidate& c : candidates) {
    // The index is signed, so the negative case is tested before the cast, which would turn it
    // into a huge unsigned value. Candidates that point at no shape are skipped.
    if (c.shape_index < 0 || static_cast<std::size_t>(c.shape_index) >= fitted.shapes.size())
      continue;
    Shape& shape = fitted.shapes[static_cast<std::size_t>(c.shape_index)];
    ShapeBulges& arcs = fitted.bulges[static_cast<std::size_t>(c.shape_index)];
    const bool hole = c.is_hole && c.hole_index && *c.hole_index >= 0 &&
                      static_cast<std::size_t>(*c.hole_index) < shape.holes.size();
    // A hole candidate without a usable hole index must stop here. Further down, hole being false
    // selects the outer loop, which would then be overwritten with the hole's geometry.
    if (c.is_hole && !hole) continue;
    Loop& loop = hole ? shape.holes[static_cast<std::size_t>(*c.hole_index)] : shape.outer;
    std::vector<double>& bulges =
        hole ? arcs.holes[static_cast<std::size_t>(*c.hole_index)] : arcs.outer;
    if (c.kind == ShapeKind::circle) {
      exact_circle(c, hole, loop, bulges);
    } else if (c.kind == ShapeKind::rect) {
      loop = candidate_to_loop(c);
      // An empty list means straight segments. The bulges of the replaced fit would otherwise bend
      // the sides of the new rectangle.
      bulges.clear();
    }
  }
}

// The fitted shapes drawn as points, for the stages that read polygons (recognition).
std::vector<Shape> flattened_shapes(const FittedShapes& fitted) {
  // The farthest a chord may stray from its arc, in pixels.
  constexpr double kSagittaPx = 0.1;
  std::vector<Shape> out;
  out.reserve(fitted.shapes.size());
  for (std::size_t s = 0; s < fitted.shapes.size(); ++s) {
    const Shape& shape = fitted.shapes[s];
    Shape flat;
    flat.outer.points = flatten_loop(shape.outer.points, fitted.bulges[s].outer, kSagittaPx);
    // The fitted area counts the arcs, while this loop consists of chords, so the area is taken
    // again from the points actually stored.
    flat.outer.signed_area = shoelace(flat.outer.points);
    for (std::size_t h = 0; h < shape.holes.size(); ++h) {
      Loop hole;
      // Relies on every shape having one bulge list per hole, in the same order, even where that
      // list is empty.
      hole.points = flatten_loop(shape.holes[h].points, fitted.bulges[s].holes[h], kSagittaPx);
      hole.signed_area = shoelace(hole.points);
      flat.holes.push_back(std::move(hole));
    }
    out.push_back(std::move(flat));
  }
  return out;
}

// Optimises one loop and, when thin strokes are to be kept, checks by area whether the result
// collapsed. If it did, the loop is optimised a second time from its original points with both
// merging steps switched off, and that second result is returned without another area check.
Loop optimized_loop(const Loop& loop, const TraceSettings& settings, bool keep_thin) {
  Points points = optimize_loop(loop.points, settings);
  // Magnitudes are compared because the sign only tells the direction of the loop. A loop of area
  // 40 that comes back with 15 is below the limit of 20 and is redone; one that comes back with 25
  // is kept.
  double area = shoelace(points);
  // Short-segment and small-turn merging can fold a thin stroke onto itself.
  if (keep_thin && std::fabs(area) < 0.5 * std::fabs(loop.signed_area)) {
    // Works on a copy, so the other settings, the simplification tolerance among them, still apply
    // and the caller's settings stay as they are.
    TraceSettings untouched = settings;
    untouched.min_segment_length_px = 0.0;
    untouched.collinear_angle_deg = 0.0;
    points = optimize_loop(loop.points, untouched);
    area = shoelace(points);
  }
  return Loop{std::move(points), area};
}

}  // namespace

BinaryShapes binary_to_shapes(BinaryImage binary, const TraceSettings& settings,
                              const FitOptions& fit) {
  // Specks go before holes are filled, and the order changes the result. Take a 2-pixel speck
  // inside a 10-pixel ring of background, with a hole limit of 10: erased first, it leaves a
  // 12-pixel hole that stays open, whereas filling first would close the ring and absorb the speck
  // into the ink.
  binary = remove_small_components(std::move(binary), settings.denoise_min_pixels,
                                   fit.keep_thin_strokes);
  binary = fill_small_holes(std::move(binary), settings.fill_holes_max_pixels);
  ExtractedShapes extracted = extract_shapes(binary, settings, fit);
  auto [kept, cleanup_removed] = filter_shapes(extracted.shapes, settings, fit);
  std::vector<RemovedRegion> removed = std::move(extracted.removed);
  // Appended after the extraction records, which keeps the order promised for the removed list.
  removed.insert(removed.end(), std::make_move_iterator(cleanup_removed.begin()),
                 std::make_move_iterator(cleanup_removed.end()));
  // Holes are stripped after the cleanup, so filter_shapes still sees them. The returned mask is
  // not touched and keeps its holes.
  if (!settings.keep_holes)
    for (Shape& shape : kept) shape.holes.clear();
  return BinaryShapes{std::move(binary), std::move(kept), std::move(removed)};
}

// Holes are neither dropped nor reordered, which trace_image relies on when it compares hole h
// before and after.
Shape optimize_shape(const Shape& shape, const TraceSettings& settings, const FitOptions& fit) {
  Shape out;
  out.outer = optimized_loop(shape.outer, settings, fit.keep_thin_strokes);
  out.holes.reserve(shape.holes.size());
  for (const Loop& hole : shape.holes)
    out.holes.push_back(optimized_loop(hole, settings, fit.keep_thin_strokes));
  return out;
}

Point scale_point(const Point& point, double factor) {
  return Point{point.x * factor, point.y * factor};
}

Loop scale_loop(const Loop& loop, double factor) {
  Loop out;
  out.points.reserve(loop.points.size());
  for (const Point& p : loop.points) out.points.push_back(scale_point(p, factor));
  // Area grows with the square of the length: at a factor of 0.5 an area of 100 becomes 25. The
  // sign, and with it the loop's direction, survives.
  out.signed_area = loop.signed_area * factor * factor;
  return out;
}

Shape scale_shape(const Shape& shape, double factor) {
  Shape out;
  out.outer = scale_loop(shape.outer, factor);
  out.holes.reserve(shape.holes.size());
  for (const Loop& hole : shape.holes) out.holes.push_back(scale_loop(hole, factor));
  return out;
}

// Lengths and coordinates are multiplied, while indices, kind and note are copied. Only the
// parameters that belong to the candidate's kind are filled in; the others keep their defaults, so
// a new kind with lengths needs its own branch here.
ShapeCandidate scale_candidate(const ShapeCandidate& candidate, double factor) {
  ShapeCandidate out;
  out.shape_index = candidate.shape_index;
  out.is_hole = candidate.is_hole;
  out.hole_index = candidate.hole_index;
  out.kind = candidate.kind;
  out.note = candidate.note;
  out.max_error_px = candidate.max_error_px * factor;
  out.original_points.reserve(candidate.original_points.size());
  for (const Point& p : candidate.original_points)
    out.original_points.push_back(scale_point(p, factor));
  const CandidateParams& in = candidate.params;
  CandidateParams& params = out.params;
  if (candidate.kind == ShapeKind::circle) {
    params.cx = in.cx * factor;
    params.cy = in.cy * factor;
    params.r = in.r * factor;
  } else if (candidate.kind == ShapeKind::ellipse) {
    params.cx = in.cx * factor;
    params.cy = in.cy * factor;
    params.rx = in.rx * factor;
    params.ry = in.ry * factor;
  } else if (candidate.kind == ShapeKind::rect) {
    params.x = in.x * factor;
    params.y = in.y * factor;
    params.width = in.width * factor;
    params.height = in.height * factor;
  } else if (candidate.kind == ShapeKind::rect_rotated) {
    for (const Point& p : in.corners) params.corners.push_back(scale_point(p, factor));
  } else if (candidate.kind == ShapeKind::axis_snap) {
    for (const Point& p : in.snapped_points)
      params.snapped_points.push_back(scale_point(p, factor));
    // A count, not a length, so it is not scaled.
    params.edge_count = in.edge_count;
  } else {
    // Kinds without a branch above keep their parameters unscaled.
    params = in;
  }
  return out;
}

// Both the fitted and the polygon branch leave their outcome in shapes, bulges and candidates, in
// pixels. Everything that must be in pixels is drawn or measured next, then shapes and candidates
// are scaled together, the final SVGs are drawn, and the locals are moved into the result last.
TraceResult trace_image(const std::filesystem::path& image_path,
                        const std::optional<TraceSettings>& given,
                        const std::optional<PreprocessSettings>& preprocess,
                        const CancelCheck& cancelled, const FitOptions& fit) {
  const TraceSettings settings = given.value_or(default_settings());
  settings.validate();
  fit.validate();
  const bool fitting = fit.fitting();
  const auto started = std::chrono::steady_clock::now();
  stop_if_cancelled(cancelled);

  // Decoding and thresholding in one pass: the same mask as binarize(load_grayscale(...)).
  BinaryImage binary;
  std::optional<PreprocessReport> preprocess_report;
  if (preprocess) {
    PreprocessedMask preprocessed = binarize_preprocessed_file(image_path, settings, *preprocess);
    binary = std::move(preprocessed.mask);
    preprocess_report = preprocessed.report;
  } else {
    binary = binarize_file(image_path, settings);
  }
  stop_if_cancelled(cancelled);
  // Fitting starts from the unsimplified outlines.
  TraceSettings extraction = settings;
  // Changed in a copy, so the later stages and the settings stored in the result still carry the
  // caller's value.
  if (fitting) extraction.simplify_epsilon_px = 0.0;
  BinaryShapes mask_shapes = binary_to_shapes(std::move(binary), extraction, fit);
  // Read from the returned mask, because binary has been moved from at this point.
  const int width_px = mask_shapes.binary.width;
  const int height_px = mask_shapes.binary.height;
  stop_if_cancelled(cancelled);

  TraceResult result;
  result.shapes_before_simplify = std::move(mask_shapes.shapes);

  std::vector<Shape> shapes;
  std::vector<ShapeBulges> bulges;
  std::vector<ShapeCandidate> candidates;
  // Photos: primitives fitted to the unsimplified outlines; otherwise the vertex rules.
  auto recognized = [&](const std::vector<Shape>& loops, const std::vector<Shape>& dense) {
    // Captures settings and preprocess by reference; loops are the shapes as drawn so far, dense
    // the outlines before simplification.
    if (preprocess && preprocess->photo) return recognize_shapes_by_fit(loops, dense, settings);
    return recognize_shapes(loops, settings);
  };
  if (fitting) {
    FittedShapes fitted = fit_shapes(result.shapes_before_simplify, fit.tolerance_px);
    // Every crack midpoint lies within the tolerance of its fitted loop.
    result.max_shape_error = fit.tolerance_px;
    stop_if_cancelled(cancelled);
    // Has to be drawn before the candidates are applied, since applying them changes fitted in
    // place.
    result.svg_before_recognition = fitted_shapes_to_svg(fitted.shapes, fitted.bulges, {}, width_px,
                                                         height_px, settings.output_style, "");
    candidates = recognized(flattened_shapes(fitted), result.shapes_before_simplify);
    fit_candidates_to_mask(candidates, mask_shapes.binary);
    // Switching recognition off only stops the candidates from being applied; they are still
    // found, and reported in the result with their errors.
    if (settings.shape_recognition_enabled) apply_fitted_candidates(fitted, candidates);
    shapes = std::move(fitted.shapes);
    bulges = std::move(fitted.bulges);
  } else {
    shapes.reserve(result.shapes_before_simplify.size());
    double worst = 0.0;
    for (const Shape& before : result.shapes_before_simplify) {
      Shape after = optimize_shape(before, settings, fit);
      // Measured against the outline before simplification, so the figure covers the optimisation
      // but not the recognition that follows.
      worst = std::max(worst, max_deviation(before.outer.points, after.outer.points));
      for (std::size_t h = 0; h < before.holes.size(); ++h)
        worst = std::max(worst, max_deviation(before.holes[h].points, after.holes[h].points));
      shapes.push_back(std::move(after));
    }
    result.max_shape_error = worst;
    stop_if_cancelled(cancelled);
    result.svg_before_recognition =
        shapes_to_svg(shapes, width_px, height_px, settings.output_style, "");
    candidates = recognized(shapes, result.shapes_before_simplify);
    fit_candidates_to_mask(candidates, mask_shapes.binary);
    if (settings.shape_recognition_enabled) shapes = apply_candidates(shapes, candidates);
  }
  // Drawn after the fitting, whose peak of memory it would otherwise add to.
  result.svg_before_simplify =
      shapes_to_svg(result.shapes_before_simplify, width_px, height_px, settings.output_style, "");
  double recognition_error = 0.0;
  for (const ShapeCandidate& c : candidates)
    recognition_error = std::max(recognition_error, c.max_error_px);
  // The last point at which a cancel is honoured; scaling and the final drawing run through.
  stop_if_cancelled(cancelled);

  // Done before scaling because the removed regions are in pixels. Fitted shapes are flattened
  // first: an exact circle has just two points and would be nothing as a polygon. The shapes and
  // bulges are copied for this, as both are still needed below.
  result.removal_preview_svg =
      removal_preview_svg(fitting ? flattened_shapes(FittedShapes{shapes, bulges}) : shapes,
                          mask_shapes.removed, width_px, height_px);

  double out_width = width_px;
  double out_height = height_px;
  std::string unit;
  // At 0.1 mm per pixel an 800-pixel width becomes 80 mm. The bulges need no scaling, because a
  // uniform scale leaves the angle of an arc unchanged.
  if (settings.scale_mm_per_px > 0) {
    const double factor = settings.scale_mm_per_px;
    for (Shape& shape : shapes) shape = scale_shape(shape, factor);
    for (ShapeCandidate& c : candidates) c = scale_candidate(c, factor);
    out_width *= factor;
    out_height *= factor;
    unit = "mm";
  }
  // Reads shapes, candidates and the output size by reference, so it must be called after the
  // scaling and before these are moved into the result.
  auto draw = [&](OutputStyle style) {
    if (!fitting) return shapes_to_svg(shapes, out_width, out_height, style, unit);
    // With recognition off an empty list is passed, so that no ellipse is drawn from a candidate
    // and the fitted arcs are used instead.
    const std::vector<ShapeCandidate> drawn =
        settings.shape_recognition_enabled ? candidates : std::vector<ShapeCandidate>{};
    return fitted_shapes_to_svg(shapes, bulges, drawn, out_width, out_height, style, unit);
  };
  result.svg = draw(settings.output_style);
  if (settings.output_style == OutputStyle::cut_and_engrave) {
    result.svg_cut_layer = draw(OutputStyle::stroke);
    result.svg_engrave_layer = draw(OutputStyle::fill);
  }
  result.elapsed_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  result.shapes = std::move(shapes);
  result.removed = std::move(mask_shapes.removed);
  // Reads the list already stored in the result, so it has to follow the move above.
  result.dropped_tiny_count = static_cast<int>(result.removed.size());
  result.width = out_width;
  result.height = out_height;
  result.settings = settings;
  result.binary = std::move(mask_shapes.binary);
  result.shape_candidates = std::move(candidates);
  result.max_recognition_error = recognition_error;
  result.calibrated = unit == "mm";
  result.unit = unit;
  result.image_width_px = width_px;
  result.image_height_px = height_px;
  result.preprocess = std::move(preprocess_report);
  // Left unset for a polygon trace, even if the options asked for thin strokes to be kept.
  if (fitting) {
    result.fit = fit;
    result.shape_bulges = std::move(bulges);
  }
  return result;
}

// The JSON type keeps keys in insertion order, so the order of these statements is the order of
// the output.
nlohmann::ordered_json TraceResult::to_dict() const {
  Json out = Json::object();
  out["svg"] = svg;
  out["shapes"] = shapes_json(shapes);
  Json removed_json = Json::array();
  // Qualified because the member to_dict hides the free functions of the same name inside this
  // method.
  for (const RemovedRegion& r : removed) removed_json.push_back(image_trace::to_dict(r));
  out["removed"] = std::move(removed_json);
  out["removal_preview_svg"] = removal_preview_svg;
  out["dropped_tiny_count"] = dropped_tiny_count;
  out["width"] = width;
  out["height"] = height;
  out["elapsed_seconds"] = elapsed_seconds;
  out["settings"] = settings.to_dict();
  out["binary"] = Json{{"width", binary.width}, {"height", binary.height}};
  out["svg_before_simplify"] = svg_before_simplify;
  out["shapes_before_simplify"] = shapes_json(shapes_before_simplify);
  out["max_shape_error"] = max_shape_error;
  Json candidates_json = Json::array();
  for (const ShapeCandidate& c : shape_candidates) candidates_json.push_back(c.to_dict());
  out["shape_candidates"] = std::move(candidates_json);
  out["svg_before_recognition"] = svg_before_recognition;
  out["max_recognition_error"] = max_recognition_error;
  out["calibrated"] = calibrated;
  out["unit"] = unit;
  out["image_width_px"] = image_width_px;
  out["image_height_px"] = image_height_px;
  // The two layers are always present as keys and null when not drawn, unlike the preprocess and
  // fit entries below, whose keys are left out altogether.
  out["svg_cut_layer"] = optional_text(svg_cut_layer);
  out["svg_engrave_layer"] = optional_text(svg_engrave_layer);
  if (preprocess) out["preprocess"] = preprocess->to_dict();
  if (fit) {
    out["fit"] = fit->to_dict();
    out["shape_bulges"] = bulges_json(shape_bulges);
  }
  return out;
}

}  // namespace quorlin::image_trace
