// Decodes each image file named on the command line and prints one JSON line per file: its
// size and 8-bit grey pixels, or the decoder's error, so an independent reader can check them.
#include "common/json_text.h"
#include "image_trace/image_io.h"

#include <iostream>

int main(int argc, char** argv) {
  using quorlin::common::Json;
  for (int i = 1; i < argc; ++i) {
    Json line = Json::object();
    line["file"] = argv[i];
    try {
      quorlin::image_trace::GrayImage image = quorlin::image_trace::load_gray_image(argv[i]);
      line["width"] = image.width;
      line["height"] = image.height;
      line["grey"] = image.pixels;
    } catch (const std::exception& e) {
      line["error"] = e.what();
    }
    std::cout << quorlin::common::dump_json_compact(line) << "\n";
  }
  return 0;
}
