// Automatic sheet corners: candidate quadrilaterals on a reduced copy, refinement and scoring
// at full size.
#include "image_trace/sheet_corners.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorlin::image_trace {

namespace {

// A line through `at` along the unit vector `along`.
struct Line {
  Point at;
  Point along;
};

struct EdgeFit {
  Line line;
  double support = 0.0;      // share of sampled places whose edge point lies on the line
  double residual_px = 0.0;  // root mean square distance of the kept edge points from it
};

// Edge support at or below kWeakSupport gives no confidence, at or above kFullSupport full.
constexpr double kWeakSupport = 0.5;
constexpr double kFullSupport = 0.85;

// Sheets more elongated than this lose confidence in proportion.
constexpr double kMaxSheetAspect = 4.0;

// How much larger than an outline sheet a sheet of edge lines must be to replace it.
constexpr double kLargerSheetShare = 1.1;

struct Candidate {
  std::array<Point, 4> corners;  // TL, TR, BR, BL, full-size continuous coordinates
  double area = 0.0;             // full-size pixels
};

// Twice the signed area of the triangle the two vectors span. With a unit vector as one argument
// its size is a perpendicular distance, which distance_to relies on.
double cross(const Point& a, const Point& b) { return a.x * b.y - a.y * b.x; }

// Shoelace sum; the absolute value makes the winding irrelevant. A 10 by 4 rectangle from the
// origin gives 0 + 40 + 40 + 0 = 80, halved to 40.
double polygon_area(const std::array<Point, 4>& q) {
  double sum = 0.0;
  for (int i = 0; i < 4; ++i) sum += cross(q[i], q[(i + 1) % 4]);
  return std::fabs(sum) / 2.0;
}

// Bilinear luminance at a continuous position (pixel centres at i + 0.5), clamped to the
// image.
double sample(const GrayImage& image, double x, double y) {
  // The half-pixel shift turns a continuous position into pixel indices: x = 3.0 becomes 2.5, the
  // even mix of pixels 2 and 3. Positions outside the image repeat the border pixel, so callers
  // may sample past the edge.
  const double fx = std::clamp(x - 0.5, 0.0, static_cast<double>(image.width - 1));
  const double fy = std::clamp(y - 0.5, 0.0, static_cast<double>(image.height - 1));
  // Stopping one short of the last column keeps x1 inside the image; at the right border wx
  // becomes 1 instead. An image one pixel wide uses column 0 twice.
  const int x0 = std::min(static_cast<int>(fx), std::max(0, image.width - 2));
  const int y0 = std::min(static_cast<int>(fy), std::max(0, image.height - 2));
  const int x1 = std::min(x0 + 1, image.width - 1);
  const int y1 = std::min(y0 + 1, image.height - 1);
  const double wx = fx - x0;
  const double wy = fy - y0;
  const double top = image.at(x0, y0) + (image.at(x1, y0) - image.at(x0, y0)) * wx;
  const double bottom = image.at(x0, y1) + (image.at(x1, y1) - image.at(x0, y1)) * wx;
  return top + (bottom - top) * wy;
}

// TL is the corner with the smallest x + y; the others follow clockwise on screen (y down).
std::array<Point, 4> ordered(std::array<Point, 4> q) {
  Point centre{0, 0};
  for (const Point& p : q) centre = {centre.x + p.x / 4, centre.y + p.y / 4};
  // With y pointing down, rising angles about the centre run clockwise on screen: an upright sheet
  // gives about -135 (TL), -45 (TR), 45 (BR) and 135 (BL) degrees.
  std::sort(q.begin(), q.end(), [&](const Point& a, const Point& b) {
    return std::atan2(a.y - centre.y, a.x - centre.x) < std::atan2(b.y - centre.y, b.x - centre.x);
  });
  int first = 0;
  for (int i = 1; i < 4; ++i)
    if (q[i].x + q[i].y < q[first].x + q[first].y) first = i;
  // Rotating changes only the starting corner and keeps the clockwise order, which the outward
  // normals in fit_side and inside_outside depend on.
  std::rotate(q.begin(), q.begin() + first, q.end());
  return q;
}

// Total least-squares line through the points with the given weights (0 drops a point).
Line fit_line(const std::vector<Point>& points, const std::vector<char>& use) {
  // At least one point must be in use, because the sums are divided by n; fit_side calls this with
  // eight or more.
  double n = 0, mx = 0, my = 0;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (use[i]) {
      n += 1;
      mx += points[i].x;
      my += points[i].y;
    }
  mx /= n;
  my /= n;
  double sxx = 0, sxy = 0, syy = 0;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (use[i]) {
      const double dx = points[i].x - mx;
      const double dy = points[i].y - my;
      sxx += dx * dx;
      sxy += dx * dy;
      syy += dy * dy;
    }
  // Direction of greatest spread of the points. Unlike a fit of y over x it also handles vertical
  // sides: sxx = sxy = 0 gives half of 180 degrees, so 90.
  const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
  return Line{{mx, my}, {std::cos(angle), std::sin(angle)}};
}

double distance_to(const Line& line, const Point& p) {
  return std::fabs(cross(line.along, {p.x - line.at.x, p.y - line.at.y}));
}

std::optional<Point> intersection(const Line& a, const Line& b) {
  const double det = cross(a.along, b.along);
  // For unit directions det is the sine of the angle between the lines, so near zero they are
  // parallel and have no usable meeting point.
  if (std::fabs(det) < 1e-6) return std::nullopt;
  const double t = cross({b.at.x - a.at.x, b.at.y - a.at.y}, b.along) / det;
  return Point{a.at.x + a.along.x * t, a.at.y + a.along.y * t};
}

// Edge points of the side from a to b: at places spread over its middle, the strongest
// brightness step across the side within `reach` pixels, of the sign that goes from the
// inside's brightness to the outside's (inside_brighter), located to a fraction of a pixel.
EdgeFit fit_side(const GrayImage& image, const Point& a, const Point& b, double reach,
                 bool inside_brighter) {
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  const Point along{(b.x - a.x) / length, (b.y - a.y) / length};
  const Point outward{along.y, -along.x};
  const int places = std::clamp(static_cast<int>(length / 3), 16, 400);
  const int steps = static_cast<int>(std::ceil(reach * 2));  // half-pixel steps each way
  std::vector<double> profile(2 * steps + 1);
  std::vector<double> smooth(profile.size());
  std::vector<Point> found;
  found.reserve(places);
  const double sign = inside_brighter ? -1.0 : 1.0;
  for (int i = 0; i < places; ++i) {
    const double t = 0.1 + 0.8 * (i + 0.5) / places;
    const Point p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    for (int k = -steps; k <= steps; ++k) {
      double sum = 0;
      for (double j : {-1.5, 0.0, 1.5}) {
        const double off = 0.5 * k;
        sum +=
            sample(image, p.x + outward.x * off + along.x * j, p.y + outward.y * off + along.y * j);
      }
      profile[k + steps] = sum / 3;
    }
    for (std::size_t k = 0; k < profile.size(); ++k) {
      const double l = profile[k == 0 ? 0 : k - 1];
      const double r = profile[k + 1 == profile.size() ? k : k + 1];
      smooth[k] = (l + 2 * profile[k] + r) / 4;
    }
    // Step strength per pixel of the outward slope, in the expected direction.
    int best = -1;
    double best_value = 4.0;  // weaker steps are no edge
    auto step = [&](int k) { return sign * (smooth[k + 1] - smooth[k - 1]); };
    for (int k = 1; k + 1 < static_cast<int>(smooth.size()); ++k)
      if (step(k) > best_value) {
        best_value = step(k);
        best = k;
      }
    if (best < 0) continue;
    double offset = 0.0;
    if (best > 1 && best + 2 < static_cast<int>(smooth.size())) {
      const double l = step(best - 1), c = step(best), r = step(best + 1);
      const double denom = l - 2 * c + r;
      if (denom < 0) offset = std::clamp(0.5 * (l - r) / denom, -0.5, 0.5);
    }
    const double off = 0.5 * (best - steps + offset);
    found.push_back({p.x + outward.x * off, p.y + outward.y * off});
  }
  EdgeFit fit{{a, along}, 0.0};
  if (found.size() < 8) return fit;
  std::vector<char> use(found.size(), 1);
  for (int round = 0; round < 3; ++round) {
    fit.line = fit_line(found, use);
    std::vector<double> residuals;
    for (const Point& p : found) residuals.push_back(distance_to(fit.line, p));
    std::vector<double> sorted = residuals;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double limit = std::max(0.75, 2.5 * sorted[sorted.size() / 2]);
    int kept = 0;
    for (std::size_t i = 0; i < found.size(); ++i) kept += use[i] = residuals[i] <= limit;
    if (kept < 8) return fit;
  }
  fit.line = fit_line(found, use);
  int on_line = 0;
  double squares = 0.0;
  int kept = 0;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const double d = distance_to(fit.line, found[i]);
    on_line += d <= 1.0;
    if (use[i]) {
      squares += d * d;
      ++kept;
    }
  }
  fit.support = static_cast<double>(on_line) / places;
  fit.residual_px = kept > 0 ? std::sqrt(squares / kept) : 0.0;
  return fit;
}

