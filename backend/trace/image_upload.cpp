// Uploaded images: TIFF re-encoded as PNG for the page, then written whole to the uploads folder.
#include "backend/trace/image_upload.h"

#include "backend/document/safe_stem.h"
#include "common/base64.h"
#include "common/file_io.h"
#include "image_trace/image_io.h"

namespace quorlin::backend {

common::Json store_uploaded_image(const std::filesystem::path& uploads_dir,
                                  const std::string& bytes, const std::string& filename,
                                  const std::string& suffix) {
  std::string stem = safe_stem(filename.empty() ? "image" : filename);
  std::string name;
  std::string mime;
  std::string data;
  if (suffix == ".tif" || suffix == ".tiff") {
    data = image_trace::encode_png(image_trace::decode_rgb_image(bytes, filename));
    name = stem + ".png";
    mime = "image/png";
  } else {
    data = bytes;
    name = stem + suffix;
    mime = suffix == ".png" ? "image/png" : "image/jpeg";
  }
  std::filesystem::create_directories(uploads_dir);  // the user may have removed it meanwhile
  common::write_file_atomic(uploads_dir / name, data);
  common::Json reply = common::Json::object();
  reply["ok"] = true;
  reply["name"] = name;
  reply["data_url"] = common::data_url(mime, data);
  return reply;
}

}  // namespace quorlin::backend
