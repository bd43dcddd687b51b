// Images uploaded for the trace workspace, kept in the uploads folder in a form the editor page
// can show.
#pragma once

#include "common/json_text.h"

#include <filesystem>
#include <string>

namespace quorlin::backend {

// Writes the upload into uploads_dir as safe_stem(filename) plus its extension and replies
// {"ok": true, "name", "data_url"}.  TIFF, which browsers don't draw, is decoded and kept as
// PNG (".png"); PNG and JPEG are kept as they came.  suffix is the upload's lower-case
// extension, one of ".jpg", ".jpeg", ".png", ".tif", ".tiff".
common::Json store_uploaded_image(const std::filesystem::path& uploads_dir,
                                  const std::string& bytes, const std::string& filename,
                                  const std::string& suffix);

}  // namespace quorlin::backend