// Mean brightness just inside and just outside the quadrilateral's sides.
std::pair<double, double> inside_outside(const GrayImage& image, const std::array<Point, 4>& q,
                                         double band) {
  double inside = 0, outside = 0;
  int n = 0;
  for (int s = 0; s < 4; ++s) {
    const Point& a = q[s];
    const Point& b = q[(s + 1) % 4];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const Point outward{(b.y - a.y) / length, -(b.x - a.x) / length};
    for (int i = 0; i < 32; ++i) {
      const double t = 0.1 + 0.8 * (i + 0.5) / 32;
      const Point p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
      inside += sample(image, p.x - outward.x * band, p.y - outward.y * band);
      outside += sample(image, p.x + outward.x * band, p.y + outward.y * band);
      ++n;
    }
  }
  return {inside / n, outside / n};
}

// The candidate refined on the full image and its confidence; nothing when the sides do not
// meet in a convex quadrilateral.
std::optional<SheetCorners> refine(const GrayImage& image, const Candidate& candidate,
                                   double coarse_px) {
  std::array<Point, 4> q = candidate.corners;
  const auto [in0, out0] = inside_outside(image, q, std::max(3.0, coarse_px * 2));
  const bool inside_brighter = in0 >= out0;
  double support = 1.0;
  double residual_px = 0.0;
  for (double reach : {std::max(4.0, coarse_px * 2.5), 2.5}) {
    std::array<Line, 4> lines;
    support = 1.0;
    residual_px = 0.0;
    for (int s = 0; s < 4; ++s) {
      EdgeFit fit = fit_side(image, q[s], q[(s + 1) % 4], reach, inside_brighter);
      if (fit.support <= 0.0) return std::nullopt;
      lines[s] = fit.line;
      support = std::min(support, fit.support);
      residual_px = std::max(residual_px, fit.residual_px);
    }
    std::array<Point, 4> next;
    for (int c = 0; c < 4; ++c) {
      std::optional<Point> p = intersection(lines[(c + 3) % 4], lines[c]);
      if (!p) return std::nullopt;
      next[c] = *p;
    }
    // Corners that ran far from the candidate belong to some other outline.
    for (int c = 0; c < 4; ++c)
      if (std::hypot(next[c].x - q[c].x, next[c].y - q[c].y) > reach * 3 + 2) return std::nullopt;
    q = next;
  }
  std::vector<cv::Point2f> poly;
  for (const Point& p : q) poly.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
  if (!cv::isContourConvex(poly)) return std::nullopt;
  const auto [inside, outside] = inside_outside(image, q, 4.0);
  const double contrast = std::clamp(std::fabs(inside - outside) / 40.0, 0.0, 1.0);
  // Edge points scattered more than a pixel about their line follow no straight edge.
  const double straightness = 1.0 / (1.0 + std::max(0.0, residual_px - 1.0));
  // No paper sheet is longer than kMaxSheetAspect times its width.
  auto side = [&](int i) {
    return std::hypot(q[(i + 1) % 4].x - q[i].x, q[(i + 1) % 4].y - q[i].y);
  };
  const double across = (side(0) + side(2)) / 2, down = (side(1) + side(3)) / 2;
  const double aspect = std::max(across, down) / std::max(1e-9, std::min(across, down));
  const double sane = aspect <= kMaxSheetAspect ? 1.0 : kMaxSheetAspect / aspect;
  // Sheets in photos are supported along nearly all of every side; a side with a third of its
  // places elsewhere belongs to another outline, or to a shadow's edge, however bright.
  const double supported =
      std::clamp((support - kWeakSupport) / (kFullSupport - kWeakSupport), 0.0, 1.0);
  return SheetCorners{q, std::clamp(supported * contrast * straightness * sane, 0.0, 1.0)};
}

