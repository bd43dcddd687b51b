// The laser job routes: a document's operation layers written as a GRBL program into the exports
// folder and sent back as a download, the job's estimate alone, and the material library.
#include "backend/document/safe_stem.h"
#include "backend/http/http_errors.h"
#include "backend/http/routes.h"
#include "backend/laser/gcode_document.h"
#include "backend/laser/material_library.h"
#include "backend/laser/test_grid.h"
#include "common/file_io.h"
#include "common/json_text.h"

#include <cmath>
#include <optional>

namespace quorlin::backend {

namespace {

// The file beside the state files that holds the user's machine, when there is one.
constexpr const char* kMachineFile = "machine.json";

// Both the export and the estimate route fill this record through parse_gcode_request and hand it
// to export_request, so an estimate is worked out from the same inputs as the program itself.
struct GcodeRequest {
  std::string filename;
  Json document;
  Json operations;  // null: the layers' own settings
  laser_prep::MachineProfile machine;
};

// {"filename", "document", "machine", "operations"}; without "machine", the data folder's
// machine file or the defaults.
GcodeRequest parse_gcode_request(const ServiceContext& ctx, const Json& body) {
  GcodeRequest out;
  out.document = body.contains("document") ? body["document"] : Json();
  // An absent document was set to null above, so it is refused here just like one of the wrong
  // type.
  if (!out.document.is_object()) throw RequestError("document must be a JSON object");
  const Json& filename = body.contains("filename") ? body["filename"] : Json();
  // A filename of another type counts as empty instead of being refused; export_request then puts
  // "drawing" in its place.
  out.filename = filename.is_string() ? filename.get<std::string>() : "";
  out.operations = body.contains("operations") ? body["operations"] : Json();
  try {
    Json machine = body.contains("machine") ? body["machine"] : Json();
    fs::path stored = ctx.paths.data_settings_dir / kMachineFile;
    // An explicit null machine counts as absent. The file is looked up on each request, so a
    // machine saved through POST /api/machine applies to the next job without a restart.
    if (machine.is_null() && fs::is_regular_file(stored))
      machine = common::parse_json_text(common::read_file_bytes(stored));
    out.machine = parse_machine_profile(machine);
  } catch (const std::exception& e) {
    // Catches every standard exception, not just GcodeError, because reading or parsing the stored
    // file can fail too; such a failure is also answered with 422.
    throw RequestError(e.what());
  }
  return out;
}

// Turns a GcodeError into a 422 with its message; other exceptions pass through to the router's
// own mapping.
GcodeExport export_request(const GcodeRequest& request) {
  try {
    return export_gcode(request.document, request.operations, request.machine,
                        request.filename.empty() ? "drawing" : request.filename);
  } catch (const GcodeError& e) {
    throw RequestError(e.what());
  }
}

// A range member {"first", "last", "count"} of the test grid request.
ValueRange value_range(const Json& body, const char* name) {
  // An absent range becomes null and fails the object check, so both "speeds" and "powers" are
  // required.
  const Json& range = body.contains(name) ? body[name] : Json();
  if (!range.is_object()) throw RequestError(std::string(name) + " must be an object");
  // The message carries the full member path, for example "speeds.first must be a number".
  auto number = [&](const char* key) {
    const Json& v = range.contains(key) ? range[key] : Json();
    if (!v.is_number()) throw RequestError(std::string(name) + "." + key + " must be a number");
    return v.get<double>();
  };
  ValueRange out;
  out.first = number("first");
  out.last = number("last");
  const double count = number("count");
  // The count is checked while still a double: 5.0 passes, 2.5 differs from its floor and is
  // refused. The bounds must be checked before the cast below, since converting a double that
  // doesn't fit an int is undefined.
  if (count != std::floor(count) || count < 1 || count > kTestGridMaxCount)
    throw RequestError(std::string(name) + " count must be within 1-" +
                       std::to_string(kTestGridMaxCount));
  out.count = static_cast<int>(count);
  return out;
}

// {"speeds", "powers", "square_mm", "gap_mm", "mode"}: the grid's request.
TestGridRequest test_grid_request(const Json& body) {
  TestGridRequest request;
  request.speeds_mm_min = value_range(body, "speeds");
  request.powers_pct = value_range(body, "powers");
  // Each key is paired with a pointer to its field, so an absent key leaves the field's default
  // alone. A key that is present must hold a number; null is refused.
  for (auto [key, target] :
       {std::pair{"square_mm", &request.square_mm}, std::pair{"gap_mm", &request.gap_mm}}) {
    if (!body.contains(key)) continue;
    if (!body[key].is_number()) throw RequestError(std::string(key) + " must be a number");
    *target = body[key].get<double>();
  }
  if (body.contains("mode")) {
    const Json& mode = body["mode"];
    // A mode that isn't a string becomes nullopt and so gets the same refusal as an unknown name.
    auto parsed =
        mode.is_string() ? laser_prep::parse_operation_mode(mode.get<std::string>()) : std::nullopt;
    if (!parsed) throw RequestError("mode must be \"line\" or \"fill\"");
    request.mode = *parsed;
  }
  return request;
}

}  // namespace

void register_gcode_routes(Router& router, const ServiceContext& ctx) {
  router.post("/api/export/gcode", [ctx](const httplib::Request& req, httplib::Response& res) {
    GcodeRequest request = parse_gcode_request(ctx, parse_json_object_body(req));
    // Runs before any folder or file is touched, so a refused request leaves an earlier program of
    // that name in place.
    GcodeExport result = export_request(request);
    fs::path path = ctx.paths.exports_dir / (safe_stem(request.filename) + ".gcode");
    fs::create_directories(path.parent_path());
    common::write_file_atomic(path, result.text);
    // The reply is sent from memory, not read back from the folder, so a request gets its own
    // program even if another one with the same stem has just replaced the file.
    send_file_download(res, result.text, path.filename().string(), "text/x-gcode");
  });
  router.post("/api/job-estimate", [ctx](const httplib::Request& req, httplib::Response& res) {
    GcodeRequest request = parse_gcode_request(ctx, parse_json_object_body(req));
    Json reply = Json::object();
    reply["ok"] = true;
    // Builds the whole export but uses only its estimate and toolpath; the program text is dropped
    // and nothing is written to disk.
    GcodeExport result = export_request(request);
    reply["estimate"] = std::move(result.estimate);
    reply["toolpath"] = std::move(result.toolpath);
    send_json(res, reply);
  });
  // The user's machine: what G-code is written for when a request names none.
  router.get("/api/machine", [ctx](const httplib::Request&, httplib::Response& res) {
    fs::path stored = ctx.paths.data_settings_dir / kMachineFile;
    Json machine;
    try {
      if (fs::is_regular_file(stored))
        machine = common::parse_json_text(common::read_file_bytes(stored));
      // With no stored file the machine is still null here, the same input parse_gcode_request
      // passes on, so the reply shows the profile a job without a "machine" would use.
      send_json(res, parse_machine_profile(machine).to_dict());
    } catch (const std::exception& e) {
      // The fault lies in the stored file and not in the request, hence 500 instead of 422. Only
      // the file's name is given, without its folder.
      throw HttpError(500, std::string(e.what()) + " in " + stored.filename().string());
    }
  });
  router.post("/api/machine", [ctx](const httplib::Request& req, httplib::Response& res) {
    laser_prep::MachineProfile machine;
    try {
      // Parsing comes before writing, so a refused profile leaves the stored one untouched. A
      // RequestError from the body itself isn't a GcodeError and keeps its own message.
      machine = parse_machine_profile(parse_json_object_body(req));
    } catch (const GcodeError& e) {
      throw RequestError(e.what());
    }
    fs::path stored = ctx.paths.data_settings_dir / kMachineFile;
    fs::create_directories(stored.parent_path());
    // Stores the parsed profile, not the raw body, so the file holds what to_dict writes; the
    // reply shows the same.
    common::write_file_atomic(stored, common::dump_json_file_text(machine.to_dict()));
    send_json(res, machine.to_dict());
  });
  router.post("/api/test-grid", [](const httplib::Request& req, httplib::Response& res) {
    const TestGridRequest request = test_grid_request(parse_json_object_body(req));
    Json reply = Json::object();
    reply["ok"] = true;
    try {
      reply["document"] = test_grid_document(request);
    } catch (const TestGridError& e) {
      throw RequestError(e.what());
    }
    send_json(res, reply);
  });
  router.get("/api/materials", [ctx](const httplib::Request&, httplib::Response& res) {
    try {
      // The request carries no input, so a library that fails to load is answered with 500.
      send_json(res, material_library_json(load_material_library(
                         ctx.paths.settings_dir / kMaterialLibraryFile,
                         ctx.paths.data_settings_dir / kMaterialLibraryFile)));
    } catch (const MaterialLibraryError& e) {
      throw HttpError(500, e.what());
    }
  });
}

}  // namespace quorlin::backend
