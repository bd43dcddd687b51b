// Stroke fonts: parsing LibreCAD's `.lff` text into open strokes per code point.
#include "text/stroke_fonts.h"

#include "text/hershey_fonts.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace quorlin::text {

namespace {

namespace fs = std::filesystem;

// The carriage return is stripped at the end alone, which lets files with CRLF line ends parse
// like those with plain line feeds.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The whole trimmed text must be one number: "1.5" reads, "1.5x" and an empty text don't.
// from_chars ignores the locale, so the decimal point is a dot on any system.
bool read_number(std::string_view s, double& out) {
  s = trim(s);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Reads the leading hexadecimal digits and ignores what follows them, so "0041 x" gives U+0041. No
// digits at all, or a value above U+10FFFF, fails and leaves out untouched.
bool read_hex(std::string_view s, char32_t& out) {
  unsigned long value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 16);
  if (ec != std::errc() || end == s.data() || value > 0x10FFFF) return false;
  out = static_cast<char32_t>(value);
  return true;
}

// The caller passes a line that starts with '#', which makes the first removal valid on its own.
// Lines without a colon or a number, and unknown keys, change nothing, so StrokeFont's defaults
// stand.
void read_header(std::string_view line, StrokeFont& font) {
  line.remove_prefix(1);
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view key = trim(line.substr(0, colon));
  double value = 0.0;
  if (!read_number(line.substr(colon + 1), value)) return;
  if (key == "LetterSpacing") font.letter_spacing_units = value;
  if (key == "WordSpacing") font.word_spacing_units = value;
  if (key == "LineSpacingFactor") font.line_spacing_factor = value;
}

// One stroke: `x,y;x,y,A0.5;...`; false when a vertex doesn't read.
bool read_stroke(std::string_view line, common::ArcPolyline& stroke) {
  while (!line.empty()) {
    const std::size_t semi = line.find(';');
    std::string_view vertex = line.substr(0, semi);
    // A final ';' leaves the rest empty and ends the loop, so it doesn't count as a further
    // vertex.
    line = semi == std::string_view::npos ? std::string_view{} : line.substr(semi + 1);
    double x = 0.0, y = 0.0, bulge = 0.0;
    const std::size_t c1 = vertex.find(',');
    if (c1 == std::string_view::npos) return false;
    const std::size_t c2 = vertex.find(',', c1 + 1);
    if (!read_number(vertex.substr(0, c1), x) ||
        !read_number(
            vertex.substr(c1 + 1, c2 == std::string_view::npos ? vertex.npos : c2 - c1 - 1), y)) {
      return false;
    }
    if (c2 != std::string_view::npos) {
      const std::string_view extra = trim(vertex.substr(c2 + 1));
      if (extra.empty() || extra.front() != 'A' || !read_number(extra.substr(1), bulge))
        return false;
    }
    // A bulge belongs to the segment that ends at this vertex, so the first vertex adds none and
    // there is one bulge fewer than points. `0,0;1,0,A1;2,0` gives three points and the bulges 1
    // and 0.
    if (!stroke.points.empty()) stroke.bulges.push_back(bulge);
    stroke.points.push_back({x, y});
  }
  // A single vertex has no segment to draw, so parse_lff drops it like an unreadable line.
  return stroke.points.size() >= 2;
}

// A glyph as the file states it. The references are kept as codes until the whole file is read,
// because they may name glyphs that come later.
struct RawGlyph {
  StrokeGlyph own;
  std::vector<char32_t> references;
};

// Appends the strokes of the referenced glyphs first, then the glyph's own, following references
// recursively. A code the font doesn't have adds nothing, and the depth limit ends the recursion
// when glyphs refer to each other in a circle.
void add_glyph(const std::map<char32_t, RawGlyph>& raw, char32_t code, int depth,
               StrokeGlyph& out) {
  const auto it = raw.find(code);
  if (it == raw.end() || depth > 8) return;
  for (char32_t ref : it->second.references) add_glyph(raw, ref, depth + 1, out);
  out.strokes.insert(out.strokes.end(), it->second.own.strokes.begin(),
                     it->second.own.strokes.end());
}

}  // namespace

