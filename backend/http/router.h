// Thin wrapper over the HTTP server: registers routes and turns exceptions into replies.
#pragma once

#include "backend/domain_errors.h"
#include "backend/http/route_entry.h"
#include "common/json_text.h"

#include <httplib.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlin::backend {

using common::Json;
using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
// The parts of a multipart form by field name.
using UploadForm = httplib::MultipartFormDataMap;
using UploadHandler =
    std::function<void(const httplib::Request&, const UploadForm&, httplib::Response&)>;

class Router {
 public:
  explicit Router(httplib::Server& server) : server_(server) {}

  // Every route registered so far, in registration order.
  const std::vector<RouteEntry>& routes() const { return routes_; }

  void get(const std::string& pattern, Handler handler);
  // A POST route taking a JSON body: a request whose Content-Type is not application/json
  // (or that has a body but no Content-Type) gets 415 without reaching handler.
  void post(const std::string& pattern, Handler handler);
  // Routes that take an uploaded file: the multipart form is read straight into its parts
  // (uploads are images of many megabytes), then the handlers run one at a time.
  void post_upload(const std::string& pattern, UploadHandler handler);

 private:
  httplib::Server& server_;
  std::vector<RouteEntry> routes_;
  std::shared_ptr<std::mutex> upload_mutex_ = std::make_shared<std::mutex>();
};

// The status a domain refusal of that kind is answered with; the one place the service maps
// domain errors to HTTP.
int status_of(ErrorKind kind);

// Runs handler and maps HttpError to its status and DomainError to status_of its kind, both
// with {"detail": text}; any other exception to 500 {"detail": "Internal Server Error"} (the
// message goes to standard error).
void run_guarded(const Handler& handler, const httplib::Request& req, httplib::Response& res);

void send_json(httplib::Response& res, const Json& body, int status = 200);
// A large reply (trace results of tens of megabytes) written to the connection piece by
// piece as it is serialised, without building the whole text first.
void send_json_streamed(httplib::Response& res, Json body);
// detail is sent with every byte that is not part of well-formed UTF-8 replaced by U+FFFD.
void send_error(httplib::Response& res, int status, const std::string& detail);
// text with every byte that is not part of well-formed UTF-8 replaced by U+FFFD.
std::string valid_utf8(const std::string& text);
// The whole file as a download named filename.
void send_file_download(httplib::Response& res, const std::string& bytes,
                        const std::string& filename, const std::string& mime);

// The body parsed as a JSON object; anything else is a RequestError.
Json parse_json_object_body(const httplib::Request& req);
// The same with the value of the top-level member named member checked but not built
// (common::parse_json_text_leaving_member): member_text is its text in req.body when a
// writer can take that text as it stands.
Json parse_json_object_body_leaving_member(const httplib::Request& req, std::string_view member,
                                           std::optional<std::string_view>& member_text);

// The uploaded file of a multipart field, or a RequestError when there is none.
const httplib::MultipartFormData& require_upload(const UploadForm& form, const std::string& field);
// A multipart text field, or fallback when the form has none.
std::string form_text_field(const UploadForm& form, const std::string& field,
                            const std::string& fallback);

}  // namespace quorlin::backend
