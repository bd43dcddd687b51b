// SVG analysis: the sub-paths of path data, and the element and path counts of an SVG
// text.  Hand-written scanners, linear in the text, so any input (huge, truncated, hostile)
// is read in one pass without backtracking.
#include "image_trace/svg_analysis.h"

#include "common/ascii_case.h"
#include "common/bulge.h"
#include "common/file_io.h"
#include "common/svg_path_data.h"
#include "common/utf8.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace quorlin::image_trace {

namespace {

using common::ascii_lower;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// ASCII white space, including the separators 0x1c-0x1f that text tools also treat as space.
bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f');
}

// Word characters; bytes of multi-byte UTF-8 sequences count as letters.
bool is_word(char c) {
  return is_ascii_letter(c) || is_digit(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Position of the next "<path" (any case) at or after from, or npos.
std::size_t find_path_tag(std::string_view text, std::size_t from) {
  static constexpr std::string_view kWord = "path";
  for (std::size_t i = text.find('<', from); i != std::string_view::npos;
       i = text.find('<', i + 1)) {
    if (i + 1 + kWord.size() > text.size()) return std::string_view::npos;
    bool same = true;
    for (std::size_t k = 0; k < kWord.size() && same; ++k)
      same = ascii_lower(text[i + 1 + k]) == kWord[k];
    if (same) return i;
  }
  return std::string_view::npos;
}

// Finds the double-quoted values of d attributes of path tags: "<path", then anything but
// ">", then a d at the start of a word, "=", and a quoted value (which may contain ">").
// Within a tag the last such attribute wins, as a greedy match would pick it.
class PathValueScanner {
 public:
  explicit PathValueScanner(std::string_view text) : text_(text), last_quote_(text.rfind('"')) {}

  bool next(std::string_view& value) {
    while (true) {
      std::size_t tag = find_path_tag(text_, pos_);
      if (tag == std::string_view::npos) return false;
      const std::size_t body = tag + 5;
      if (!(stretch_valid_ && body >= stretch_from_ && body <= stretch_end_)) scan_stretch(body);
      if (best_candidate_ != std::string_view::npos && best_candidate_ >= body) {
        value = text_.substr(best_open_ + 1, best_close_ - best_open_ - 1);
        pos_ = best_close_ + 1;
        stretch_valid_ = false;
        return true;
      }
      pos_ = tag + 1;
    }
  }

 private:
  // Looks at the stretch from `from` to the first ">" for the rightmost d attribute with
  // a closed quoted value; every later "<path" in the same stretch shares the answer.
  void scan_stretch(std::size_t from) {
    stretch_from_ = from;
    stretch_end_ = text_.find('>', from);
    if (stretch_end_ == std::string_view::npos) stretch_end_ = text_.size();
    stretch_valid_ = true;
    best_candidate_ = std::string_view::npos;
    for (std::size_t k = stretch_end_; k-- > from;) {
      if (ascii_lower(text_[k]) != 'd' || is_word(text_[k - 1])) continue;
      std::size_t m = k + 1;
      while (m < text_.size() && is_space(text_[m])) ++m;
      if (m >= text_.size() || text_[m] != '=') continue;
      ++m;
      while (m < text_.size() && is_space(text_[m])) ++m;
      if (m >= text_.size() || text_[m] != '"') continue;
      if (last_quote_ == std::string_view::npos || last_quote_ <= m) continue;
      best_candidate_ = k;
      best_open_ = m;
      best_close_ = text_.find('"', m + 1);
      return;
    }
  }

  std::string_view text_;
  std::size_t last_quote_;
  std::size_t pos_ = 0;
  bool stretch_valid_ = false;
  std::size_t stretch_from_ = 0;
  std::size_t stretch_end_ = 0;
  std::size_t best_candidate_ = std::string_view::npos;
  std::size_t best_open_ = 0;
  std::size_t best_close_ = 0;
};

// Tags: "<", optional white space, an ASCII letter, then word characters, ":" or "-".
// Counts the ones not named "svg" in any case.
int count_non_svg_tags(std::string_view text) {
  int count = 0;
  const std::size_t n = text.size();
  for (std::size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i)) {
    std::size_t j = i + 1;
    while (j < n && is_space(text[j])) ++j;
    if (j >= n || !is_ascii_letter(text[j])) {
      i = i + 1;
      continue;
    }
    std::size_t k = j + 1;
    while (k < n && (is_word(text[k]) || text[k] == ':' || text[k] == '-')) ++k;
    const bool is_svg = k - j == 3 && ascii_lower(text[j]) == 's' &&
                        ascii_lower(text[j + 1]) == 'v' && ascii_lower(text[j + 2]) == 'g';
    if (!is_svg) ++count;
    i = k;
  }
  return count;
}

}  // namespace

