// The import route: a picked .tresk, SVG or DXF file comes back as a drawing document.
#include "backend/document/document.h"
#include "backend/document/safe_stem.h"
#include "backend/dxf/dxf_import.h"
#include "backend/dxf/dxf_units.h"
#include "backend/http/http_errors.h"
#include "backend/http/routes.h"
#include "backend/svg/svg_import.h"
#include "common/ascii_case.h"
#include "common/utf8.h"

#include <optional>
#include <string>

namespace quorlin::backend {

namespace {

// The last component by the host's path separators.
std::string last_path_component(const std::string& name) {
#ifdef _WIN32
  const std::size_t slash = name.find_last_of("/\\");
#else
  const std::size_t slash = name.find_last_of('/');
#endif
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

Json read_tresk(const std::string& bytes) {
  std::string_view text = bytes;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Json document = common::parse_json_text(std::string(text));
  if (!document.is_object()) throw std::runtime_error("the document is not a JSON object");
  normalize_imported_doc(document);
  return document;
}

Json import_reply(const std::string& filename, Json document, const std::string& message,
                  const std::optional<std::string>& dxf_unit = std::nullopt) {
  Json reply = Json::object();
  reply["ok"] = true;
  reply["filename"] = filename;
  reply["document"] = nullptr;
  reply["message"] = message;
  if (dxf_unit) reply["dxf_unit"] = *dxf_unit;
  // Moved in last: growing the member list copies its members, and the document is large.
  reply["document"] = std::move(document);
  return reply;
}

// The optional form fields of a DXF import: "dxf_curves" absent for chords, "arcs" to keep
// bulges and ARCs; "dxf_text" absent for texts at their insertion points, "aligned" for their
// justification and attachment; "dxf_points" "cross" (the default), "skip" or "marker".
DxfImportOptions dxf_option_fields(const UploadForm& form) {
  DxfImportOptions options;
  if (const auto it = form.find("dxf_curves"); it != form.end()) {
    if (it->second.content != "arcs") throw RequestError("dxf_curves: Input should be 'arcs'");
    options.keep_arcs = true;
  }
  if (const auto it = form.find("dxf_text"); it != form.end()) {
    if (it->second.content != "aligned") throw RequestError("dxf_text: Input should be 'aligned'");
    options.aligned_text = true;
  }
  if (const auto it = form.find("dxf_points"); it != form.end()) {
    const std::string& points = it->second.content;
    if (points == "skip")
      options.points = DxfPoints::skip;
    else if (points == "marker")
      options.points = DxfPoints::marker;
    else if (points != "cross")
      throw RequestError("dxf_points: Input should be 'cross', 'skip' or 'marker'");
  }
  return options;
}

// The optional form field "svg_geometry": absent for user units, "exact" for real geometry.
SvgGeometry svg_geometry_field(const UploadForm& form) {
  const auto it = form.find("svg_geometry");
  if (it == form.end()) return SvgGeometry::user_units;
  if (it->second.content == "exact") return SvgGeometry::exact;
  throw RequestError("svg_geometry: Input should be 'exact'");
}

// The optional form field "svg_curves": absent for chords, "arcs" to keep circular arcs and fit
// arcs to the other curves (in the exact geometry).
SvgCurves svg_curves_field(const UploadForm& form) {
  const auto it = form.find("svg_curves");
  if (it == form.end()) return SvgCurves::chords;
  if (it->second.content == "arcs") return SvgCurves::arcs;
  throw RequestError("svg_curves: Input should be 'arcs'");
}

Json import_uploaded_file(const std::string& bytes, const std::string& uploaded_name,
                          const std::filesystem::path& uploads_dir,
                          const std::optional<std::string>& dxf_units, SvgGeometry svg_geometry,
                          SvgCurves svg_curves, DxfImportOptions dxf_options) {
  const std::string name = uploaded_name.empty() ? "import.tresk" : uploaded_name;
  const std::string component = last_path_component(name);
  const std::string suffix = common::ascii_lower(file_suffix(component));
  if (suffix != ".tresk" && suffix != ".svg" && suffix != ".dxf")
    throw HttpError(400, "Unsupported file type");
  try {
    if (suffix == ".tresk") return import_reply(name, read_tresk(bytes), "Imported " + name);
    // A "dxf_units" choice scales the DXF drawing into millimetres; the reply names the unit.
    std::optional<DxfUnit> unit;
    if (suffix == ".dxf" && dxf_units) {
      try {
        unit = resolve_dxf_unit(bytes, *dxf_units);
      } catch (const DxfUnitChoiceError& error) {
        throw RequestError(error.what());
      }
    }
    // Arcs are drawn and fitted within 0.01 mm of the drawing as it will be scaled.
    if (unit && unit->mm_per_unit > 0) dxf_options.tolerance = 0.01 / unit->mm_per_unit;
    ImportResult result = suffix == ".svg"
                              ? import_svg_document(bytes, name, svg_geometry, svg_curves)
                              : import_dxf_document(bytes, name, uploads_dir, dxf_options);
    if (unit) scale_dxf_document(result.document, unit->mm_per_unit);
    const std::string stem = component.substr(0, component.size() - suffix.size());
    return import_reply(stem + ".tresk", std::move(result.document), result.summary,
                        unit ? std::optional(unit->name) : std::nullopt);
  } catch (const HttpError&) {
    throw;
  } catch (const std::exception& error) {
    // Parser messages may quote the offending bytes; the reply must stay valid UTF-8.
    throw HttpError(
        400, "Import failed: " + common::decode_utf8_lossy(error.what(), "\xEF\xBF\xBD", false));
  }
}

}  // namespace

void register_import_routes(Router& router, const ServiceContext& ctx) {
  router.post_upload("/api/import-file", [ctx](const httplib::Request&, const UploadForm& form,
                                               httplib::Response& res) {
    const httplib::MultipartFormData& file = require_upload(form, "file");
    const auto units = form.find("dxf_units");
    send_json(res, import_uploaded_file(
                       file.content, file.filename, ctx.paths.uploads_dir,
                       units == form.end() ? std::nullopt : std::optional(units->second.content),
                       svg_geometry_field(form), svg_curves_field(form), dxf_option_fields(form)));
  });
}

}  // namespace quorlin::backend
