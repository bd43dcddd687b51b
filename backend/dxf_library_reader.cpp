// The dxflib-based DXF reader.  dxflib parses the entity geometry; a light pass of our own over
// the same group-code pairs tracks sections, blocks, layouts, the layer table and which
// attributes each entity really carries, and reads hatch boundaries.  Block references and
// dimensions are expanded here; curves are flattened to polylines with a sagitta of 0.25
// (dxf_curves), text decoded by dxf_text, and every entity styled by dxf_styles.
#include "backend/dxf_library_reader.h"

#include "backend/document.h"
#include "backend/dxf_curves.h"
#include "backend/dxf_import_limits.h"
#include "backend/dxf_pairs.h"
#include "backend/dxf_plane_axes.h"
#include "backend/dxf_styles.h"
#include "backend/dxf_text.h"
#include "backend/safe_stem.h"
#include "common/ascii_case.h"
#include "common/file_io.h"
#include "common/vec2.h"

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace quorlin::backend {

namespace {

using common::ascii_lower;
using common::ascii_upper;
using detail::Pair;
using detail::PairCursor;

// Decompositions stop adding parts beyond this many in one import, so that arrays of nested
// block references can't multiply into unbounded work.
constexpr long long kMaxVirtualEntities = 200'000;
// Entities placed directly in a layout have depth 0, so parts are converted down to depth 4 and
// anything deeper is counted as skipped. This also ends a block that refers to itself.
constexpr int kMaxDepth = 4;

// The allowed distance between curve and chord in drawing units, after placement; convert()
// divides it by the scale of the block placement.
constexpr double kSagitta = 0.25;
// dxflib reads lines into fixed buffers of 1024 bytes; longer values are cut to fit.
constexpr std::size_t kMaxValueBytes = 1000;

// A group code or a value as a whole number: an optional sign and at most 18 characters.
std::optional<long long> parse_integer(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  // A sign alone is no number. Eighteen digits stay below 10^18, so strtoll can't overflow.
  if (i == text.size() || text.size() > 18) return std::nullopt;
  for (std::size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
  return std::strtoll(std::string(text).c_str(), nullptr, 10);
}

// ----------------------------------------------------------------------------------------
// The pairs as dxflib gets them: counts of variable-length lists recomputed from the data
// that follows (dxflib allocates by the declared count), values cut to its line buffer, and
// header-variable markers outside the header turned into comments.

void append_pair(std::string& out, std::string_view code, std::string_view value) {
  out.append(code.substr(0, 20));
  out += '\n';
  value = value.substr(0, kMaxValueBytes);
  // A NUL would end the value early in dxflib's C strings, so it is left out.
  for (char c : value)
    if (c != '\0') out += c;
  out += '\n';
}

// Gathers the pairs between two code-0 markers in record and writes them when the next marker
// arrives, because a count has to stand before the data it counts. A LWPOLYLINE that declares 90 =
// 1000000 but has four code-10 pairs goes out with 90 = 4.
std::string sanitized_pairs(std::string_view text, long long& malformed) {
  std::string out;
  out.reserve(text.size() + 64);
  PairCursor cursor(text);
  std::vector<Pair> record;
  std::string type;
  std::string section;
  const auto count = [&](std::string_view code) {
    long long n = 0;
    for (const Pair& p : record) n += p.code == code;
    return std::to_string(n);
  };
  // Writes the recomputed counts first, then the other pairs in their order, leaving out the
  // declared counts. It works on the record that has just ended, so type must still hold that
  // record's name.
  const auto flush = [&]() {
    std::vector<std::pair<std::string_view, std::string>> counts;
    if (type == "LWPOLYLINE") counts = {{"90", count("10")}};
    // The codes count knots (72 from 40), control points (73 from 10) and fit points (74 from 11).
    if (type == "SPLINE") counts = {{"72", count("40")}, {"73", count("10")}, {"74", count("11")}};
    if (type == "LEADER") counts = {{"76", count("10")}};
    if (type == "SECTION")
      for (const Pair& p : record)
        if (p.code == "2") {
          // Header variables follow the section name with no code 0 between them, so they are in
          // this same record. The section has to be known before the loop below decides whether a
          // code 9 may stay.
          section = std::string(p.value);
          break;
        }
    for (const auto& [code, value] : counts) append_pair(out, code, value);
    for (const Pair& p : record) {
      bool replaced = false;
      for (const auto& c : counts) replaced = replaced || p.code == c.first;
      if (replaced) continue;
      append_pair(out, p.code == "9" && section != "HEADER" ? "999" : p.code, p.value);
    }
    record.clear();
  };
  Pair pair;
  while (cursor.next(pair)) {
    // dxflib reads a group code that isn't a number as 0 and would end the entity there.
    if (!parse_integer(pair.code)) {
      // The pair is dropped whole, and the number of such pairs ends up in the import summary.
      ++malformed;
      continue;
    }
    if (pair.code == "0") {
      // Must run before type changes, since flush() picks the counts by the type of the record
      // being closed.
      flush();
      type = std::string(pair.value);
      append_pair(out, pair.code, pair.value);
      if (type == "ENDSEC") section.clear();
      continue;
    }
    record.push_back(pair);
  }
  flush();
  // A final marker makes dxflib hand over the last entity even when the file lacks "EOF".
  append_pair(out, "0", "EOF");
  return out;
}

// ----------------------------------------------------------------------------------------
// What the file holds, in its own coordinates.

using Vec = common::Vec2;

// The kinds convert() tells apart. Names without a kind become other: they are still recorded and
// counted by type, but end up skipped.
enum class Kind {
  other, line, point, circle, arc, ellipse, lwpolyline, polyline, spline, text, mtext, insert,
  dimension, hatch, solid, leader
};

// Expects the name in upper case. TRACE and 3DFACE share a kind with SOLID because all three
// arrive as four corners; corners() goes back to the type name for the order.
Kind kind_of(const std::string& upper) {
  static const std::map<std::string, Kind, std::less<>> kinds = {
      {"LINE", Kind::line},       {"POINT", Kind::point},         {"CIRCLE", Kind::circle},
      {"ARC", Kind::arc},         {"ELLIPSE", Kind::ellipse},     {"LWPOLYLINE", Kind::lwpolyline},
      {"POLYLINE", Kind::polyline}, {"SPLINE", Kind::spline},     {"TEXT", Kind::text},
      {"MTEXT", Kind::mtext},     {"INSERT", Kind::insert},       {"DIMENSION", Kind::dimension},
      {"HATCH", Kind::hatch},     {"SOLID", Kind::solid},         {"TRACE", Kind::solid},
      {"3DFACE", Kind::solid},    {"LEADER", Kind::leader}};
  const auto it = kinds.find(upper);
  return it == kinds.end() ? Kind::other : it->second;
}

// One entity, filled from two sides: on_entity_pair() stores the attributes as their pairs pass,
// and the dxflib callbacks add the geometry once the record is complete. An empty optional means
// the pair was absent, which style_of() resolves through the layer.
struct RawEntity {
  std::string type;
  Kind kind = Kind::other;
  std::optional<std::string> layer;
  std::optional<long long> color;
  std::optional<std::string> linetype;
  bool paper = false;
  std::string block;             // code 2: referenced block of INSERT and DIMENSION
  bool filled = false;           // dxflib delivered the geometry
  // An INSERT uses all nine: position, two scales, angle, columns, rows and two spacings. fill()
  // doesn't check the length, so a callback passing more values needs a larger array.
  double g[9] = {};              // kind-specific numbers, see the adapter
  bool has_height = false;       // code 40 present
  bool closed = false;
  int degree = 3;
  std::vector<Vec> points;       // vertices, control points, corners
  std::vector<double> weights;
  std::vector<double> knots;
  std::vector<Vec> fit_points;
  std::string text;
  std::vector<std::pair<int, std::string>> hatch_pairs;  // a hatch's own pairs, for its boundary
  double extrusion[3] = {0, 0, 1};  // codes 210, 220, 230: the normal of the entity's plane
};

// Its entities are positions in DxfModel::entities, so a block inserted many times is read again
// from the same records.
struct Block {
  std::string name;
  Vec base;
  std::vector<std::size_t> entities;
};

// The defaults stand when a LAYER record lacks code 62 or 6, or its colour isn't a whole number.
struct LayerInfo {
  std::string color = "7";
  std::string linetype = "CONTINUOUS";
};

// The deque holds the entities of blocks and of the ENTITIES section together, and the index lists
// say where each belongs. Block names are looked up in upper case, layer names exactly as written.
struct DxfModel {
  std::deque<RawEntity> entities;
  std::vector<std::size_t> entities_section;
  std::vector<Block> blocks;
  std::map<std::string, std::size_t> block_index;  // upper-cased name
  std::map<std::string, LayerInfo> layers;
};

// Markers that start no entity of their own. VERTEX and SEQEND belong to the POLYLINE before them;
// as on_pair() leaves current_ empty for them, their layer and colour pairs don't overwrite those
// of the polyline.
bool is_structural(const std::string& upper) {
  return upper == "SECTION" || upper == "ENDSEC" || upper == "BLOCK" || upper == "ENDBLK" ||
         upper == "VERTEX" || upper == "SEQEND" || upper == "ATTRIB" || upper == "EOF" ||
         upper == "ATTDEF" || upper.empty();
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Receives dxflib's callbacks and follows the pairs itself in lockstep: on_pair sees each pair
// just before dxflib does, so callbacks that complete an entity go to the record before.
class ModelBuilder : public DL_CreationAdapter {
 public:
  explicit ModelBuilder(DxfModel& model) : model_(model) {}

  // dxflib reports an entity when it reads the next code 0, so at each marker the open record
  // moves from current_ to target_. For a LINE followed by a CIRCLE, the CIRCLE marker first makes
  // the LINE the target; dxflib then reads the same marker and calls addLine(), which fills the
  // LINE.
  void on_pair(const Pair& pair) {
    if (pair.code == "0") {
      // Needs record_ as the finished record left it, so it comes before the reset below.
      commit_layer();
      target_ = current_;
      current_ = kNone;
      record_ = Record::none;
      const std::string upper = ascii_upper(pair.value);
      // A SECTION marker followed at once by another marker has no name, and a later pair must not
      // be taken for it.
      if (expect_section_name_) expect_section_name_ = false;
      if (upper == "SECTION") {
        expect_section_name_ = true;
      } else if (upper == "ENDSEC") {
        section_.clear();
        block_ = kNone;
      } else if (section_ == "TABLES" && upper == "LAYER") {
        record_ = Record::layer;
        pending_layer_ = {};
        pending_layer_name_.reset();
      } else if (section_ == "BLOCKS" && upper == "BLOCK") {
        record_ = Record::block;
        // The size before the append is the position of the new block. Its name and base point
        // come from the pairs up to the next marker; the entities after that are listed under it
        // until ENDBLK.
        block_ = model_.blocks.size();
        model_.blocks.emplace_back();
      } else if (section_ == "BLOCKS" && upper == "ENDBLK") {
        block_ = kNone;
      } else if ((section_ == "ENTITIES" || (section_ == "BLOCKS" && block_ != kNone)) &&
                 !is_structural(upper)) {
        record_ = Record::entity;
        current_ = model_.entities.size();
        // Block definitions may hold entities never drawn; twice the output bound leaves room.
        if (static_cast<long long>(current_) >= 2 * kMaxDxfImportEntities)
          throw too_many_dxf_entities();
        RawEntity& entity = model_.entities.emplace_back();
        entity.type = std::string(pair.value);
        entity.kind = kind_of(upper);
        if (block_ != kNone)
          model_.blocks[block_].entities.push_back(current_);
        else
          model_.entities_section.push_back(current_);
      }
      return;
    }
    // The first pair after SECTION is taken as the name, whatever its code.
    if (expect_section_name_) {
      section_ = ascii_upper(pair.value);
      expect_section_name_ = false;
    }
    // Attributes go to current_, the record still being read, while the callbacks write to
    // target_, the one before it.
    switch (record_) {
      case Record::entity: on_entity_pair(model_.entities[current_], pair); break;
      case Record::layer: on_layer_pair(pair); break;
      case Record::block: on_block_pair(pair); break;
      case Record::none: break;
    }
  }

  // Blocks are indexed here because a block's name arrives after the block is created. emplace
  // keeps the first of several blocks with the same upper-cased name.
  void finish() {
    commit_layer();
    for (std::size_t i = 0; i < model_.blocks.size(); ++i)
      model_.block_index.emplace(ascii_upper(model_.blocks[i].name), i);
  }

  // The z coordinate is dropped here and in the callbacks below, so the model is flat from here
  // on.
  void addLine(const DL_LineData& d) override { fill({d.x1, d.y1, d.x2, d.y2}); }
  void addPoint(const DL_PointData& d) override { fill({d.x, d.y}); }
  void addCircle(const DL_CircleData& d) override { fill({d.cx, d.cy, d.radius}); }
  void addArc(const DL_ArcData& d) override {
    fill({d.cx, d.cy, d.radius, d.angle1, d.angle2});
  }
  void addEllipse(const DL_EllipseData& d) override {
    fill({d.cx, d.cy, d.mx, d.my, d.ratio, d.angle1, d.angle2});
  }
  // Vertices come through later callbacks, so the entity is remembered in open_. The VERTEX
  // records of a POLYLINE are not recorded as entities, so target_ is already empty from the
  // second VERTEX marker on, while open_ still names the polyline until endEntity().
  void addPolyline(const DL_PolylineData& d) override {
    if (RawEntity* e = target()) {
      e->filled = true;
      e->closed = (d.flags & 1) != 0;
      open_ = target_;
    }
  }
  void addVertex(const DL_VertexData& d) override {
    if (open_ != kNone) model_.entities[open_].points.push_back({d.x, d.y});
  }
  void addSpline(const DL_SplineData& d) override {
    if (RawEntity* e = target()) {
      e->filled = true;
      // The degree is unsigned in dxflib; capping it before the cast keeps a huge declared value
      // from turning negative.
      e->degree = static_cast<int>(std::min(d.degree, 32u));
      e->closed = (d.flags & 1) != 0;
      open_ = target_;
    }
  }
  // Points and weights are appended together, so weights[i] belongs to points[i].
  void addControlPoint(const DL_ControlPointData& d) override {
    if (open_ == kNone) return;
    model_.entities[open_].points.push_back({d.x, d.y});
    model_.entities[open_].weights.push_back(d.w);
  }
  void addFitPoint(const DL_FitPointData& d) override {
    if (open_ != kNone) model_.entities[open_].fit_points.push_back({d.x, d.y});
  }
  void addKnot(const DL_KnotData& d) override {
    if (open_ != kNone) model_.entities[open_].knots.push_back(d.k);
  }
  void addLeader(const DL_LeaderData&) override {
    if (RawEntity* e = target()) {
      e->filled = true;
      open_ = target_;
    }
  }
  void addLeaderVertex(const DL_LeaderVertexData& d) override {
    if (open_ != kNone) model_.entities[open_].points.push_back({d.x, d.y});
  }
  void endEntity() override { open_ = kNone; }

  // The block name given by dxflib replaces the one on_entity_pair() took from code 2. DIMENSION
  // has no callback here, so it keeps the code-2 name and never becomes filled.
  void addInsert(const DL_InsertData& d) override {
    if (RawEntity* e = target()) {
      fill({d.ipx, d.ipy, d.sx, d.sy, d.angle, static_cast<double>(d.cols),
            static_cast<double>(d.rows), d.colSp, d.rowSp});
      e->block = d.name;
    }
  }
  void addText(const DL_TextData& d) override {
    if (RawEntity* e = target()) {
      fill({d.ipx, d.ipy, d.height});
      e->text = decode_unicode_escapes(d.text);
    }
  }
  // dxflib hands over the leading pieces of a long text one at a time and the last piece with
  // addMText(), which joins them in that order.
  void addMTextChunk(const std::string& text) override { chunks_ += text; }
  void addMText(const DL_MTextData& d) override {
    if (RawEntity* e = target()) {
      fill({d.ipx, d.ipy, d.height});
      e->text = decode_unicode_escapes(chunks_ + d.text);
    }
    // Cleared even without a target, or the pieces would be put in front of the next MTEXT.
    chunks_.clear();
  }
  void addSolid(const DL_SolidData& d) override { corners(d); }
  void addTrace(const DL_TraceData& d) override { corners(d); }
  void add3dFace(const DL_3dFaceData& d) override { corners(d); }

 private:
  enum class Record { none, entity, layer, block };

  // Null when the record just finished was not an entity, such as a table entry or a block header;
  // the callback is then ignored.
  RawEntity* target() { return target_ == kNone ? nullptr : &model_.entities[target_]; }

  // Stores the values from g[0] on in the order given, which is the order convert() reads them in,
  // and marks the geometry as delivered.
  void fill(std::initializer_list<double> values) {
    RawEntity* e = target();
    if (e == nullptr) return;
    std::size_t i = 0;
    for (double v : values) e->g[i++] = v;
    e->filled = true;
  }

  void corners(const DL_TraceData& d) {
    RawEntity* e = target();
    if (e == nullptr) return;
    e->filled = true;
    // Solids and traces list their corners in zigzag order; faces go round.
    const bool zigzag = ascii_upper(e->type) != "3DFACE";
    // A SOLID with corners (0,0), (1,0), (0,1), (1,1) is read in the order 0, 1, 3, 2, which walks
    // round the square instead of crossing it.
    const int order[4] = {0, 1, zigzag ? 3 : 2, zigzag ? 2 : 3};
    for (int k : order) e->points.push_back({d.x[k], d.y[k]});
    e->closed = true;
  }

  // Stores attributes as they pass; when a code repeats, the last pair counts.
  static void on_entity_pair(RawEntity& e, const Pair& pair) {
    const std::string_view code = pair.code;
    if (code == "8") {
      e.layer = decode_unicode_escapes(pair.value);
    } else if (code == "62") {
      e.color = parse_integer(pair.value);
    } else if (code == "6") {
      e.linetype = std::string(pair.value);
    } else if (code == "67") {
      e.paper = parse_integer(pair.value).value_or(0) != 0;
    } else if (code == "2") {
      // Code 2 has other meanings elsewhere, such as a hatch's pattern name, but convert() looks
      // at block only for INSERT and DIMENSION.
      e.block = std::string(pair.value);
    } else if (code == "40") {
      // dxflib fills in a height even when the pair is absent, so its presence is noted here and
      // convert() can choose its own default.
      e.has_height = true;
    } else if (code == "210" || code == "220" || code == "230") {
      // The second digit of the code picks the component: 210 gives 0, 220 gives 1 and 230 gives
      // 2. The fallback values match the field's default normal (0, 0, 1).
      e.extrusion[code[1] - '1'] = dxf_float(std::string(pair.value), code == "230" ? 1.0 : 0.0);
    }
    // Not an else branch: a hatch's pairs are kept in file order in addition to the attributes
    // above, because hatch_boundary() finds the paths by that order.
    if (e.kind == Kind::hatch) {
      if (const auto number = parse_integer(code))
        e.hatch_pairs.emplace_back(static_cast<int>(*number), std::string(pair.value));
    }
  }

  // Collects into pending_layer_ until the next marker, as the name may come after the colour or
  // linetype. The colour goes through a number, so "007" is stored as "7".
  void on_layer_pair(const Pair& pair) {
    if (pair.code == "2") pending_layer_name_ = decode_unicode_escapes(pair.value);
    if (pair.code == "62") {
      if (const auto color = parse_integer(pair.value)) pending_layer_.color = std::to_string(*color);
    }
    if (pair.code == "6" && !pair.value.empty()) pending_layer_.linetype = std::string(pair.value);
  }

  void on_block_pair(const Pair& pair) {
    Block& block = model_.blocks[block_];
    if (pair.code == "2") block.name = std::string(pair.value);
    if (pair.code == "10") block.base.x = dxf_float(std::string(pair.value), 0.0);
    if (pair.code == "20") block.base.y = dxf_float(std::string(pair.value), 0.0);
  }

  // Called at each code 0 and at the end, but acts only when the finished record was a LAYER with
  // a name. If a layer is defined twice, the later definition replaces the earlier one.
  void commit_layer() {
    if (record_ == Record::layer && pending_layer_name_ && !pending_layer_name_->empty())
      model_.layers[*pending_layer_name_] = pending_layer_;
    pending_layer_name_.reset();
  }

  DxfModel& model_;
  std::string section_;
  bool expect_section_name_ = false;
  Record record_ = Record::none;
  // Three positions in model_.entities that move apart: current_ is the entity whose pairs are
  // being read, target_ the one whose end was just reached, open_ the one receiving vertices,
  // knots or fit points. At the third VERTEX marker of polyline 7, current_ and target_ are kNone
  // and open_ is 7.
  std::size_t current_ = kNone;
  std::size_t target_ = kNone;
  std::size_t open_ = kNone;
  std::size_t block_ = kNone;
  LayerInfo pending_layer_;
  std::optional<std::string> pending_layer_name_;
  std::string chunks_;
};

// The cursor and dxflib both read the sanitized text, one pair per turn. They stay in step only
// because they split the same string, so the original text must not be given to either of them.
DxfModel read_model(const std::string& text, long long& malformed) {
  const std::string clean = sanitized_pairs(text, malformed);
  DxfModel model;
  ModelBuilder builder(model);
  DL_Dxf dxf;
  // dxflib reads the pairs straight from the string, without a stream's copy of it.
  struct ReadBuffer : std::streambuf {
    explicit ReadBuffer(const std::string& text) {
      // setg() takes non-const pointers, but the stream only reads from them. The string has to
      // outlive the buffer, as nothing is copied.
      char* begin = const_cast<char*>(text.data());
      setg(begin, begin, begin + text.size());
    }
  } buffer(clean);
  std::istream stream(&buffer);
  PairCursor cursor(clean);
  Pair pair;
  while (cursor.next(pair)) {
    builder.on_pair(pair);
    dxf.readDxfGroups(stream, &builder);
  }
  builder.finish();
  return model;
}

// ----------------------------------------------------------------------------------------
// Placement of block contents.

struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;  // x' = a x + c y + e, y' = b x + d y + f

  Vec apply(Vec p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // This placement applied after inner.
  Affine after(const Affine& inner) const {
    // The inner move is carried through the outer scale and rotation: with an outer scale of 2 and
    // an inner shift of 3 in x, e becomes 2 * 3 = 6.
    return {a * inner.a + c * inner.b, b * inner.a + d * inner.b, a * inner.c + c * inner.d,
            b * inner.c + d * inner.d, a * inner.e + c * inner.f + e, b * inner.e + d * inner.f + f};
  }
  // The longer of the two transformed unit axes.
  double max_scale() const { return std::max(std::hypot(a, b), std::hypot(c, d)); }
  // True when both axes keep equal lengths and stay perpendicular, so a circle remains a circle.
  // Mirrored placements pass as well.
  bool is_similarity() const {
    const double sx = std::hypot(a, b), sy = std::hypot(c, d);
    return std::abs(sx - sy) <= 1e-9 * std::max(1.0, sx) &&
           std::abs(a * c + b * d) <= 1e-9 * std::max(1.0, sx * sy);
  }
};

// The base point lands on the insertion point. With base (10, 0), scale 2, angle 90 and insertion
// point (100, 50), lx is -20, which gives e = 100 and f = 30; the base then maps to (100, 2 * 10 +
// 30) = (100, 50).
Affine insert_placement(const RawEntity& insert, const Block& block, int row, int col) {
  const double sx = insert.g[2], sy = insert.g[3];
  const double angle = insert.g[4] * std::numbers::pi / 180.0;
  const double cs = std::cos(angle), sn = std::sin(angle);
  // The spacing is added after scaling, so the insert's own scale doesn't stretch it, but the
  // whole array turns with the angle.
  const double ox = col * insert.g[7], oy = row * insert.g[8];
  // local: (p - base) * scale + array offset; then rotated and moved to the insertion point.
  const double lx = -block.base.x * sx + ox, ly = -block.base.y * sy + oy;
  return {cs * sx, sn * sx, -sn * sy, cs * sy, cs * lx - sn * ly + insert.g[0],
          sn * lx + cs * ly + insert.g[1]};
}

// ----------------------------------------------------------------------------------------
// Hatch boundaries.

// First usable boundary path of a hatch: polyline paths by their vertices, edge paths by their
// line edges; islands and later paths are left out.
std::vector<Vec> hatch_boundary(const RawEntity& e) {
  std::vector<Vec> points;
  const auto& pairs = e.hatch_pairs;
  // Code 91 opens the list of paths. Pairs before it, such as the elevation point with its own 10
  // and 20, must not be read as vertices. Without a 91 the result is empty.
  std::size_t i = 0;
  while (i < pairs.size() && pairs[i].first != 91) ++i;
  const auto number = [](const std::string& v) { return dxf_float(v, 0.0); };
  const auto close = [&]() {
    if (!points.empty() && !(points.front() == points.back())) points.push_back(points.front());
  };
  while (i < pairs.size()) {
    while (i < pairs.size() && pairs[i].first != 92) ++i;
    if (i >= pairs.size()) break;
    const long long flags = parse_integer(pairs[i].second).value_or(0);
    // A path reaches from its code 92 to the next one, and the last path to the end of the entity.
    std::size_t end = i + 1;
    while (end < pairs.size() && pairs[end].first != 92) ++end;
    // Bit 2 marks a path given as a polyline, with plain vertices instead of typed edges.
    if (flags & 2) {
      bool counted = false, has_x = false;
      double x = 0;
      for (std::size_t k = i + 1; k < end; ++k) {
        const int code = pairs[k].first;
        if (code == 93) counted = true;
        // Code 97 after the vertex count ends the vertices. The last path would otherwise run on
        // into the seed points, which also use 10 and 20.
        if (code == 97 && counted) break;
        if (code == 10) {
          x = number(pairs[k].second);
          has_x = true;
        }
        // A vertex is added only when its y follows an x, so a stray code 20 adds nothing.
        if (code == 20 && has_x) {
          points.push_back({x, number(pairs[k].second)});
          has_x = false;
        }
      }
      close();
      if (points.size() >= 3) return points;
    } else {
      // -1 means that the edge count, code 93, has not been read yet.
      long long edges = -1, seen = 0;
      int type = 0;
      std::vector<Vec> edge_points;
      // A line edge is read as 10, 20, 11, 21 in this order; stage counts what was read.
      double v[3] = {0, 0, 0};
      int stage = 0;
      for (std::size_t k = i + 1; k < end; ++k) {
        const int code = pairs[k].first;
        if (code == 93 && edges < 0) {
          edges = parse_integer(pairs[k].second).value_or(0);
          continue;
        }
        // Each code 72 starts an edge until the declared number is reached: with 93 = 4, a fifth
        // 72 is ignored.
        if (code == 72 && (edges < 0 || seen < edges)) {
          type = static_cast<int>(parse_integer(pairs[k].second).value_or(0));
          ++seen;
          stage = 0;
          continue;
        }
        // Type 1 is a line. The pairs of other edge types are passed over until the next code 72.
        if (type != 1) continue;
        static constexpr int kOrder[4] = {10, 20, 11, 21};
        if (code != kOrder[stage]) continue;
        if (stage < 3) {
          v[stage++] = number(pairs[k].second);
          continue;
        }
        // The first edge gives both its ends, a later one just its end point, as its start is
        // taken to be the end of the edge before. Edges (0,0)-(4,0) and (4,0)-(4,3) give three
        // points.
        if (edge_points.empty()) edge_points.push_back({v[0], v[1]});
        edge_points.push_back({v[2], number(pairs[k].second)});
        // The edge is complete; coordinates that follow are ignored until another 72 starts an
        // edge and resets stage.
        type = 0;
      }
      if (!edge_points.empty()) {
        points.insert(points.end(), edge_points.begin(), edge_points.end());
        close();
        return points;
      }
    }
    i = end;
  }
  return points;
}

// ----------------------------------------------------------------------------------------
// Turning the model into entities.

// Kinds whose coordinates are given in the object coordinate system of their plane.
bool uses_object_coordinates(Kind kind) {
  // Ellipses are not listed: their centre and axis are used as they stand, and convert() passes
  // the sign of the normal to the flattening instead.
  return kind == Kind::arc || kind == Kind::circle || kind == Kind::lwpolyline ||
         kind == Kind::polyline || kind == Kind::text || kind == Kind::insert ||
         kind == Kind::solid || kind == Kind::hatch;
}

// Takes just the x and y of the plane's axes, which projects the entity straight down onto the
// drawing. A tilted plane is foreshortened, so its circles can fail is_similarity() and are then
// drawn as ellipses.
Affine object_axes(const RawEntity& e) {
  const detail::PlaneAxes axes = detail::plane_axes(e.extrusion[0], e.extrusion[1], e.extrusion[2]);
  return {axes.x_axis[0], axes.x_axis[1], axes.y_axis[0], axes.y_axis[1], 0, 0};
}

// Turns the model into JSON entities. process() guards and counts each entity, convert() builds
// it, and decompose() sends the contents of a block back through process() one level deeper. The
// counters run across all layouts of one import, so the limits apply to the whole import.
struct Reader {
  const DxfModel& model;
  Json& document;
  LayerIdMap layers;
  long long curves = 0;
  // Parts taken from block references and dimensions, including those later skipped.
  long long virtual_count = 0;
  long long skipped = 0;
  std::size_t points_added = 0;
  std::map<std::string, long long> types;

  Json& entities() { return document["entities"]; }

  // Points the flattening may still produce. Returning 0 at the limit keeps the unsigned
  // subtraction from wrapping round.
  std::size_t point_budget() const {
    return points_added < kMaxDxfImportPoints ? kMaxDxfImportPoints - points_added : 0;
  }

  detail::DxfStyle style_of(const RawEntity& e) const {
    detail::DxfStyle style;
    style.layer_name = e.layer && !e.layer->empty() ? *e.layer : "0";
    const auto layer = model.layers.find(style.layer_name);
    // A missing colour, 0 (by block) and 256 (by layer) all take the layer's colour, as does 257;
    // a layer missing from the table gives "7".
    if (!e.color || *e.color == 0 || *e.color == 256 || *e.color == 257)
      style.color = layer != model.layers.end() ? layer->second.color : "7";
    else
      style.color = std::to_string(*e.color);
    if (!e.linetype || e.linetype->empty() || *e.linetype == "BYLAYER")
      style.linetype = layer != model.layers.end() ? layer->second.linetype : "CONTINUOUS";
    else
      style.linetype = *e.linetype;
    return style;
  }

  void add_points(Json& entity, const std::vector<Vec>& points, const Affine& placement) {
    // Counted before the list is built, so an excess stops the work before memory is spent on it.
    points_added += points.size();
    if (points_added > kMaxDxfImportPoints) throw too_many_dxf_points();
    Json list = Json::array();
    for (const Vec& p : points) {
      const Vec q = placement.apply(p);
      // The exception is caught in process(), which counts the entity as skipped; it has not been
      // added to the document at that point.
      if (!std::isfinite(q.x) || !std::isfinite(q.y)) throw std::runtime_error("bad point");
      list.push_back(Json::array({q.x, q.y}));
    }
    entity["points"] = std::move(list);
  }

  // Counts as a curve only after the points were accepted. A null source_type leaves the field
  // unset for the caller to fill.
  void add_polyline(Json& entity, const std::vector<Vec>& points, const Affine& placement,
                    const char* source_type) {
    entity["type"] = "polyline";
    add_points(entity, points, placement);
    if (source_type != nullptr) entity["sourceType"] = source_type;
    ++curves;
  }

  static double finite(double v) {
    if (!std::isfinite(v)) throw std::runtime_error("bad number");
    return v;
  }

  const Block* find_block(const std::string& name) const {
    const auto it = model.block_index.find(ascii_upper(name));
    return it == model.block_index.end() ? nullptr : &model.blocks[it->second];
  }

  void decompose(const Block& block, long long copies, int depth,
                 const std::function<Affine(long long)>& placement_of) {
    const long long parts = static_cast<long long>(block.entities.size()) * copies;
    // The parts are reserved as a whole before the first is drawn, so a reference that is too
    // large adds none of them. With 150,000 already used, a block of 60 entities in 1,000 copies
    // needs 60,000 of the remaining 50,000 and is skipped.
    if (parts > kMaxVirtualEntities - virtual_count) throw std::runtime_error("too many parts");
    virtual_count += parts;
    for (long long copy = 0; copy < copies; ++copy) {
      const Affine placement = placement_of(copy);
      for (std::size_t index : block.entities) process(model.entities[index], depth + 1, placement);
    }
  }

  // The way in for layout entities and block parts alike. An exception from convert() costs that
  // one entity, and the import goes on.
  void process(const RawEntity& e, int depth, const Affine& placement) {
    if (depth > kMaxDepth) {
      ++skipped;
      return;
    }
    ++types[e.type];
    try {
      if (!convert(e, depth, placement)) ++skipped;
    } catch (const DxfTooLargeError&) {
      // Passed on so that it ends the whole import instead of counting as one skipped entity.
      throw;
    } catch (const std::exception&) {
      ++skipped;
    }
  }

  // Adds the entity (or the parts of a reference); false when it is skipped.
  bool convert(const RawEntity& e, int depth, const Affine& outer) {
    // Numbers follow the entities already in the document, so skipped ones and references leave no
    // gaps.
    const long long number = static_cast<long long>(entities().size()) + 1;
    if (number > kMaxDxfImportEntities) throw too_many_dxf_entities();
    // Entities drawn in their own plane (object coordinates) map to the drawing through the
    // plane's axes; a normal of (0, 0, -1) mirrors them in x.
    const Affine placement = uses_object_coordinates(e.kind) ? outer.after(object_axes(e)) : outer;
    Json entity = detail::dxf_base_entity(number, style_of(e), layers, document);
    // Curves are flattened in their own coordinates and placed afterwards. In a block scaled by 10
    // the sagitta is 0.025, which becomes 0.25 in the drawing. The lower bound avoids a division
    // by zero when the scale is 0.
    const double sagitta = kSagitta / std::max(placement.max_scale(), 1e-12);
    if (e.kind == Kind::insert || e.kind == Kind::dimension) {
      const Block* block = find_block(e.block);
      // An INSERT needs the numbers from dxflib for its placement. A DIMENSION does without them,
      // since its block is drawn in place with no placement of its own.
      if (block == nullptr || (e.kind == Kind::insert && !e.filled)) return false;
      if (e.kind == Kind::dimension) {
        decompose(*block, 1, depth, [&](long long) { return placement; });
        return true;
      }
      // A count of zero or less becomes 1, and the upper bound is applied before the cast, which
      // would be undefined for a double out of range.
      const long long cols = std::max(1LL, static_cast<long long>(std::clamp(e.g[5], 1.0, 1e9)));
      const long long rows = std::max(1LL, static_cast<long long>(std::clamp(e.g[6], 1.0, 1e9)));
      // Dividing avoids overflow in cols * rows: 500 columns allow at most 400 rows. The check is
      // needed besides the one in decompose(), where an empty block gives zero parts however many
      // copies are asked for.
      if (cols > kMaxVirtualEntities || rows > kMaxVirtualEntities / cols)
        throw std::runtime_error("too many parts");
      // Copies are numbered row by row: with 3 columns and 2 rows, copy 4 is row 1, column 1.
      decompose(*block, cols * rows, depth, [&](long long copy) {
        return placement.after(insert_placement(e, *block, static_cast<int>(copy / cols),
                                                static_cast<int>(copy % cols)));
      });
      return true;
    }
    // A hatch is let through because its boundary comes from its own pairs, not from a dxflib
    // callback.
    if (!e.filled && e.kind != Kind::hatch) return false;
    switch (e.kind) {
      case Kind::line:
        entity["type"] = "line";
        add_points(entity, {{e.g[0], e.g[1]}, {e.g[2], e.g[3]}}, placement);
        break;
      case Kind::lwpolyline:
      case Kind::polyline: {
        // A copy, because the model is constant and the same entity may be drawn again through
        // another reference.
        std::vector<Vec> points = e.points;
        if (e.closed && !points.empty() && !(points.front() == points.back()))
          points.push_back(points.front());
        if (points.size() < 2) return false;
        entity["type"] = "polyline";
        add_points(entity, points, placement);
        break;
      }
      case Kind::circle:
        if (placement.is_similarity()) {
          const Vec c = placement.apply({e.g[0], e.g[1]});
          entity["type"] = "circle";
          entity["cx"] = finite(c.x);
          entity["cy"] = finite(c.y);
          // Both axes have the same length here, so either scale fits the radius.
          entity["r"] = finite(e.g[2] * placement.max_scale());
        } else {
          // A circle in a block scaled unevenly is an ellipse.
          add_polyline(entity,
                       flatten_dxf_ellipse({e.g[0], e.g[1]}, {e.g[2], 0}, 1.0, 0, 2 * std::numbers::pi,
                                           sagitta, point_budget()),
                       placement, "dxf_ellipse_polyline");
        }
        break;
      case Kind::arc:
      case Kind::ellipse:
      case Kind::spline: {
        std::vector<Vec> points;
        const char* source = "dxf_arc_polyline";
        if (e.kind == Kind::arc) {
          // dxflib gives the angles of arcs in degrees but those of ellipses in radians.
          points = flatten_dxf_arc({e.g[0], e.g[1]}, e.g[2], e.g[3], e.g[4], sagitta, point_budget());
        } else if (e.kind == Kind::ellipse) {
          points = flatten_dxf_ellipse({e.g[0], e.g[1]}, {e.g[2], e.g[3]}, e.g[4], e.g[5], e.g[6],
                                       sagitta, point_budget(), e.extrusion[2] < 0);
          source = "dxf_ellipse_polyline";
        } else {
          points = flatten_dxf_spline(e.points, e.weights, e.knots, e.degree, e.fit_points, sagitta,
                                      point_budget());
          source = "dxf_spline_polyline";
        }
        if (points.size() < 2) return false;
        add_polyline(entity, points, placement, source);
        break;
      }
      case Kind::text:
      case Kind::mtext: {
        const Vec at = placement.apply({e.g[0], e.g[1]});
        // Height runs along the local y axis, so it grows with that axis: 2.5 in a block scaled by
        // 4 gives 10. A missing or zero height gives 5, as does a scale of zero through the check
        // below.
        double size = e.has_height && e.g[2] != 0 ? e.g[2] * std::hypot(placement.c, placement.d) : 5.0;
        if (size == 0) size = 5.0;
        entity["type"] = "text";
        entity["x"] = finite(at.x);
        entity["y"] = finite(at.y);
        entity["text"] = e.kind == Kind::mtext ? mtext_plain_text(e.text) : e.text;
        entity["font"] = "Arial";
        entity["size"] = finite(size);
        break;
      }
      case Kind::point: {
        // The point is placed first and the cross built round the result, so its arms stay 1.8
        // long whatever the block's scale. That is why add_points() gets an identity placement.
        const Vec p = placement.apply({e.g[0], e.g[1]});
        entity["type"] = "polyline";
        add_points(entity,
                   {{p.x - 1.8, p.y}, {p.x + 1.8, p.y}, {p.x, p.y}, {p.x, p.y - 1.8}, {p.x, p.y + 1.8}},
                   Affine{});
        entity["sourceType"] = "dxf_point_cross";
        break;
      }
      case Kind::hatch: {
        const std::vector<Vec> boundary = hatch_boundary(e);
        if (boundary.size() < 3) return false;
        entity["type"] = "hatch";
        add_points(entity, boundary, placement);
        // Angle and spacing are the same for all hatches; the pattern named in the file isn't
        // used.
        entity["hatchAngle"] = 45;
        entity["hatchSpacing"] = 5;
        entity["sourceType"] = "dxf_hatch_boundary";
        break;
      }
      case Kind::solid:
      case Kind::leader: {
        std::vector<Vec> points = e.points;
        // Solids, traces and faces are marked closed by corners(); leaders are not and stay open.
        if (e.closed && !points.empty() && !(points.front() == points.back()))
          points.push_back(points.front());
        if (points.size() < 2) return false;
        // The name follows the entity type, so a 3DFACE gives "dxf_3dface_polyline".
        const std::string source = "dxf_" + ascii_lower(e.type) + "_polyline";
        add_polyline(entity, points, placement, nullptr);
        entity["sourceType"] = source;
        break;
      }
      default:
        return false;
    }
    // Added last, so an entity that fails on the way leaves nothing half-built in the document.
    entities().push_back(std::move(entity));
    return true;
  }
};

}  // namespace


// Stores a copy of the upload under its safe stem and then reads from the bytes in memory. If the
// write throws, nothing is imported.
ImportResult import_dxf_document_library(const std::string& bytes, const std::string& name,
                                         const std::filesystem::path& uploads_dir) {
  const std::filesystem::path copy = uploads_dir / (safe_stem(name) + "_import.dxf");
  common::write_file_atomic(copy, bytes);
  return read_dxf_library(bytes, name);
}

// Decodes the bytes, builds the whole model, then converts the chosen layouts. Blocks have to be
// complete before any conversion, since a reference is resolved by looking up its name.
ImportResult read_dxf_library(const std::string& bytes, const std::string& name) {
  long long malformed = 0;
  const DxfModel model = read_model(decode_dxf_bytes(bytes), malformed);

  Json document = make_import_doc(name);
  document["layers"] = Json::array();
  // The values follow the order of Reader's members, so a new member has to be placed here as
  // well.
  Reader reader{model, document, {}, 0, 0, 0, 0, {}};

  // The model space first; paper-space layouts only when it yields nothing.
  std::vector<std::vector<std::size_t>> layouts(2);
  // layouts[0] is the model space and layouts[1] the entities marked with code 67; blocks whose
  // names start with *PAPER_SPACE, in any case and with any suffix, follow.
  for (std::size_t index : model.entities_section)
    layouts[model.entities[index].paper ? 1 : 0].push_back(index);
  for (const Block& block : model.blocks)
    if (ascii_upper(block.name).rfind("*PAPER_SPACE", 0) == 0) layouts.push_back(block.entities);
  for (std::size_t layout = 0; layout < layouts.size(); ++layout) {
    for (std::size_t index : layouts[layout]) reader.process(model.entities[index], 0, Affine{});
    // Tests what was produced, not what was present: a model space whose entities were all skipped
    // still leads on to the paper layouts, which are then all converted.
    if (layout == 0 && !document["entities"].empty()) break;
  }
  if (document["layers"].empty()) document["layers"] = default_import_layers();

  std::string type_text;
  int listed = 0;
  // Lists the first twelve types in the map's name order, not the most frequent ones.
  for (const auto& [type, count] : reader.types) {
    if (listed++ == 12) break;
    if (!type_text.empty()) type_text += ", ";
    type_text += type + ":" + std::to_string(count);
  }
  std::string summary = "DXF imported: " + std::to_string(document["entities"].size()) +
                        " entities, curves as polylines: " + std::to_string(reader.curves) +
                        ", virtual entities: " + std::to_string(reader.virtual_count) +
                        ", skipped: " + std::to_string(reader.skipped) + ", types: " + type_text;
  if (malformed > 0) summary += ", malformed pairs skipped: " + std::to_string(malformed);
  return {std::move(document), std::move(summary)};
}

}  // namespace quorlin::backend
