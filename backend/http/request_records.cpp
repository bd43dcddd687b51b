// Validation of JSON bodies against the request records.
#include "backend/http/request_records.h"

#include "backend/http/http_errors.h"
#include "backend/svg/svg_export.h"
#include "backend/text/text_entities.h"

namespace quorlin::backend {

namespace {

// Only an absent key gives the fallback; an explicit null is refused as not being a string, unlike
// output_range and current_path below.
std::string string_field(const Json& body, const char* key, const std::string& fallback) {
  auto it = body.find(key);
  if (it == body.end()) return fallback;
  if (!it->is_string()) throw RequestError(std::string(key) + ": Input should be a valid string");
  return it->get<std::string>();
}

// The one required field of both records. Returns a copy, so the record doesn't depend on the
// body's lifetime.
Json document_field(const Json& body) {
  auto it = body.find("document");
  if (it == body.end()) throw RequestError("document: Field required");
  if (!it->is_object()) throw RequestError("document: Input should be a valid dictionary");
  return *it;
}

}  // namespace

// Fields start from the record's own defaults and are replaced only when the body names them. The
// first misfit throws, so a caller never gets a half-checked record.
DocumentPayload parse_document_payload(const Json& body) {
  DocumentPayload p;
  p.filename = string_field(body, "filename", p.filename);
  p.document = document_field(body);
  auto range = body.find("output_range");
  // Null means the same as leaving the range out.
  if (range != body.end() && !range->is_null()) {
    if (!range->is_object()) throw RequestError("output_range: Input should be a valid dictionary");
    p.output_range = *range;
  }
  const std::string y_axis = string_field(body, "dxf_y_axis", "down");
  if (y_axis != "down" && y_axis != "up")
    throw RequestError("dxf_y_axis: Input should be 'down' or 'up'");
  p.dxf_y_up = y_axis == "up";
  auto curves = body.find("dxf_curves");
  if (curves != body.end() &&
      !(curves->is_string() && curves->get_ref<const std::string&>() == "native"))
    throw RequestError("dxf_curves: Input should be 'native'");
  // "native" is the only value that gets past the check above, so presence alone now decides the
  // flag; null was refused there too. dxf_layer_names works the same way.
  p.dxf_native_curves = curves != body.end();
  auto layer_names = body.find("dxf_layer_names");
  if (layer_names != body.end() &&
      !(layer_names->is_string() && layer_names->get_ref<const std::string&>() == "names"))
    throw RequestError("dxf_layer_names: Input should be 'names'");
  p.dxf_user_layer_names = layer_names != body.end();
  auto text_as = body.find("text_as");
  if (text_as != body.end()) {
    // Called only so that the parser sees the value before the record is returned; its result is
    // dropped. The record keeps the value as sent, and the export writers parse it again.
    parse_text_as(*text_as);
    p.text_as = *text_as;
  }
  auto svg_profile = body.find("svg_profile");
  if (svg_profile != body.end()) {
    parse_svg_profile(*svg_profile);
    p.svg_profile = *svg_profile;
  }
  return p;
}

DocumentSavePathPayload parse_document_save_path_payload(const Json& body) {
  DocumentSavePathPayload p;
  p.filename = string_field(body, "filename", p.filename);
  p.document = document_field(body);
  auto path = body.find("current_path");
  // An absent or null path leaves the record's default, while any other non-string is refused.
  if (path != body.end() && !path->is_null()) {
    if (!path->is_string()) throw RequestError("current_path: Input should be a valid string");
    p.current_path = path->get<std::string>();
  }
  return p;
}

}  // namespace quorlin::backend
