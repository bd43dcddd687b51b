// What a DXF file holds, read through dxflib.  dxflib parses the entity geometry; a light pass
// of our own over the same group-code pairs tracks sections, blocks, the layer table and which
// attributes each entity really carries, and keeps a hatch's pairs for its boundary.
#include "backend/dxf/dxf_library_model.h"

#include "backend/dxf/dxf_import_limits.h"
#include "backend/dxf/dxf_pairs.h"
#include "backend/dxf/dxf_text.h"
#include "common/ascii_case.h"

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <sstream>

namespace quorlin::backend::detail {

namespace {

using common::ascii_upper;

// dxflib reads lines into fixed buffers of 1024 bytes; longer values are cut to fit.
constexpr std::size_t kMaxValueBytes = 1000;

// ----------------------------------------------------------------------------------------
// The pairs as dxflib gets them: counts of variable-length lists recomputed from the data
// that follows (dxflib allocates by the declared count), values cut to its line buffer, and
// header-variable markers outside the header turned into comments.

void append_pair(std::string& out, std::string_view code, std::string_view value) {
  // The cut to 1000 bytes comes before the NUL bytes are dropped, so a value with NULs comes out
  // shorter still. An embedded NUL would end the line early in a C string buffer.
  out.append(code.substr(0, 20));
  out += '\n';
  value = value.substr(0, kMaxValueBytes);
  for (char c : value)
    if (c != '\0') out += c;
  out += '\n';
}

// Collects the pairs that follow a "0" marker in record and writes them out when the next marker
// arrives, because the list counts must stand ahead of lists whose length is known only at the
// end. A LWPOLYLINE that declares 90 = 1000000 but has three "10" pairs comes out with 90 = 3.
// malformed is added to, not reset.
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
  const auto flush = [&]() {
    std::vector<std::pair<std::string_view, std::string>> counts;
    if (type == "LWPOLYLINE") counts = {{"90", count("10")}};
    if (type == "SPLINE") counts = {{"72", count("40")}, {"73", count("10")}, {"74", count("11")}};
    if (type == "LEADER") counts = {{"76", count("10")}};
    // Header variables follow the SECTION marker without a "0" pair between them, so they sit in
    // this same record. The section name must therefore be known before the loop below decides
    // what to do with the "9" pairs.
    if (type == "SECTION")
      for (const Pair& p : record)
        if (p.code == "2") {
          section = std::string(p.value);
          break;
        }
    // The recomputed counts go first and the file's own are skipped below, so dxflib meets one
    // count per list, ahead of the list's data, even when the file declares none or several.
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
    if (!dxf_integer(pair.code)) {
      ++malformed;
      continue;
    }
    if (pair.code == "0") {
      // Flushing must come before type changes: the collected pairs belong to the marker before
      // this one, and its type selects which counts are recomputed.
      flush();
      type = std::string(pair.value);
      append_pair(out, pair.code, pair.value);
      if (type == "ENDSEC") section.clear();
      continue;
    }
    record.push_back(pair);
  }
  // The last record has no marker after it to trigger its flush.
  flush();
  // A final marker makes dxflib hand over the last entity even when the file lacks "EOF".
  append_pair(out, "0", "EOF");
  return out;
}

// ----------------------------------------------------------------------------------------
// The model, built from dxflib's callbacks.

DxfKind kind_of(const std::string& upper) {
  // Keys are upper case, so the caller passes an upper-cased type. TRACE and 3DFACE share the kind
  // of SOLID; corners tells faces apart by the type text kept in the record.
  static const std::map<std::string, DxfKind, std::less<>> kinds = {
      {"LINE", DxfKind::line},         {"POINT", DxfKind::point},
      {"CIRCLE", DxfKind::circle},     {"ARC", DxfKind::arc},
      {"ELLIPSE", DxfKind::ellipse},   {"LWPOLYLINE", DxfKind::lwpolyline},
      {"POLYLINE", DxfKind::polyline}, {"SPLINE", DxfKind::spline},
      {"TEXT", DxfKind::text},         {"MTEXT", DxfKind::mtext},
      {"INSERT", DxfKind::insert},     {"DIMENSION", DxfKind::dimension},
      {"HATCH", DxfKind::hatch},       {"SOLID", DxfKind::solid},
      {"TRACE", DxfKind::solid},       {"3DFACE", DxfKind::solid},
      {"LEADER", DxfKind::leader}};
  const auto it = kinds.find(upper);
  return it == kinds.end() ? DxfKind::other : it->second;
}

// Markers that get no entity record of their own. VERTEX and SEQEND belong to the POLYLINE before
// them and ATTRIB to its INSERT; as they open no record, their layer or colour pairs can't
// overwrite those of the owner.
bool is_structural(const std::string& upper) {
  return upper == "SECTION" || upper == "ENDSEC" || upper == "BLOCK" || upper == "ENDBLK" ||
         upper == "VERTEX" || upper == "SEQEND" || upper == "ATTRIB" || upper == "EOF" ||
         upper == "ATTDEF" || upper.empty();
}

// Stands for "no record" in the index members of ModelBuilder.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Receives dxflib's callbacks and follows the pairs itself in lockstep: on_pair sees each pair
// just before dxflib does, so callbacks that complete an entity go to the record before.
class ModelBuilder : public DL_CreationAdapter {
 public:
  explicit ModelBuilder(DxfModel& model) : model_(model) {}

