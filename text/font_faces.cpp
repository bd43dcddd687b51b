// Opening font files for outlines and shaping, each once per request.
#include "text/font_faces.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>

#include <stdexcept>

namespace quorlin::text {

// Opens a font face in both FreeType and HarfBuzz the first time an accessor asks for it, and
// keeps the pair in the slot with the same index as in the choice's face list. The three accessors
// go through open, so each may throw on a file that FreeType rejects. The choice is held by
// reference and must outlive these calls; the pointers handed out last until the set is destroyed.
struct FaceSet::Opened {
  FT_Face ft = nullptr;
  hb_font_t* hb = nullptr;
  double units_per_em = 1000.0;
};

FaceSet::FaceSet(const FontChoice& choice) : choice_(choice), opened_(choice.faces().size()) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType could not start");
  library_ = library;
}

FaceSet::~FaceSet() {
  for (auto& face : opened_) {
    if (!face) continue;
    // Faces are released before the library, because FT_Done_FreeType destroys the faces it still
    // holds.
    if (face->hb != nullptr) hb_font_destroy(face->hb);
    if (face->ft != nullptr) FT_Done_Face(face->ft);
  }
  FT_Done_FreeType(static_cast<FT_Library>(library_));
}

FaceSet::Opened& FaceSet::open(std::size_t face) {
  if (opened_.at(face)) return *opened_[face];
  const FontFile& file = choice_.faces()[face];
  auto opened = std::make_unique<Opened>();
  if (FT_New_Face(static_cast<FT_Library>(library_), file.path.c_str(), file.face_index,
                  &opened->ft) != 0) {
    throw std::runtime_error("font file can't be read: " + file.path);
  }
  // A face that reports no em size gets 1000, so dividing by it stays defined.
  opened->units_per_em = opened->ft->units_per_EM > 0 ? opened->ft->units_per_EM : 1000.0;
  hb_blob_t* blob = hb_blob_create_from_file(file.path.c_str());
  hb_face_t* hb_face = hb_face_create(blob, static_cast<unsigned>(file.face_index));
  // HarfBuzz counts references: the face keeps the blob and the font keeps the face, so destroying
  // the font later releases all three.
  hb_blob_destroy(blob);
  opened->hb = hb_font_create(hb_face);
  hb_face_destroy(hb_face);
  // Unscaled: positions come back in font units, as the unscaled FreeType outlines are.
  const int upem = static_cast<int>(opened->units_per_em);
  hb_font_set_scale(opened->hb, upem, upem);
  opened_[face] = std::move(opened);
  return *opened_[face];
}

FT_FaceRec_* FaceSet::freetype(std::size_t face) { return open(face).ft; }
hb_font_t* FaceSet::harfbuzz(std::size_t face) { return open(face).hb; }
double FaceSet::units_per_em(std::size_t face) { return open(face).units_per_em; }

}  // namespace quorlin::text