// Convex quadrilaterals among the outlines of a binary picture, in reduced coordinates.
void collect_quads(const cv::Mat& binary, int mode, double min_area,
                   std::vector<std::vector<cv::Point>>& quads) {
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(binary, contours, mode, cv::CHAIN_APPROX_SIMPLE);
  for (const auto& contour : contours) {
    if (std::fabs(cv::contourArea(contour)) < min_area) continue;
    std::vector<cv::Point> hull;
    // The hull bridges dents in the outline, such as something overlapping an edge of the sheet.
    cv::convexHull(contour, hull);
    const double perimeter = cv::arcLength(hull, true);
    // Tolerances go from strict to loose and the first that leaves four corners is taken; a
    // perimeter of 1000 tries 20, 30 and 50 pixels.
    for (double share : {0.02, 0.03, 0.05}) {
      std::vector<cv::Point> approx;
      cv::approxPolyDP(hull, approx, share * perimeter, true);
      if (approx.size() == 4 && cv::isContourConvex(approx) &&
          std::fabs(cv::contourArea(approx)) >= min_area) {
        quads.push_back(approx);
        break;
      }
    }
  }
}

// Brightness as its logarithm, so that a shadow, which scales the light, moves the sheet and the
// desk by the same step and leaves the step between them as it is in the light.
cv::Mat log_brightness(const cv::Mat& grey) {
  cv::Mat lut(1, 256, CV_8UC1);
  for (int v = 0; v < 256; ++v)
    lut.at<std::uint8_t>(v) =
        cv::saturate_cast<std::uint8_t>(255.0 * std::log1p(v) / std::log1p(255.0));
  cv::Mat out;
  cv::LUT(grey, lut, out);
  return out;
}

