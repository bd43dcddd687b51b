// Hershey `.jhf` records parsed into strokes, one glyph per printable ASCII character.
#include "text/hershey_fonts.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>

namespace quorlin::text {

namespace {

namespace fs = std::filesystem;

// Fonts whose 96 glyphs draw the Latin letters; the others in the package put Greek, Cyrillic,
// kana or symbols at the ASCII places.
constexpr std::string_view kLatinStems[] = {
    "cursive",   "futural",   "futuram", "gothgbt", "gothgrt", "gothiceng",
    "gothicger", "gothicita", "gothitt", "rowmand", "rowmans", "rowmant",
    "scriptc",   "scripts",   "timesi",  "timesib", "timesr",  "timesrb",
};

constexpr char32_t kFirstCharacter = U' ';

struct RawGlyph {
  int left = 0, right = 0;
  std::vector<std::vector<common::Vec2>> strokes;  // Hershey units, y downwards
};

int digits(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size() ? value : -1;
}

// One record's pairs, gathered over as many lines as the count asks for.
std::optional<RawGlyph> read_record(std::string_view& text) {
  const std::size_t nl = text.find('\n');
  std::string line(text.substr(0, nl));
  text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.find_first_not_of(' ') == std::string::npos) return std::nullopt;
  // A record that does not read still takes its place, so the glyphs after it keep theirs.
  if (line.size() < 8) return RawGlyph{};
  const int pairs = digits(std::string_view(line).substr(5, 3));
  if (pairs < 1) return RawGlyph{};
  std::string data = line.substr(8);
  while (data.size() < static_cast<std::size_t>(pairs) * 2 && !text.empty()) {
    const std::size_t next = text.find('\n');
    std::string more(text.substr(0, next));
    text = next == std::string_view::npos ? std::string_view{} : text.substr(next + 1);
    if (!more.empty() && more.back() == '\r') more.pop_back();
    data += more;
  }
  if (data.size() < static_cast<std::size_t>(pairs) * 2) return RawGlyph{};
  RawGlyph glyph;
  glyph.left = data[0] - 'R';
  glyph.right = data[1] - 'R';
  bool pen_up = true;
  for (int i = 1; i < pairs; ++i) {
    const char cx = data[2 * i], cy = data[2 * i + 1];
    if (cx == ' ' && cy == 'R') {
      pen_up = true;
      continue;
    }
    if (pen_up) glyph.strokes.emplace_back();
    pen_up = false;
    glyph.strokes.back().push_back({static_cast<double>(cx - 'R'), static_cast<double>(cy - 'R')});
  }
  return glyph;
}

}  // namespace

StrokeFont parse_jhf(std::string_view text, const std::string& name) {
  std::vector<RawGlyph> raw;
  while (!text.empty()) {
    if (auto glyph = read_record(text)) raw.push_back(std::move(*glyph));
  }
  // The frame: capital height and baseline from "H" (its top and bottom), else the usual 21
  // units above a baseline at 9.
  double top = -12.0, baseline = 9.0;
  const std::size_t h = U'H' - kFirstCharacter;
  if (h < raw.size() && !raw[h].strokes.empty()) {
    top = 1e9;
    baseline = -1e9;
    for (const auto& stroke : raw[h].strokes) {
      for (const auto& p : stroke) {
        top = std::min(top, p.y);
        baseline = std::max(baseline, p.y);
      }
    }
  }
  const double scale = kStrokeCapHeightUnits / std::max(1.0, baseline - top);
  StrokeFont font;
  font.name = name;
  font.letter_spacing_units = 0.0;
  if (!raw.empty()) font.word_spacing_units = (raw[0].right - raw[0].left) * scale;
  for (std::size_t i = 1; i < raw.size(); ++i) {
    StrokeGlyph glyph;
    glyph.width_units = (raw[i].right - raw[i].left) * scale;
    for (const auto& stroke : raw[i].strokes) {
      if (stroke.size() < 2) continue;
      common::ArcPolyline line;
      for (const auto& p : stroke)
        line.points.push_back({(p.x - raw[i].left) * scale, (baseline - p.y) * scale});
      line.bulges.assign(line.points.size() - 1, 0.0);
      glyph.strokes.push_back(std::move(line));
    }
    if (glyph.strokes.empty()) continue;
    font.glyphs.emplace(static_cast<char32_t>(kFirstCharacter + i), std::move(glyph));
  }
  return font;
}

std::string hershey_font_folder() { return "/usr/share/hershey-fonts"; }

std::vector<std::string> hershey_font_names() {
  std::vector<std::string> names;
  for (std::string_view stem : kLatinStems) {
    std::error_code ec;
    if (fs::is_regular_file(fs::path(hershey_font_folder()) / (std::string(stem) + ".jhf"), ec)) {
      names.push_back(std::string(kHersheyPrefix) + std::string(stem));
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quorlin::text
