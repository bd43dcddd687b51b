// The nest route: a document and options in, the nested document and the report out; a run id
// lets the image-trace cancel route stop it with the best layout so far refused.
#include "backend/http/http_errors.h"
#include "backend/http/routes.h"
#include "backend/laser/nest_document.h"
#include "backend/trace/trace_runs.h"

namespace quorlin::backend {

namespace {

// {"ok": true, "document", "report"} for a {"document", "options", "run_id"} body; refused
// options are a 422 with their message, a cancelled run a 409.
Json nest_reply(TraceRuns& runs, const Json& body) {
  const Json& document = body.contains("document") ? body["document"] : Json();
  if (!document.is_object()) throw RequestError("document must be a JSON object");
  const Json& run_id = body.contains("run_id") ? body["run_id"] : Json("");
  if (!run_id.is_string()) throw RequestError("run_id: Input should be a valid string");
  try {
    laser_prep::NestOptions options =
        parse_nest_options(body.contains("options") ? body["options"] : Json());
    TraceRunScope run(runs, run_id.get<std::string>());
    DocumentNestResult result = nest_document(document, options, &run.flag());
    if (result.report["cancelled"].get<bool>()) throw HttpError(409, "Nest cancelled");
    Json reply = Json::object();
    reply["ok"] = true;
    reply["document"] = std::move(result.document);
    reply["report"] = std::move(result.report);
    return reply;
  } catch (const NestError& e) {
    throw RequestError(e.what());
  }
}

}  // namespace

void register_nest_routes(Router& router, const ServiceContext& ctx) {
  auto runs = ctx.runs;
  router.post("/api/nest", [runs](const httplib::Request& req, httplib::Response& res) {
    send_json(res, nest_reply(*runs, parse_json_object_body(req)));
  });
}

}  // namespace quorlin::backend
