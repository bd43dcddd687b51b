// Writes one DXF per document of a JSON object {"name": document, ...} into a folder, so that
// an independent DXF reader can check what the export produces.
#include "backend/dxf_export.h"
#include "common/file_io.h"
#include "common/json_text.h"

#include <iostream>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: dxf_export_samples DOCUMENTS.json OUTPUT_FOLDER\n";
    return 2;
  }
  try {
    auto documents = quorlin::common::parse_json_text(quorlin::common::read_file_bytes(argv[1]));
    std::filesystem::path folder = argv[2];
    std::filesystem::create_directories(folder);
    for (const auto& [name, document] : documents.items())
      quorlin::backend::build_dxf(document, folder / (name + ".dxf"));
  } catch (const std::exception& e) {
    std::cerr << "dxf_export_samples: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