// Share of places along the side from a to b where the log brightness a few pixels inside
// is clearly above that outside (the sheet is the light side); centre is any inside point.
double side_support(const cv::Mat& log_image, const Point& a, const Point& b, const Point& centre) {
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  if (length < 8) return 0.0;
  Point outward{(b.y - a.y) / length, -(b.x - a.x) / length};
  const Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
  if (outward.x * (centre.x - mid.x) + outward.y * (centre.y - mid.y) > 0)
    outward = {-outward.x, -outward.y};
  auto at = [&](double x, double y) {
    const int xi = std::clamp(static_cast<int>(x), 0, log_image.cols - 1);
    const int yi = std::clamp(static_cast<int>(y), 0, log_image.rows - 1);
    return static_cast<double>(log_image.at<std::uint8_t>(yi, xi));
  };
  constexpr int kPlaces = 48;
  int supported = 0;
  for (int i = 0; i < kPlaces; ++i) {
    const double t = 0.04 + 0.92 * (i + 0.5) / kPlaces;
    const Point p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    double best = 0.0;
    // The side may sit a pixel or two off the edge it came from.
    for (double shift : {-2.0, -1.0, 0.0, 1.0, 2.0}) {
      const Point q{p.x + outward.x * shift, p.y + outward.y * shift};
      best = std::max(best, at(q.x - outward.x * 3, q.y - outward.y * 3) -
                                at(q.x + outward.x * 3, q.y + outward.y * 3));
    }
    // About a fifth brighter inside.
    supported += best >= 8.0;
  }
  return static_cast<double>(supported) / kPlaces;
}

