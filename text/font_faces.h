// The font files of one request, opened once: a FreeType face for the outlines and a HarfBuzz
// font for shaping, both in unscaled font units.
#pragma once

#include "text/font_lookup.h"

#include <memory>
#include <vector>

struct FT_FaceRec_;
struct hb_font_t;

namespace quorlin::text {

class FaceSet {
 public:
  // Opens nothing yet; faces are opened on first use, indexed as choice.faces().
  explicit FaceSet(const FontChoice& choice);
  ~FaceSet();
  FaceSet(const FaceSet&) = delete;
  FaceSet& operator=(const FaceSet&) = delete;

  FT_FaceRec_* freetype(std::size_t face);
  hb_font_t* harfbuzz(std::size_t face);
  // Font units per em of the face.
  double units_per_em(std::size_t face);

 private:
  struct Opened;
  Opened& open(std::size_t face);
  const FontChoice& choice_;
  void* library_ = nullptr;  // FT_Library
  std::vector<std::unique_ptr<Opened>> opened_;
};

}  // namespace quorlin::text
