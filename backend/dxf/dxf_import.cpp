// DXF import: runs both DXF readers (the library reader and the pair-code reader), keeps the
// result with the most drawable entities and mirrors its y axis.  Bytes that are no DXF text
// at all are refused first, with the reason.
#include "backend/dxf/dxf_import.h"

#include "backend/dxf/dxf_library_reader.h"
#include "common/ascii_case.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>

namespace quorlin::backend {

namespace detail {

long long drawable_entity_count(const Json& document) {
  static const char* const kDrawable[] = {"line",    "rect",     "text",     "hatch",    "circle",
                                          "ellipse", "fillarea", "polyline", "dimension"};
  long long count = 0;
  const auto entities = document.find("entities");
  if (entities == document.end() || !entities->is_array()) return 0;
  for (const Json& entity : *entities) {
    if (!entity.is_object()) continue;
    const auto type = entity.find("type");
    if (type == entity.end() || !type->is_string()) continue;
    const std::string& name = type->get_ref<const std::string&>();
    for (const char* drawable : kDrawable)
      if (name == drawable) {
        ++count;
        break;
      }
  }
  return count;
}

}  // namespace detail

namespace {

using common::ascii_upper;
using detail::is_group_code;
using detail::Pair;
using detail::PairCursor;

// Why no DXF reader can read the bytes, or nothing when they look like DXF text: a DXF file is
// group-code pairs starting with a code (comments first allowed); binary DXF, UTF-16 text and
// other formats are named, and a file that ends inside a section is truncated.
std::optional<std::string> unreadable_reason(const std::string& bytes) {
  static constexpr std::string_view kBinarySentinel = "AutoCAD Binary DXF";
  if (std::all_of(bytes.begin(), bytes.end(),
                  [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }))
    return "the file is empty";
  if (bytes.rfind(kBinarySentinel, 0) == 0) return "binary DXF is not supported";
  const std::string_view head = std::string_view(bytes).substr(0, 512);
  if (head.rfind("\xFF\xFE", 0) == 0 || head.rfind("\xFE\xFF", 0) == 0 ||
      head.find('\0') != std::string_view::npos)
    return "the file is UTF-16 or binary data, not DXF text (save it as ASCII DXF)";
  // Group codes and section names are ASCII: the raw bytes serve without a decoded copy.
  std::string_view raw = bytes;
  if (raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.remove_prefix(3);  // a UTF-8 byte order mark
  PairCursor cursor(raw);
  Pair pair;
  bool first = true;
  bool expect_section_name = false;
  std::string open_section;
  bool ended = false;
  while (cursor.next(pair)) {
    if (first && pair.code != "999") {
      if (!is_group_code(pair.code))
        return "the file is not a DXF file (it does not start with a group code)";
      first = false;
    }
    if (expect_section_name && pair.code == "2") open_section = ascii_upper(pair.value);
    expect_section_name = false;
    if (pair.code != "0") continue;
    const std::string value = ascii_upper(pair.value);
    if (value == "SECTION") {
      expect_section_name = true;
      open_section = "?";
    } else if (value == "ENDSEC") {
      open_section.clear();
    } else if (value == "EOF") {
      ended = true;
      break;
    }
  }
  if (first) return "the file is not a DXF file (it holds no group-code pairs)";
  if (!ended && !open_section.empty())
    return "the file is truncated (it ends inside the " +
           (open_section == "?" ? std::string("unnamed") : open_section) + " section)";
  return std::nullopt;
}

using LibraryReader =
    std::function<ImportResult(const std::string& bytes, const std::string& name)>;

ImportResult import_with_readers(const std::string& bytes, const std::string& name,
                                 const DxfImportOptions& options,
                                 const LibraryReader& library_reader) {
  if (const auto reason = unreadable_reason(bytes)) throw std::runtime_error(*reason);
  std::vector<ImportResult> results;
  std::vector<std::string> failures;
  try {
    results.push_back(library_reader(bytes, name));
  } catch (const DxfTooLargeError&) {
    throw;
  } catch (const std::exception& error) {
    failures.push_back(std::string(kLibraryReaderLabel) + ": " + error.what());
  }
  try {
    // The pair-code reader's document is only built when it would beat the library's: every
    // entity it adds is drawable, so counting them gives its score.
    if (results.empty() || dxf_pair_reader_score(bytes, options) >
                               detail::drawable_entity_count(results.front().document))
      results.push_back(import_dxf_document_minimal(bytes, name, options));
  } catch (const DxfTooLargeError&) {
    throw;
  } catch (const std::exception& error) {
    failures.push_back(std::string("minimal: ") + error.what());
  }
  const auto joined = [&](const char* separator) {
    std::string text;
    for (std::size_t i = 0; i < failures.size(); ++i) {
      if (i > 0) text += separator;
      text += failures[i];
    }
    return text;
  };
  if (results.empty())
    throw std::runtime_error(failures.empty() ? std::string("DXF import failed") : joined("; "));

  std::size_t best = 0;
  long long best_score = -1;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const long long score = detail::drawable_entity_count(results[i].document);
    if (score > best_score) {
      best = i;
      best_score = score;
    }
  }
  ImportResult kept = std::move(results[best]);
  transform_dxf_y_for_svg(kept.document);
  kept.summary += " / Y-axis converted";
  if (!failures.empty()) kept.summary += " / " + joined(" / ");
  return kept;
}

}  // namespace

ImportResult import_dxf_document(const std::string& bytes, const std::string& name,
                                 const std::filesystem::path& uploads_dir,
                                 const DxfImportOptions& options) {
  return import_with_readers(bytes, name, options, [&](const std::string& b, const std::string& n) {
    return import_dxf_document_library(b, n, uploads_dir, options);
  });
}

ImportResult import_dxf_bytes(const std::string& bytes, const std::string& name,
                              const DxfImportOptions& options) {
  return import_with_readers(bytes, name, options, [&](const std::string& b, const std::string& n) {
    return read_dxf_library(b, n, options);
  });
}

}  // namespace quorlin::backend
