// Route registration and the mapping of failures to JSON "detail" replies.
#include "backend/http/router.h"

#include "backend/domain_errors.h"
#include "backend/http/http_errors.h"
#include "common/ascii_case.h"
#include "common/utf8.h"

#include <cctype>
#include <cstdlib>
#include <iostream>

namespace quorlin::backend {

int status_of(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::not_found:
      return 404;
    case ErrorKind::conflict:
      return 409;
    case ErrorKind::bad_input:
      return 400;
    case ErrorKind::invalid_field:
      return 422;
    case ErrorKind::dialog_unavailable:
      return 500;
    case ErrorKind::plugin_timed_out:
      return 500;
    case ErrorKind::plugins_busy:
      return 503;
    case ErrorKind::write_failed:
      return 500;
  }
  return 500;
}

void run_guarded(const Handler& handler, const httplib::Request& req, httplib::Response& res) {
  try {
    handler(req, res);
  } catch (const HttpError& e) {
    send_error(res, e.status(), e.what());
  } catch (const DomainError& e) {
    send_error(res, status_of(e.kind()), e.what());
  } catch (const std::exception& e) {
    std::cerr << "error in " << req.method << " " << req.path << ": " << e.what() << "\n";
    send_error(res, 500, "Internal Server Error");
  } catch (...) {
    std::cerr << "error in " << req.method << " " << req.path << "\n";
    send_error(res, 500, "Internal Server Error");
  }
}

void Router::get(const std::string& pattern, Handler handler) {
  routes_.push_back({"GET", pattern});
  server_.Get(pattern, [handler](const httplib::Request& req, httplib::Response& res) {
    run_guarded(handler, req, res);
  });
}

namespace {

// The media type of a Content-Type value: the part before any parameter, without blanks,
// in lower case (media types are case-insensitive).
std::string media_type(const std::string& content_type) {
  std::string type = content_type.substr(0, content_type.find(';'));
  std::string trimmed;
  for (char c : type)
    if (c != ' ' && c != '\t') trimmed.push_back(common::ascii_lower(c));
  return trimmed;
}

// Bodies of the JSON routes must say they are JSON.  A browser sends a cross-site "simple"
// request (text/plain, form types) without asking the service first; refusing every other
// media type keeps such a request away from the handlers even if the Origin check is passed.
bool acceptable_json_request(const httplib::Request& req) {
  if (!req.has_header("Content-Type")) return req.body.empty();
  return media_type(req.get_header_value("Content-Type")) == "application/json";
}

}  // namespace

std::string valid_utf8(const std::string& text) { return common::valid_utf8(text); }

void Router::post(const std::string& pattern, Handler handler) {
  routes_.push_back({"POST", pattern});
  server_.Post(pattern, [handler](const httplib::Request& req, httplib::Response& res) {
    if (!acceptable_json_request(req)) {
      send_error(res, 415, "Content-Type must be application/json");
      return;
    }
    run_guarded(handler, req, res);
  });
}

namespace {

// Reads a multipart body into its parts.  A file part gets room for the whole body up front,
// so a large upload is received without the string growing and copying itself.  Returns
// false when the body can't be read as a form.  A body that is not multipart gives no parts.
bool read_upload_form(const httplib::Request& req, const httplib::ContentReader& reader,
                      UploadForm& form) {
  if (!req.is_multipart_form_data()) return reader([](const char*, std::size_t) { return true; });
  std::size_t body_size = 0;
  if (req.has_header("Content-Length"))
    body_size = static_cast<std::size_t>(
        std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10));
  httplib::MultipartFormData* part = nullptr;
  return reader(
      [&](const httplib::MultipartFormData& header) {
        part = &form.emplace(header.name, header)->second;
        if (!part->filename.empty()) part->content.reserve(body_size);
        return true;
      },
      [&](const char* data, std::size_t length) {
        part->content.append(data, length);
        return true;
      });
}

}  // namespace

void Router::post_upload(const std::string& pattern, UploadHandler handler) {
  routes_.push_back({"POST", pattern});
  auto mutex = upload_mutex_;
  server_.Post(pattern, [handler, mutex](const httplib::Request& req, httplib::Response& res,
                                         const httplib::ContentReader& reader) {
    UploadForm form;
    if (!read_upload_form(req, reader, form)) {
      send_error(res, 400, "Bad Request");
      return;
    }
    std::lock_guard<std::mutex> one_at_a_time(*mutex);
    run_guarded([&](const httplib::Request& r, httplib::Response& out) { handler(r, form, out); },
                req, res);
  });
}

void send_json(httplib::Response& res, const Json& body, int status) {
  res.status = status;
  // The text goes straight into the reply body: trace replies are tens of megabytes.
  res.body = common::dump_json_compact(body);
  res.headers.erase("Content-Type");
  res.set_header("Content-Type", "application/json");
}

void send_json_streamed(httplib::Response& res, Json body) {
  auto held = std::make_shared<Json>(std::move(body));
  res.status = 200;
  res.set_chunked_content_provider(
      "application/json", [held](std::size_t, httplib::DataSink& sink) {
        const bool sent = common::write_json_compact(
            *held, [&sink](const char* data, std::size_t size) { return sink.write(data, size); });
        if (sent) sink.done();
        return sent;
      });
}

void send_error(httplib::Response& res, int status, const std::string& detail) {
  Json body = Json::object();
  // Texts of failures may quote the request (a file name, the bytes a parser stopped at);
  // the reply stays valid UTF-8 whatever the request held.
  body["detail"] = valid_utf8(detail);
  send_json(res, body, status);
}

void send_file_download(httplib::Response& res, const std::string& bytes,
                        const std::string& filename, const std::string& mime) {
  res.status = 200;
  res.set_header("Content-Disposition", "attachment; filename=\"" + filename + "\"");
  res.set_content(bytes, mime);
}

namespace {

template <typename Parse>
Json parse_object_body(Parse parse) {
  Json body;
  try {
    body = parse();
  } catch (const std::runtime_error& e) {
    throw RequestError(std::string("JSON decode error: ") + e.what());
  }
  if (!body.is_object()) throw RequestError("Input should be a valid dictionary");
  return body;
}

}  // namespace

Json parse_json_object_body(const httplib::Request& req) {
  return parse_object_body([&req] { return common::parse_json_text(req.body); });
}

Json parse_json_object_body_leaving_member(const httplib::Request& req, std::string_view member,
                                           std::optional<std::string_view>& member_text) {
  return parse_object_body(
      [&] { return common::parse_json_text_leaving_member(req.body, member, member_text); });
}

const httplib::MultipartFormData& require_upload(const UploadForm& form, const std::string& field) {
  auto it = form.find(field);
  if (it == form.end()) throw RequestError("Field required: " + field);
  return it->second;
}

std::string form_text_field(const UploadForm& form, const std::string& field,
                            const std::string& fallback) {
  auto it = form.find(field);
  if (it == form.end()) return fallback;
  return it->second.content;
}

}  // namespace quorlin::backend