  // Must see each pair before dxflib does. A "0" marker closes the record before it and may open a
  // new one; any other pair goes to the open record, if there is one.
  void on_pair(const Pair& pair) {
    if (pair.code == "0") {
      // Has to run while record_ still says which kind of record is ending; record_ is reset a few
      // lines below.
      commit_layer();
      // dxflib delivers an entity when it reads the next marker. With LINE as entity 0 and CIRCLE
      // as entity 1, the CIRCLE marker sets target_ to 0 and then current_ to 1, so the addLine
      // that follows fills entity 0 while the coming pairs go to entity 1.
      target_ = current_;
      current_ = kNone;
      record_ = Record::none;
      const std::string upper = ascii_upper(pair.value);
      if (expect_section_name_) expect_section_name_ = false;
      if (upper == "SECTION") {
        expect_section_name_ = true;
      } else if (upper == "ENDSEC") {
        // Leaving the section also leaves a block that lacks its ENDBLK, so later entities don't
        // land in it.
        section_.clear();
        block_ = kNone;
      } else if (section_ == "TABLES" && upper == "LAYER") {
        record_ = Record::layer;
        pending_layer_ = {};
        pending_layer_name_.reset();
      } else if (section_ == "BLOCKS" && upper == "BLOCK") {
        record_ = Record::block;
        // Blocks and entities are referred to by index, which stays good while their containers
        // grow; a kept pointer might not.
        block_ = model_.blocks.size();
        model_.blocks.emplace_back();
      } else if (section_ == "BLOCKS" && upper == "ENDBLK") {
        block_ = kNone;
      } else if ((section_ == "ENTITIES" || (section_ == "BLOCKS" && block_ != kNone)) &&
                 !is_structural(upper)) {
        record_ = Record::entity;
        // With a bound of 500000 drawn entities this throws at the marker of record number
        // 1000001, before the record is added.
        current_ = model_.entities.size();
        // DxfBlock definitions may hold entities never drawn; twice the output bound leaves room.
        if (static_cast<long long>(current_) >= 2 * kMaxDxfImportEntities)
          throw too_many_dxf_entities();
        DxfRawEntity& entity = model_.entities.emplace_back();
        entity.type = std::string(pair.value);
        entity.kind = kind_of(upper);
        // The entity is listed in its block or in the drawing itself, never in both; the record
        // itself lives in model_.entities either way.
        if (block_ != kNone)
          model_.blocks[block_].entities.push_back(current_);
        else
          model_.entities_section.push_back(current_);
      }
      return;
    }
    if (expect_section_name_) {
      section_ = ascii_upper(pair.value);
      expect_section_name_ = false;
    }
    switch (record_) {
      case Record::entity:
        on_entity_pair(model_.entities[current_], pair);
        break;
      case Record::layer:
        on_layer_pair(pair);
        break;
      case Record::block:
        on_block_pair(pair);
        break;
      case Record::none:
        break;
    }
  }

  // Call once after the last pair. Block names arrive after their BLOCK marker, so the index is
  // built here; its keys are upper case, and lookups must upper-case the name too.
  void finish() {
    commit_layer();
    for (std::size_t i = 0; i < model_.blocks.size(); ++i)
      model_.block_index.emplace(ascii_upper(model_.blocks[i].name), i);
  }

