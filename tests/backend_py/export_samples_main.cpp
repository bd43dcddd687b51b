// Writes one SVG or DXF file per document of a JSON object {"name": document, ...} into a
// folder, so that independent readers and renderers can check what the exports produce.  A
// document the export refuses gets "name.error" with the refusal's text instead.  After the
// folder, "--y-up", "--native-curves" and "--layer-names" set the DXF export's options and
// "--laser" the SVG export's laser profile.
#include "backend/dxf/dxf_export.h"
#include "backend/svg/svg_export.h"
#include "common/file_io.h"
#include "common/json_text.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  std::string format = argc >= 4 ? argv[1] : "";
  quorlin::backend::DxfExportOptions options;
  quorlin::backend::SvgExportOptions svg_options;
  for (int i = 4; i < argc; ++i) {
    std::string flag = argv[i];
    if (flag == "--y-up")
      options.y_up = true;
    else if (flag == "--native-curves")
      options.native_curves = true;
    else if (flag == "--laser")
      svg_options.profile = quorlin::backend::SvgProfile::laser;
    else if (flag == "--layer-names")
      options.user_layer_names = true;
    else
      format.clear();
  }
  if (format != "svg" && format != "dxf") {
    std::cerr << "usage: export_samples svg|dxf DOCUMENTS.json OUTPUT_FOLDER [--y-up] "
                 "[--native-curves] [--laser] [--layer-names]\n";
    return 2;
  }
  try {
    auto documents = quorlin::common::parse_json_text(quorlin::common::read_file_bytes(argv[2]));
    std::filesystem::path folder = argv[3];
    std::filesystem::create_directories(folder);
    for (const auto& [name, document] : documents.items()) {
      std::filesystem::path path = folder / (name + "." + format);
      try {
        if (format == "svg")
          quorlin::common::write_file_atomic(path,
                                             quorlin::backend::build_svg(document, svg_options));
        else
          quorlin::backend::build_dxf(document, path, options);
      } catch (const quorlin::backend::DxfValueError& e) {
        quorlin::common::write_file_atomic(folder / (name + ".error"), e.what());
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "export_samples: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
