// Documents written while the process runs under a decimal-comma locale (the window adopts
// the user's) must be byte for byte the documents written under the C locale, with every
// number written with a point.
#include "backend/dxf/dxf_export.h"
#include "backend/svg/svg_export.h"
#include "common/file_io.h"
#include "common/json_text.h"
#include "tests/common/comma_locale.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <clocale>
#include <filesystem>

namespace quorlin::backend {
namespace {

namespace fs = std::filesystem;
using quorlin::testing::chars_of;

using DocumentsUnderCommaLocale = quorlin::testing::CommaLocaleTest;

// The text written by write under the C locale, then under the fixture's comma locale.
template <typename Write>
std::pair<std::string, std::string> in_both_locales(Write write) {
  std::setlocale(LC_ALL, "C");
  std::string reference = write();
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  return {reference, write()};
}

TEST_F(DocumentsUnderCommaLocale, SvgDxfAndJsonTextKeepTheirPoints) {
  const Json document = common::parse_json_text(
      R"({"paper":{"width":297.5,"height":210.25},"layers":[{"id":"layer_01","name":"a"}],)"
      R"("entities":[{"type":"line","layer":"layer_01","points":[[0.5,1.25],[10.75,2.5]]},)"
      R"({"type":"circle","layer":"layer_01","cx":20.5,"cy":30.25,"r":4.125}]})");
  const fs::path dir =
      fs::temp_directory_path() / ("quorlin_number_locale_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Writer {
    const char* kind;
    std::function<std::string()> write;
  };
  const Writer writers[] = {
      {"svg", [&] { return build_svg(document); }},
      {"dxf",
       [&] {
         build_dxf(document, dir / "locale.dxf");
         return common::read_file_bytes(dir / "locale.dxf");
       }},
      {"json", [&] { return common::dump_json_file_text(document); }},
  };
  for (const Writer& w : writers) {
    auto [reference, written] = in_both_locales(w.write);
    EXPECT_EQ(written, reference) << w.kind;
    for (double v : {10.75, 4.125, 30.25})
      EXPECT_NE(written.find(chars_of(v)), std::string::npos) << w.kind << " lacks " << chars_of(v);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quorlin::backend
