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
  double support = 0.0;  // share of sampled places whose edge point lies on the line
};

struct Candidate {
  std::array<Point, 4> corners;  // TL, TR, BR, BL, full-size continuous coordinates
  double area = 0.0;             // full-size pixels
};

double cross(const Point& a, const Point& b) { return a.x * b.y - a.y * b.x; }

double polygon_area(const std::array<Point, 4>& q) {
  double sum = 0.0;
  for (int i = 0; i < 4; ++i) sum += cross(q[i], q[(i + 1) % 4]);
  return std::fabs(sum) / 2.0;
}

// Bilinear luminance at a continuous position (pixel centres at i + 0.5), clamped to the
// image.
double sample(const GrayImage& image, double x, double y) {
  const double fx = std::clamp(x - 0.5, 0.0, static_cast<double>(image.width - 1));
  const double fy = std::clamp(y - 0.5, 0.0, static_cast<double>(image.height - 1));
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
  std::sort(q.begin(), q.end(), [&](const Point& a, const Point& b) {
    return std::atan2(a.y - centre.y, a.x - centre.x) < std::atan2(b.y - centre.y, b.x - centre.x);
  });
  int first = 0;
  for (int i = 1; i < 4; ++i)
    if (q[i].x + q[i].y < q[first].x + q[first].y) first = i;
  std::rotate(q.begin(), q.begin() + first, q.end());
  return q;
}

// Total least-squares line through the points with the given weights (0 drops a point).
Line fit_line(const std::vector<Point>& points, const std::vector<char>& use) {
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
  const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
  return Line{{mx, my}, {std::cos(angle), std::sin(angle)}};
}

double distance_to(const Line& line, const Point& p) {
  return std::fabs(cross(line.along, {p.x - line.at.x, p.y - line.at.y}));
}

std::optional<Point> intersection(const Line& a, const Line& b) {
  const double det = cross(a.along, b.along);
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
  for (const Point& p : found) on_line += distance_to(fit.line, p) <= 1.0;
  fit.support = static_cast<double>(on_line) / places;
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
  for (double reach : {std::max(4.0, coarse_px * 2.5), 2.5}) {
    std::array<Line, 4> lines;
    support = 1.0;
    for (int s = 0; s < 4; ++s) {
      EdgeFit fit = fit_side(image, q[s], q[(s + 1) % 4], reach, inside_brighter);
      if (fit.support <= 0.0) return std::nullopt;
      lines[s] = fit.line;
      support = std::min(support, fit.support);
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
  return SheetCorners{q, std::clamp(support * contrast, 0.0, 1.0)};
}

// Convex quadrilaterals among the outlines of a binary picture, in reduced coordinates.
void collect_quads(const cv::Mat& binary, int mode, double min_area,
                   std::vector<std::vector<cv::Point>>& quads) {
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(binary, contours, mode, cv::CHAIN_APPROX_SIMPLE);
  for (const auto& contour : contours) {
    if (std::fabs(cv::contourArea(contour)) < min_area) continue;
    std::vector<cv::Point> hull;
    cv::convexHull(contour, hull);
    const double perimeter = cv::arcLength(hull, true);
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

std::vector<Candidate> candidates(const GrayImage& image, double& coarse_px) {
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
  cv::Mat edges;
  cv::Canny(blurred, edges, 30, 90);
  cv::dilate(edges, edges, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
  collect_quads(edges, cv::RETR_LIST, min_area, quads);
  cv::Mat cut;
  cv::threshold(blurred, cut, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  cv::morphologyEx(cut, cut, cv::MORPH_OPEN,
                   cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
  collect_quads(cut, cv::RETR_EXTERNAL, min_area, quads);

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
  for (const Candidate& candidate : candidates(image, coarse_px)) {
    std::optional<SheetCorners> sheet = refine(image, candidate, coarse_px);
    if (sheet && sheet->confidence >= kMinSheetConfidence) return sheet;
  }
  return std::nullopt;
}

std::optional<SheetCorners> detect_sheet_corners_file(const std::filesystem::path& path) {
  return detect_sheet_corners(load_gray_image(path));
}

}  // namespace quorlin::image_trace