StrokeFont parse_lff(std::string_view text, const std::string& name) {
  StrokeFont font;
  font.name = name;
  std::map<char32_t, RawGlyph> raw;
  // Points into raw. std::map keeps its elements in place when others are inserted, so the pointer
  // stays valid; null means that no glyph is open.
  RawGlyph* current = nullptr;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (line.empty()) continue;
    if (line.front() == '#') {
      // Comment lines count as header until a glyph is open; inside a glyph they are skipped.
      if (current == nullptr) read_header(line, font);
      continue;
    }
    char32_t code = 0;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      // An unreadable code closes the current glyph, so the strokes below it are dropped instead
      // of landing in the glyph before. A code that appears twice goes on filling the same entry.
      current = close != std::string_view::npos && read_hex(line.substr(1, close - 1), code)
                    ? &raw[code]
                    : nullptr;
      continue;
    }
    if (current == nullptr) continue;
    if (line.front() == 'C') {
      if (read_hex(line.substr(1), code)) current->references.push_back(code);
      continue;
    }
    common::ArcPolyline stroke;
    if (read_stroke(line, stroke)) current->own.strokes.push_back(std::move(stroke));
  }
  for (const auto& [code, glyph] : raw) {
    // The width is measured once references are resolved, so an accented letter is at least as
    // wide as its base. It starts at 0 and can't turn negative.
    StrokeGlyph resolved;
    add_glyph(raw, code, 0, resolved);
    for (const auto& stroke : resolved.strokes) {
      for (const auto& p : stroke.points)
        resolved.width_units = std::max(resolved.width_units, p.x);
    }
    font.glyphs.emplace(code, std::move(resolved));
  }
  return font;
}

std::string stroke_font_folder() { return "/usr/share/librecad/fonts"; }

std::vector<std::string> stroke_font_names() {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code overload turns a folder that can't be opened into an empty range, so a machine
  // without LibreCAD's fonts gets the Hershey names alone.
  for (const auto& entry : fs::directory_iterator(stroke_font_folder(), ec)) {
    if (entry.path().extension() == ".lff") names.push_back(entry.path().stem().string());
  }
  // Sorting comes before the Hershey names are appended, which keeps them as a group at the end.
  std::sort(names.begin(), names.end());
  for (std::string& name : hershey_font_names()) names.push_back(std::move(name));
  return names;
}

// Lists the fonts anew at each call, so the answer follows what is in the folders at that moment.
bool is_stroke_font(const std::string& name) {
  const std::vector<std::string> names = stroke_font_names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

StrokeFont load_stroke_font(const std::string& name) {
  // The prefix decides folder, extension and parser together; it is cut off for the file name but
  // kept in the font's name.
  const bool hershey = name.starts_with(kHersheyPrefix);
  const fs::path path =
      hershey ? fs::path(hershey_font_folder()) / (name.substr(kHersheyPrefix.size()) + ".jhf")
              : fs::path(stroke_font_folder()) / (name + ".lff");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("stroke font can't be read: " + name);
  std::ostringstream text;
  text << in.rdbuf();
  return hershey ? parse_jhf(text.str(), name) : parse_lff(text.str(), name);
}

const StrokeFont& installed_stroke_font(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<const StrokeFont>> fonts;
  // The lock is held while a font is read, so threads asking for the same font wait and read it
  // once. If loading throws, nothing has been stored and the next call tries again. Entries are
  // not removed, so returned references last until the process shuts down.
  const std::lock_guard<std::mutex> lock(mutex);
  auto it = fonts.find(name);
  if (it == fonts.end()) {
    it = fonts.emplace(name, std::make_unique<const StrokeFont>(load_stroke_font(name))).first;
  }
  return *it->second;
}

// Empty, repeated and uninstalled names are left out: requesting "romans" gives romans and kst32b,
// not romans twice. With none of them installed the list is empty, which stroke_text has to cope
// with.
std::vector<std::string> stroke_font_order(const std::string& requested) {
  std::vector<std::string> order;
  for (const std::string& name : {requested, std::string("romans"), std::string("kst32b")}) {
    if (!name.empty() && std::find(order.begin(), order.end(), name) == order.end() &&
        is_stroke_font(name)) {
      order.push_back(name);
    }
  }
  return order;
}

}  // namespace quorlin::text
