// Errors that routes raise; the router turns them into replies with a "detail" member.
#pragma once

#include <stdexcept>
#include <string>

namespace quorlin::backend {

// A refusal with a status and the text shown under "detail".
class HttpError : public std::runtime_error {
 public:
  HttpError(int status, const std::string& detail) : std::runtime_error(detail), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// A request whose body or form doesn't fit the route's record (status 422).
class RequestError : public HttpError {
 public:
  explicit RequestError(const std::string& detail) : HttpError(422, detail) {}
};

}  // namespace quorlin::backend
