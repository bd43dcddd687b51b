// Code pages of exported DXF files, through iconv; one character converted at a time, so that
// a character the page lacks becomes an escape and the rest stays readable.
#include "backend/dxf/dxf_code_page.h"

#include <iconv.h>

#include <memory>
#include <stdexcept>

namespace quorlin::backend {

namespace {

// Western first, then the other alphabets, then the Japanese, Chinese and Korean pages, which
// also hold Greek and Cyrillic: a tie keeps the smaller page.
constexpr const char* kCodePages[] = {"1252", "1250", "1251", "1253", "1254", "1255", "1256",
                                      "1257", "1258", "874",  "932",  "936",  "949",  "950"};

// The UTF-8 characters of a name, each as its bytes.
std::vector<std::string> characters(const std::string& utf8) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    len = std::min(len, utf8.size() - i);
    out.push_back(utf8.substr(i, len));
    i += len;
  }
  return out;
}

unsigned long code_point(const std::string& character) {
  const unsigned char c = static_cast<unsigned char>(character[0]);
  const std::size_t len = character.size();
  unsigned long cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
  for (std::size_t k = 1; k < len; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(character[k]) & 0x3F);
  return cp;
}

void append_escape(std::string& out, unsigned long unit) {
  static const char kHex[] = "0123456789ABCDEF";
  out += "\\U+";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
}

class Converter {
 public:
  explicit Converter(const std::string& code_page)
      : cd_(iconv_open(("CP" + code_page).c_str(), "UTF-8")), gbk_(code_page == "936") {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error("code page " + code_page + " is not known to this system");
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // The character's bytes in the code page; false when the page lacks it.
  bool convert(const std::string& character, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[16];
    char* in = const_cast<char*>(character.data());
    std::size_t in_left = character.size();
    char* dst = buffer;
    std::size_t out_left = sizeof buffer;
    if (iconv(cd_, &in, &in_left, &dst, &out_left) == static_cast<std::size_t>(-1) || in_left)
      return false;
    // GBK readers (ezdxf's among them) lack the euro sign that code page 936 has at 0x80.
    if (gbk_ && dst - buffer == 1 && buffer[0] == '\x80') return false;
    out.append(buffer, dst);
    return true;
  }

 private:
  iconv_t cd_;
  bool gbk_;
};

}  // namespace

std::string choose_dxf_code_page(const std::vector<std::string>& utf8_names) {
  std::vector<std::string> wide;
  for (const std::string& name : utf8_names)
    for (std::string& character : characters(name))
      if (character.size() > 1) wide.push_back(std::move(character));
  std::string best = kCodePages[0];
  std::size_t best_count = 0;
  for (const char* page : kCodePages) {
    Converter converter(page);
    std::size_t count = 0;
    std::string scratch;
    for (const std::string& character : wide) count += converter.convert(character, scratch);
    if (count > best_count) best = page, best_count = count;
  }
  return best;
}

std::string encode_dxf_name(const std::string& utf8_name, const std::string& code_page) {
  Converter converter(code_page);
  std::string out;
  for (const std::string& character : characters(utf8_name)) {
    if (character.size() == 1 || converter.convert(character, out)) {
      if (character.size() == 1) out += character;
      continue;
    }
    const unsigned long cp = code_point(character);
    if (cp < 0x10000) {
      append_escape(out, cp);
    } else {
      append_escape(out, 0xD800 + ((cp - 0x10000) >> 10));
      append_escape(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return out;
}

}  // namespace quorlin::backend