  // The order of the values in each fill call is the layout of the entity's g array, so a change
  // here has to be matched wherever g is read.
  void addLine(const DL_LineData& d) override { fill({d.x1, d.y1, d.x2, d.y2}); }
  void addPoint(const DL_PointData& d) override { fill({d.x, d.y}); }
  void addCircle(const DL_CircleData& d) override { fill({d.cx, d.cy, d.radius}); }
  void addArc(const DL_ArcData& d) override { fill({d.cx, d.cy, d.radius, d.angle1, d.angle2}); }
  void addEllipse(const DL_EllipseData& d) override {
    fill({d.cx, d.cy, d.mx, d.my, d.ratio, d.angle1, d.angle2});
  }
  // Serves LWPOLYLINE and POLYLINE alike. Bit 1 of the flags means closed: 129 is closed, 128 is
  // open. The vertices come in later callbacks, when target_ may have moved on to "none" at a
  // VERTEX marker, so open_ remembers the owner.
  void addPolyline(const DL_PolylineData& d) override {
    if (DxfRawEntity* e = target()) {
      e->filled = true;
      e->closed = (d.flags & 1) != 0;
      open_ = target_;
    }
  }
  // points and bulges grow together, so the bulge at an index belongs to the point at the same
  // index.
  void addVertex(const DL_VertexData& d) override {
    if (open_ == kNone) return;
    model_.entities[open_].points.push_back({d.x, d.y});
    model_.entities[open_].bulges.push_back(d.bulge);
  }
  void addSpline(const DL_SplineData& d) override {
    if (DxfRawEntity* e = target()) {
      e->filled = true;
      // Only kept within int here: flatten_dxf_spline limits the degree to what it evaluates.
      e->degree = static_cast<int>(std::min<unsigned>(d.degree, std::numeric_limits<int>::max()));
      e->closed = (d.flags & 1) != 0;
      open_ = target_;
    }
  }
  // Weights are kept parallel to the control points, one for each.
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
    if (DxfRawEntity* e = target()) {
      e->filled = true;
      open_ = target_;
    }
  }
  void addLeaderVertex(const DL_LeaderVertexData& d) override {
    if (open_ != kNone) model_.entities[open_].points.push_back({d.x, d.y});
  }
  void endEntity() override { open_ = kNone; }

  // Uses nine slots of g, the longest list passed to fill.
  void addInsert(const DL_InsertData& d) override {
    if (DxfRawEntity* e = target()) {
      fill({d.ipx, d.ipy, d.sx, d.sy, d.angle, static_cast<double>(d.cols),
            static_cast<double>(d.rows), d.colSp, d.rowSp});
      e->block = d.name;
    }
  }
  void addText(const DL_TextData& d) override {
    if (DxfRawEntity* e = target()) {
      fill({d.ipx, d.ipy, d.height});
      e->text = decode_unicode_escapes(d.text);
    }
  }
  // Chunks arrive while the MTEXT's own pairs are still being read, when target_ still names the
  // entity before it. They are therefore gathered here until addMText completes the entity.
  void addMTextChunk(const std::string& text) override { chunks_ += text; }
  void addMText(const DL_MTextData& d) override {
    if (DxfRawEntity* e = target()) {
      fill({d.ipx, d.ipy, d.height});
      // Chunks are joined before decoding, so an escape split between two chunks is still
      // recognised.
      e->text = decode_unicode_escapes(chunks_ + d.text);
    }
    // Cleared even without a target, or the text would turn up in the next MTEXT.
    chunks_.clear();
  }
  void addSolid(const DL_SolidData& d) override { corners(d); }
  void addTrace(const DL_TraceData& d) override { corners(d); }
  void add3dFace(const DL_3dFaceData& d) override { corners(d); }

 private:
  enum class Record { none, entity, layer, block };

  DxfRawEntity* target() { return target_ == kNone ? nullptr : &model_.entities[target_]; }

  // values must not be longer than g, as nothing checks the index. filled records that dxflib
  // delivered the entity's geometry; without a target the values are dropped.
  void fill(std::initializer_list<double> values) {
    DxfRawEntity* e = target();
    if (e == nullptr) return;
    std::size_t i = 0;
    for (double v : values) e->g[i++] = v;
    e->filled = true;
  }

  void corners(const DL_TraceData& d) {
    DxfRawEntity* e = target();
    if (e == nullptr) return;
    e->filled = true;
    // Solids and traces list their corners in zigzag order; faces go round.
    const bool zigzag = ascii_upper(e->type) != "3DFACE";
    // Turns the corners into an outline that goes round. Zigzag corners (0,0), (1,0), (0,1), (1,1)
    // are taken as 0, 1, 3, 2, giving (0,0), (1,0), (1,1), (0,1); in the listed order the outline
    // would cross itself.
    const int order[4] = {0, 1, zigzag ? 3 : 2, zigzag ? 2 : 3};
    for (int k : order) e->points.push_back({d.x[k], d.y[k]});
    e->closed = true;
  }