// Quadrilaterals of straight edge lines: the strongest lines of the log brightness's edges,
// two roughly horizontal and two roughly vertical at a time, kept when every side is an edge
// with the sheet's side brighter along nearly all of its length.  Unlike outlines, lines
// survive a shadow band that cuts the sheet's outline into pieces.  Reduced coordinates.
void collect_line_quads(const cv::Mat& blurred, double min_area,
                        std::vector<std::vector<cv::Point>>& quads) {
  const cv::Mat log_image = log_brightness(blurred);
  cv::Mat edges;
  cv::Canny(log_image, edges, 20, 60);
  std::vector<cv::Vec2f> raw;
  cv::HoughLines(edges, raw, 1, CV_PI / 180, std::max(40, std::min(edges.cols, edges.rows) / 8));
  // The strongest distinct lines (HoughLines lists them strongest first).
  std::vector<cv::Vec2f> lines;
  for (const cv::Vec2f& l : raw) {
    bool near = false;
    for (const cv::Vec2f& k : lines) {
      double dt = std::fabs(l[1] - k[1]);
      double dr = std::fabs(l[0] - k[0]);
      if (dt > CV_PI / 2) {  // the same line with the other sign of rho
        dt = CV_PI - dt;
        dr = std::fabs(l[0] + k[0]);
      }
      near = near || (dt < 0.06 && dr < 8);
    }
    if (!near) lines.push_back(l);
    if (lines.size() >= 24) break;
  }
  auto as_line = [](const cv::Vec2f& l) {
    const double c = std::cos(l[1]), s = std::sin(l[1]);
    return Line{{c * l[0], s * l[0]}, {-s, c}};
  };
  std::vector<Line> across, down;  // roughly horizontal, roughly vertical
  for (const cv::Vec2f& l : lines) {
    const Line line = as_line(l);
    (std::fabs(line.along.x) >= std::fabs(line.along.y) ? across : down).push_back(line);
  }
  struct Scored {
    std::vector<cv::Point> quad;
    double area;
  };
  std::vector<Scored> found;
  for (std::size_t t = 0; t < across.size(); ++t)
    for (std::size_t b = t + 1; b < across.size(); ++b)
      for (std::size_t l = 0; l < down.size(); ++l)
        for (std::size_t r = l + 1; r < down.size(); ++r) {
          std::array<Point, 4> q;
          const std::array<std::pair<const Line*, const Line*>, 4> meets = {
              {{&across[t], &down[l]},
               {&across[t], &down[r]},
               {&across[b], &down[r]},
               {&across[b], &down[l]}}};
          bool ok = true;
          for (int i = 0; i < 4 && ok; ++i) {
            const std::optional<Point> p = intersection(*meets[i].first, *meets[i].second);
            ok = p && p->x > -2 && p->y > -2 && p->x < blurred.cols + 2 && p->y < blurred.rows + 2;
            if (ok) q[i] = *p;
          }
          if (!ok) continue;
          q = ordered(q);
          const double area = polygon_area(q);
          if (area < min_area) continue;
          std::vector<cv::Point2f> poly;
          for (const Point& p : q)
            poly.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
          if (!cv::isContourConvex(poly)) continue;
          const Point centre{(q[0].x + q[2].x) / 2, (q[0].y + q[2].y) / 2};
          double worst = 1.0;
          for (int s = 0; s < 4 && worst >= 0.85; ++s)
            worst = std::min(worst, side_support(log_image, q[s], q[(s + 1) % 4], centre));
          if (worst < 0.85) continue;
          std::vector<cv::Point> quad;
          for (const Point& p : q)
            quad.emplace_back(static_cast<int>(std::lround(p.x - 0.5)),
                              static_cast<int>(std::lround(p.y - 0.5)));
          found.push_back({quad, area});
        }
  std::stable_sort(found.begin(), found.end(),
                   [](const Scored& a, const Scored& b) { return a.area > b.area; });
  for (std::size_t i = 0; i < found.size() && i < 4; ++i) quads.push_back(found[i].quad);
}

