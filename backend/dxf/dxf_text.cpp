// DXF text: the file's bytes as UTF-8 (UTF-8 itself, else the code page $DWGCODEPAGE names),
// the "\U+XXXX" escapes of files before R2007, and MTEXT content without its formatting codes.
#include "backend/dxf/dxf_text.h"

#include "backend/import_text.h"
#include "common/ascii_case.h"
#include "common/utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#if __has_include(<iconv.h>)
#include <iconv.h>
#define QUORLIN_HAVE_ICONV 1
#endif

namespace quorlin::backend {

namespace {

using common::append_utf8;
using common::ascii_upper;
using detail::trim_space;

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// At text[i]: a "\U+XXXX" escape (how DXF files before R2007 write non-ASCII characters).
bool unicode_escape_at(std::string_view text, std::size_t i, unsigned long& cp) {
  if (i + 7 > text.size() || text[i] != '\\' || (text[i + 1] != 'U' && text[i + 1] != 'u') ||
      text[i + 2] != '+')
    return false;
  for (std::size_t k = i + 3; k < i + 7; ++k)
    if (!is_hex(text[k])) return false;
  cp = std::strtoul(std::string(text.substr(i + 3, 4)).c_str(), nullptr, 16);
  return !(cp >= 0xD800 && cp <= 0xDFFF);
}

// The code page named by $DWGCODEPAGE as an iconv name, or "" when it isn't a known one.
std::string declared_code_page(std::string_view bytes) {
  const std::size_t at = bytes.substr(0, 1 << 16).find("$DWGCODEPAGE");
  if (at == std::string_view::npos) return {};
  std::string_view rest = bytes.substr(at);
  // Skip the variable's own line, then the group code line; the next line is the value.
  for (int skip = 0; skip < 2; ++skip) {
    const std::size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) return {};
    rest.remove_prefix(nl + 1);
  }
  const std::string value = ascii_upper(trim_space(rest.substr(0, rest.find('\n'))));
  if (value.rfind("ANSI_", 0) != 0) return {};
  const std::string number = value.substr(5);
  if (number.empty() || number.size() > 4 ||
      !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {};
  return "CP" + number;
}

}  // namespace

std::string decode_unicode_escapes(std::string_view text) {
  if (text.find('\\') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    unsigned long cp = 0;
    if (unicode_escape_at(text, i, cp)) {
      append_utf8(out, cp);
      i += 7;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// The file's text as UTF-8: files that aren't valid UTF-8 are converted from their declared
// code page where the system knows it; bytes that still don't decode are dropped.
std::string decode_dxf_bytes(const std::string& bytes) {
  std::string utf8 = common::decode_utf8_lossy(bytes, "", false);
  if (utf8.size() == bytes.size()) return utf8;
#ifdef QUORLIN_HAVE_ICONV
  const std::string code_page = declared_code_page(bytes);
  if (code_page.empty()) return utf8;
  iconv_t cd = iconv_open("UTF-8", code_page.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
  std::string out;
  out.resize(bytes.size() * 2 + 16);
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* dst = out.data();
  std::size_t out_left = out.size();
  while (in_left > 0) {
    if (iconv(cd, &in, &in_left, &dst, &out_left) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      const std::size_t used = out.size() - out_left;
      out.resize(out.size() * 2);
      dst = out.data() + used;
      out_left = out.size() - used;
    } else {
      // An undecodable byte is dropped, as for UTF-8.
      ++in;
      --in_left;
    }
  }
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return common::decode_utf8_lossy(out, "", false);
#else
  return utf8;
#endif
}

std::string mtext_plain_text(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    const char c = raw[i];
    if (c == '{' || c == '}') {
      ++i;
      continue;
    }
    if (c == '^' && i + 1 < raw.size()) {
      const char n = raw[i + 1];
      if (n == 'I')
        out += '\t';
      else if (n == 'J')
        out += '\n';
      else if (n == ' ')
        out += '^';
      else
        out.append(raw.substr(i, 2));
      i += 2;
      continue;
    }
    if (c != '\\' || i + 1 >= raw.size()) {
      out += c;
      ++i;
      continue;
    }
    unsigned long cp = 0;
    if (unicode_escape_at(raw, i, cp)) {
      append_utf8(out, cp);
      i += 7;
      continue;
    }
    const char code = raw[i + 1];
    switch (code) {
      case 'P':
      case 'N':
        out += '\n';
        i += 2;
        break;
      case '~':
        out += ' ';
        i += 2;
        break;
      case '\\':
      case '{':
      case '}':
        out += code;
        i += 2;
        break;
      case 'L':
      case 'l':
      case 'O':
      case 'o':
      case 'K':
      case 'k':
        i += 2;
        break;
      case 'S': {
        // Stacked text "\Snum^den;" reads as "num/den".
        const std::size_t end = raw.find(';', i + 2);
        const std::string_view body =
            raw.substr(i + 2, end == std::string_view::npos ? std::string_view::npos : end - i - 2);
        for (char b : body) out += (b == '^' || b == '#') ? '/' : b;
        i = end == std::string_view::npos ? raw.size() : end + 1;
        break;
      }
      case 'A':
      case 'C':
      case 'c':
      case 'F':
      case 'f':
      case 'H':
      case 'h':
      case 'Q':
      case 'q':
      case 'T':
      case 't':
      case 'W':
      case 'w':
      case 'p': {
        const std::size_t end = raw.find(';', i + 2);
        i = end == std::string_view::npos ? raw.size() : end + 1;
        break;
      }
      default:
        out += code;
        i += 2;
        break;
    }
  }
  return out;
}

}  // namespace quorlin::backend
