// Refusals of the domain functions (documents, storage, plug-ins, trace replies): each carries
// its kind and the text the user sees.  Domain code knows nothing of HTTP; the service's router
// gives each kind its status in one place.
#pragma once

#include <stdexcept>
#include <string>

namespace quorlin::backend {

enum class ErrorKind {
  not_found,           // what the request names does not exist (a project, a plug-in, a file)
  conflict,            // the change would replace something that exists (a taken project name)
  bad_input,           // the input can't be used as given (settings, parameters, a plug-in's code)
  invalid_field,       // a value doesn't fit the record it fills (nested too deep, a wrong type)
  dialog_unavailable,  // the save dialog can't be shown (no window shell, no window, it failed)
  plugin_timed_out,    // a plug-in ran past its time limit
  plugins_busy,        // every plug-in thread is taken
  write_failed,        // the user's file could not be written (full disk, read-only folder)
};

class DomainError : public std::runtime_error {
 public:
  DomainError(ErrorKind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

}  // namespace quorlin::backend