// The reduced quadrilaterals at full size, largest first.
std::vector<Candidate> scaled(const std::vector<std::vector<cv::Point>>& quads, double sx,
                              double sy) {
  std::vector<Candidate> out;
  for (const auto& quad : quads) {
    std::array<Point, 4> q;
    for (int i = 0; i < 4; ++i) q[i] = {(quad[i].x + 0.5) * sx, (quad[i].y + 0.5) * sy};
    Candidate c{ordered(q), 0.0};
    c.area = polygon_area(c.corners);
    out.push_back(c);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Candidate& a, const Candidate& b) { return a.area > b.area; });
  return out;
}

// Outline candidates, or with `lines` those of straight edge lines, largest first.
std::vector<Candidate> candidates(const GrayImage& image, bool lines, double& coarse_px) {
  cv::Mat full(image.height, image.width, CV_8UC1, const_cast<std::uint8_t*>(image.pixels.data()));
  const double factor =
      std::min(1.0, static_cast<double>(kDetectionSidePx) / std::max(image.width, image.height));
  cv::Mat small;
  if (factor < 1.0)
    cv::resize(full, small, cv::Size(), factor, factor, cv::INTER_AREA);
  else
    small = full;
  const double sx = static_cast<double>(image.width) / small.cols;
  const double sy = static_cast<double>(image.height) / small.rows;
  coarse_px = std::max(sx, sy);
  const double min_area = small.cols * small.rows / 20.0;

  cv::Mat blurred;
  cv::GaussianBlur(small, blurred, cv::Size(5, 5), 0);
  std::vector<std::vector<cv::Point>> quads;
  if (lines) {
    collect_line_quads(blurred, min_area, quads);
    return scaled(quads, sx, sy);
  }
  cv::Mat edges;
  cv::Canny(blurred, edges, 30, 90);
  cv::dilate(edges, edges, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
  collect_quads(edges, cv::RETR_LIST, min_area, quads);
  cv::Mat cut;
  cv::threshold(blurred, cut, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  cv::morphologyEx(cut, cut, cv::MORPH_OPEN,
                   cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
  collect_quads(cut, cv::RETR_EXTERNAL, min_area, quads);

  const std::vector<Candidate> out = scaled(quads, sx, sy);
  // Near-copies (the two borders of one edge line, both sources) are measured once.
  std::vector<Candidate> distinct;
  for (const Candidate& c : out) {
    bool copy = false;
    for (const Candidate& d : distinct) {
      double worst = 0;
      for (int i = 0; i < 4; ++i)
        worst = std::max(
            worst, std::hypot(c.corners[i].x - d.corners[i].x, c.corners[i].y - d.corners[i].y));
      copy = copy || worst < 4 * coarse_px;
    }
    if (!copy) distinct.push_back(c);
    if (distinct.size() >= 12) break;
  }
  return distinct;
}

}  // namespace

std::optional<SheetCorners> detect_sheet_corners(const GrayImage& image) {
  if (image.width < 16 || image.height < 16) return std::nullopt;
  double coarse_px = 1.0;
  std::optional<SheetCorners> outline;
  double outline_area = 0.0;
  for (const Candidate& candidate : candidates(image, false, coarse_px)) {
    std::optional<SheetCorners> sheet = refine(image, candidate, coarse_px);
    if (sheet && sheet->confidence >= kMinSheetConfidence) {
      outline = sheet;
      outline_area = polygon_area(sheet->corners);
      break;
    }
  }
  // A shadow band can cut the sheet's outline so that only its lit part is a quadrilateral;
  // a confident sheet of straight edge lines clearly larger than that is the whole sheet.
  for (const Candidate& candidate : candidates(image, true, coarse_px)) {
    if (candidate.area <= kLargerSheetShare * outline_area) break;
    std::optional<SheetCorners> sheet = refine(image, candidate, coarse_px);
    if (sheet && sheet->confidence >= kMinSheetConfidence &&
        polygon_area(sheet->corners) > kLargerSheetShare * outline_area)
      return sheet;
  }
  return outline;
}

std::optional<SheetCorners> detect_sheet_corners_file(const std::filesystem::path& path) {
  // The corners refer to the pixel grid of the image as load_gray_image returns it.
  return detect_sheet_corners(load_gray_image(path));
}

}  // namespace quorlin::image_trace