  // Takes attributes from the raw pairs, so that one the file leaves out stays at its default in
  // the record. When a code repeats, the later pair wins, except in the hatch list, which keeps
  // them all.
  static void on_entity_pair(DxfRawEntity& e, const Pair& pair) {
    const std::string_view code = pair.code;
    if (code == "8") {
      e.layer = decode_unicode_escapes(pair.value);
    } else if (code == "62") {
      e.color = dxf_integer(pair.value);
    } else if (code == "6") {
      e.linetype = std::string(pair.value);
    } else if (code == "67") {
      e.paper = dxf_integer(pair.value).value_or(0) != 0;
    } else if (code == "2") {
      // DIMENSION has no callback in this class, so this pair is where its block name comes from.
      e.block = std::string(pair.value);
    } else if (code == "40") {
      e.has_height = true;
    } else if (code == "210" || code == "220" || code == "230") {
      // The middle digit selects the axis: "210" gives 0, "220" gives 1, "230" gives 2. Unreadable
      // numbers fall back to the default direction (0, 0, 1).
      e.extrusion[code[1] - '1'] = dxf_float(std::string(pair.value), code == "230" ? 1.0 : 0.0);
    }
    if (e.kind == DxfKind::text || e.kind == DxfKind::mtext) {
      // Set before the alignment is read, since the two types use the same codes differently: 71
      // is the attachment point in MTEXT but generation flags in TEXT.
      e.alignment.mtext = e.kind == DxfKind::mtext;
      read_dxf_text_alignment(e.alignment, code, pair.value);
    }
    if (e.kind == DxfKind::hatch) {
      // Kept in file order, because a hatch boundary's codes get their meaning from the pairs
      // before them.
      if (const auto number = dxf_integer(code))
        e.hatch_pairs.emplace_back(static_cast<int>(*number), std::string(pair.value));
    }
  }

  void on_layer_pair(const Pair& pair) {
    if (pair.code == "2") pending_layer_name_ = decode_unicode_escapes(pair.value);
    if (pair.code == "62") {
      // An unreadable colour leaves the default in place. The sign is kept: DXF marks a layer that
      // is off by a negative colour.
      if (const auto color = dxf_integer(pair.value)) pending_layer_.color = std::to_string(*color);
    }
    if (pair.code == "6" && !pair.value.empty()) pending_layer_.linetype = std::string(pair.value);
  }

  void on_block_pair(const Pair& pair) {
    DxfBlock& block = model_.blocks[block_];
    if (pair.code == "2") block.name = std::string(pair.value);
    if (pair.code == "10") block.base.x = dxf_float(std::string(pair.value), 0.0);
    if (pair.code == "20") block.base.y = dxf_float(std::string(pair.value), 0.0);
  }

  // A layer without a name is dropped, and a repeated name takes the later record. Resetting the
  // name makes a second call, as from finish, store nothing.
  void commit_layer() {
    if (record_ == Record::layer && pending_layer_name_ && !pending_layer_name_->empty())
      model_.layers[*pending_layer_name_] = pending_layer_;
    pending_layer_name_.reset();
  }

  DxfModel& model_;
  std::string section_;
  bool expect_section_name_ = false;
  Record record_ = Record::none;
  std::size_t current_ = kNone;
  std::size_t target_ = kNone;
  std::size_t open_ = kNone;
  std::size_t block_ = kNone;
  DxfLayerInfo pending_layer_;
  std::optional<std::string> pending_layer_name_;
  std::string chunks_;
};

}  // namespace

// Cleans the text, then walks the cleaned copy twice in step: the cursor feeds the builder and the
// stream feeds dxflib, both from the same string, so that they agree on where each pair begins.
// Throws DxfTooLargeError when the file holds too many entities.
DxfModel read_dxf_model(const std::string& text, long long& malformed) {
  const std::string clean = sanitized_pairs(text, malformed);
  DxfModel model;
  ModelBuilder builder(model);
  DL_Dxf dxf;
  // dxflib reads the pairs straight from the string, without a stream's copy of it.
  struct ReadBuffer : std::streambuf {
    explicit ReadBuffer(const std::string& text) {
      // The cast only satisfies setg, which wants non-const pointers; the buffer is used for
      // reading. The string must outlive the stream, as nothing is copied.
      char* begin = const_cast<char*>(text.data());
      setg(begin, begin, begin + text.size());
    }
  } buffer(clean);
  std::istream stream(&buffer);
  PairCursor cursor(clean);
  Pair pair;
  while (cursor.next(pair)) {
    // This order is what makes target_ right: the builder moves on to the new marker first, then
    // dxflib reads the same pair and reports the entity that ended there.
    builder.on_pair(pair);
    dxf.readDxfGroups(stream, &builder);
  }
  builder.finish();
  return model;
}

}  // namespace quorlin::backend::detail