std::vector<SubPath> parse_path_d(std::string_view d) {
  // Tolerant: anything unreadable separates numbers, flags are single characters (other numbers as
  // whole ones), numbers before any letter are points, numbers after a close and letters without
  // numbers are passed over; the points are the numbers as read, -0 included.
  static constexpr common::PathDataRules kRules{.skip_unknown_characters = true,
                                                .trailing_point = false,
                                                .stop_at_out_of_range = false,
                                                .number_flags = true,
                                                .require_initial_move = false,
                                                .leading_numbers_as_lines = true,
                                                .skip_numbers_after_close = true,
                                                .pass_empty_commands = true,
                                                .keep_negative_zero = true};
  std::vector<SubPath> subpaths;
  Points points;
  std::vector<double> bulges;
  auto emit = [&](bool closed) {
    if (!points.empty()) subpaths.push_back(SubPath{std::move(points), closed, std::move(bulges)});
    points = Points{};
    bulges.clear();
  };

  common::PathDataReader reader(d, kRules);
  common::PathSegment segment;
  while (reader.next(segment)) {
    if (segment.kind == common::PathSegmentKind::close) {
      emit(true);
      continue;
    }
    if (segment.kind == common::PathSegmentKind::move) emit(false);
    points.push_back(Point{segment.to.x, segment.to.y});
    if (segment.kind == common::PathSegmentKind::arc && points.size() >= 2) {
      if (const double bulge =
              common::circular_arc_bulge(segment.from, segment.to, segment.radius_x,
                                         segment.radius_y, segment.large_arc, segment.sweep);
          bulge != 0.0) {
        bulges.resize(points.size() - 1, 0.0);
        bulges.back() = bulge;
      }
    }
  }
  if (reader.end() == common::PathDataEnd::command_in_step)
    throw std::invalid_argument("Invalid path data: expected a number but found '" +
                                std::string(1, reader.end_letter()) + "'");
  emit(false);
  return subpaths;
}

SvgMetrics analyze_svg_text(std::string_view svg_text) {
  SvgMetrics metrics;
  metrics.file_size_bytes = static_cast<long long>(svg_text.size());
  metrics.element_count = count_non_svg_tags(svg_text);

  PathValueScanner scanner(svg_text);
  std::string_view value;
  while (scanner.next(value)) {
    std::vector<SubPath> subpaths = parse_path_d(value);
    long long points = 0;
    bool all_closed = !subpaths.empty();
    for (const SubPath& sub : subpaths) {
      points += static_cast<long long>(sub.points.size());
      all_closed = all_closed && sub.closed;
    }
    ++metrics.path_count;
    metrics.subpath_count += static_cast<int>(subpaths.size());
    metrics.total_anchor_points += points;
    metrics.max_path_points = std::max(metrics.max_path_points, points);
    if (all_closed)
      ++metrics.closed_path_count;
    else
      ++metrics.open_path_count;
    metrics.subpaths_by_path.push_back(std::move(subpaths));
  }
  return metrics;
}

namespace {

// Throws unless text is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF), naming the first bad byte and its offset.
void check_utf8(const std::string& text, const std::filesystem::path& path) {
  const std::size_t i = common::first_invalid_utf8(text);
  if (i == std::string::npos) return;
  static constexpr char kHex[] = "0123456789abcdef";
  const auto c = static_cast<unsigned char>(text[i]);
  std::string byte = {kHex[c >> 4], kHex[c & 15]};
  throw std::runtime_error("'utf-8' codec can't decode byte 0x" + byte + " in position " +
                           std::to_string(i) + " of " + path.string());
}

}  // namespace

SvgMetrics analyze_svg_file(const std::filesystem::path& path) {
  std::string bytes = common::read_file_bytes(path);
  check_utf8(bytes, path);
  // Text-mode reading: "\r\n" and a lone "\r" both become "\n".
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      text.push_back('\n');
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      text.push_back(bytes[i]);
    }
  }
  return analyze_svg_text(text);
}

}  // namespace quorlin::image_trace
