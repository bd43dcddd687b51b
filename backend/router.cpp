// Route registration and the mapping of failures to JSON "detail" replies.
#include "backend/router.h"

#include "backend/http_errors.h"

#include <iostream>

namespace quorlin::backend {

// Wraps request handlers so that a failure becomes a JSON reply with a "detail" text, and gives
// them helpers for reading requests and writing replies. The Router methods register a lambda that
// passes its handler through run_guarded, so handlers and the parsing helpers can simply throw. An
// HttpError reaches the client with its own status and text; anything else is logged to standard
// error and answered with a bare 500, which keeps internal details out of the reply.
void run_guarded(const Handler& handler, const httplib::Request& req, httplib::Response& res) {
  try {
    handler(req, res);
  } catch (const HttpError& e) {
    send_error(res, e.status(), e.what());
  } catch (const std::exception& e) {
    std::cerr << "error in " << req.method << " " << req.path << ": " << e.what() << "\n";
    send_error(res, 500, "Internal Server Error");
  } catch (...) {
    std::cerr << "error in " << req.method << " " << req.path << "\n";
    send_error(res, 500, "Internal Server Error");
  }
}

void Router::get(const std::string& pattern, Handler handler) {
  server_.Get(pattern, [handler](const httplib::Request& req, httplib::Response& res) {
    run_guarded(handler, req, res);
  });
}

void Router::post(const std::string& pattern, Handler handler) {
  server_.Post(pattern, [handler](const httplib::Request& req, httplib::Response& res) {
    run_guarded(handler, req, res);
  });
}

void Router::post_upload(const std::string& pattern, Handler handler) {
  auto mutex = upload_mutex_;
  server_.Post(pattern, [handler, mutex](const httplib::Request& req, httplib::Response& res) {
    // Every upload route of this router locks the same mutex, so a second upload waits until the
    // first handler has returned or its error reply is filled in.
    std::lock_guard<std::mutex> one_at_a_time(*mutex);
    run_guarded(handler, req, res);
  });
}

void send_json(httplib::Response& res, const Json& body, int status) {
  res.status = status;
  // With the charset named, the HTTP library leaves the reply uncompressed: browsers ask for
  // brotli, whose strongest level takes tens of seconds on a large trace reply, and on the
  // loopback connection compression saves nothing.
  res.set_content(common::dump_json_compact(body), "application/json; charset=utf-8");
}

void send_error(httplib::Response& res, int status, const std::string& detail) {
  Json body = Json::object();
  body["detail"] = detail;
  send_json(res, body, status);
}

void send_file_download(httplib::Response& res, const std::string& bytes,
                        const std::string& filename, const std::string& mime) {
  res.status = 200;
  res.set_header("Content-Disposition", "attachment; filename=\"" + filename + "\"");
  res.set_content(bytes, mime);
}

Json parse_json_object_body(const httplib::Request& req) {
  Json body;
  try {
    body = Json::parse(req.body);
  } catch (const Json::exception& e) {
    throw RequestError(std::string("JSON decode error: ") + e.what());
  }
  // Valid JSON can still be an array, number or null: "[1]" parses but is refused here, so callers
  // can rely on an object.
  if (!body.is_object()) throw RequestError("Input should be a valid dictionary");
  return body;
}

const httplib::MultipartFormData& require_upload(const httplib::Request& req,
                                                 const std::string& field) {
  if (!req.is_multipart_form_data() || !req.has_file(field))
    throw RequestError("Field required: " + field);
  // The check above guarantees a match. The returned reference points into req, so it must not
  // outlive the request.
  auto it = req.files.find(field);
  return it->second;
}

std::string form_text_field(const httplib::Request& req, const std::string& field,
                            const std::string& fallback) {
  auto it = req.files.find(field);
  // The fallback covers only an absent field; one sent empty yields an empty string.
  if (it == req.files.end()) return fallback;
  return it->second.content;
}

}  // namespace quorlin::backend
