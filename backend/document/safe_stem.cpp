// File stems from untrusted names.
#include "backend/document/safe_stem.h"

namespace quorlin::backend {

namespace {

bool is_safe_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-';
}

}  // namespace

std::string::size_type extension_dot(const std::string& name) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot == name.size() - 1) return std::string::npos;
  return dot;
}

std::string file_suffix(const std::string& name) {
  auto dot = extension_dot(name);
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string safe_stem(const std::string& name, const std::string& fallback) {
  std::string text = name.empty() ? fallback : name;
  // Trailing separators name no component of their own ("dir/" is "dir").
  while (text.size() > 1 && (text.back() == '/'
#ifdef _WIN32
                             || text.back() == '\\'
#endif
                             ))
    text.pop_back();
    // Last path component by the host's separators; any other separator-like character is
    // replaced below, so the result never names a folder.
#ifdef _WIN32
  std::size_t slash = text.find_last_of("/\\");
#else
  std::size_t slash = text.find_last_of('/');
#endif
  std::string component = slash == std::string::npos ? text : text.substr(slash + 1);
  std::size_t dot = extension_dot(component);
  if (dot != std::string::npos) component.resize(dot);
  std::string cleaned;
  bool in_run = false;
  for (unsigned char c : component) {
    if (is_safe_char(c)) {
      cleaned.push_back(static_cast<char>(c));
      in_run = false;
    } else if (!in_run) {
      cleaned.push_back('_');
      in_run = true;
    }
  }
  std::size_t begin = cleaned.find_first_not_of("._");
  if (begin == std::string::npos) return fallback;
  std::size_t end = cleaned.find_last_not_of("._");
  return cleaned.substr(begin, end - begin + 1);
}

}  // namespace quorlin::backend
