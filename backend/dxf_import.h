// DXF import: the dispatcher that runs every DXF reader and keeps the best result, the
// pair-code reader, and the colour, linetype and layer mappings both readers share.
#pragma once

#include "backend/svg_import.h"
#include "common/json_text.h"

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

namespace quorlin::backend {

using common::Json;

// Bounds on what one DXF import may produce, so that a file can't take the service's memory:
// the points of all entities together, and the entities.
inline constexpr std::size_t kMaxDxfImportPoints = 2'000'000;
inline constexpr long long kMaxDxfImportEntities = 500'000;

// A DXF file past the import bounds; the import fails at once with its text.
class DxfTooLargeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs the library-based reader (its upload copy goes to uploads_dir) and the pair-code
// reader, keeps the result with the most drawable entities (the library's on a tie) and
// mirrors its y axis.  Throws std::runtime_error saying why when the bytes are no DXF text
// at all (empty, binary DXF, UTF-16, another format, truncated inside a section), with the
// readers' failures when none succeeds, and DxfTooLargeError past the import bounds.
ImportResult import_dxf_document(const std::string& bytes, const std::string& name,
                                 const std::filesystem::path& uploads_dir);

// import_dxf_document on bytes in memory, without the library reader's upload copy.
ImportResult import_dxf_bytes(const std::string& bytes, const std::string& name);

// The reader of raw group-code pairs.  Never fails on malformed pairs: pairs whose group code
// is not a number are skipped and counted in the summary.  Entities inside block definitions
// are left out (only references draw them).  Throws DxfTooLargeError past the import bounds.
ImportResult import_dxf_document_minimal(const std::string& bytes, const std::string& name);

// "#rrggbb" for an ACI colour number given as text; "#000000" for anything unknown.
std::string dxf_color_to_hex(const std::string& value);

struct LinetypeAttrs {
  std::string line_type;         // "lineType"
  std::string dasharray;         // "dasharray"
  std::string source_linetype;   // "sourceLinetype"
};
LinetypeAttrs dxf_linetype_attrs(const std::string& linetype, const std::string& layer_name);

// The document layer id for a DXF layer name, creating the layer record on first use.
using LayerIdMap = std::map<std::string, std::string>;
std::string dxf_layer_id(const std::string& name, LayerIdMap& map, Json& document);

// Mirrors every y of the document about the middle of its own vertical extent, in place.
void transform_dxf_y_for_svg(Json& document);

// Lowest plus highest y of the document's content as transform_dxf_y_for_svg measures it (its
// mirror maps y to this sum minus y); 0 when the document holds no y at all.
double dxf_y_mirror_sum(const Json& document);

// Every y that the mirror above moves becomes s - y, in place.
void mirror_document_y(Json& document, double s);

// The value as a decimal number (text trimmed), or def.
double dxf_float(const std::string& value, double def);

using DxfPoint = std::pair<double, double>;
std::vector<DxfPoint> arc_points(double cx, double cy, double r, double start, double end,
                                 int steps = 32);

namespace detail {

// The drawing-plane directions of an entity's own x and y axes for its extrusion direction
// (the normal of its plane), by the arbitrary-axis rule of DXF; (0, 0, 1) gives the identity,
// (0, 0, -1) mirrors x.  An unusable normal counts as (0, 0, 1).
struct PlaneAxes {
  double x_axis[2] = {1, 0};
  double y_axis[2] = {0, 1};
};
PlaneAxes plane_axes(double nx, double ny, double nz);

// Splits decoded text into lines at every line boundary that Python's str.splitlines knows.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}

  bool next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const std::size_t begin = pos_;
    std::size_t i = pos_;
    while (i < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[i]);
      std::size_t br = 0;
      if (c == '\n' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D || c == 0x1E) {
        br = 1;
      } else if (c == '\r') {
        br = (i + 1 < text_.size() && text_[i + 1] == '\n') ? 2 : 1;
      } else if (c == 0xC2 && i + 1 < text_.size() &&
                 static_cast<unsigned char>(text_[i + 1]) == 0x85) {
        br = 2;
      } else if (c == 0xE2 && i + 2 < text_.size() &&
                 static_cast<unsigned char>(text_[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text_[i + 2]) == 0xA8 ||
                  static_cast<unsigned char>(text_[i + 2]) == 0xA9)) {
        br = 3;
      }
      if (br > 0) {
        line = text_.substr(begin, i - begin);
        pos_ = i + br;
        return true;
      }
      ++i;
    }
    line = text_.substr(begin);
    pos_ = text_.size();
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

struct Pair {
  std::string_view code;
  std::string_view value;
};

// Group-code pairs of the text, both members trimmed; a last line without partner is dropped.
class PairCursor {
 public:
  explicit PairCursor(std::string_view text) : lines_(text) {}

  bool next(Pair& pair) {
    if (has_peek_) {
      has_peek_ = false;
      pair = peek_;
      return true;
    }
    std::string_view code, value;
    if (!lines_.next(code) || !lines_.next(value)) return false;
    pair = {trim_space(code), trim_space(value)};
    return true;
  }
  void push_back(const Pair& pair) {
    peek_ = pair;
    has_peek_ = true;
  }

 private:
  LineCursor lines_;
  Pair peek_;
  bool has_peek_ = false;
};


// A DXF entity's resolved layer, colour and linetype, turned into the base fields.
struct DxfStyle {
  std::string layer_name;
  std::string color;     // resolved colour number as text
  std::string linetype;  // resolved linetype name
};

// Appends the base fields (id through sourceColor) to a new entity object.
Json dxf_base_entity(long long number, const DxfStyle& style, LayerIdMap& layers, Json& document);

// Number of entities whose type is drawable; the score of a reader's result.
long long drawable_entity_count(const Json& document);

// Points as a JSON list of [x, y] pairs.
Json json_points(const std::vector<DxfPoint>& points);

}  // namespace detail

}  // namespace quorlin::backend
