// Hershey fonts (Debian's hershey-fonts-data) read as stroke fonts.
//
// A `.jhf` file holds one glyph per record: columns 1–5 the glyph's number, 6–8 how many
// coordinate pairs follow (the first pair included), then the pairs, two characters each, every
// coordinate written as its offset from 'R'.  The first pair is the glyph's left and right
// side; a pair " R" lifts the pen.  y runs downwards.  A record longer than a line goes on in
// the next lines.  The Latin fonts hold the 96 printable ASCII characters from the space on,
// in that order, so a glyph's place in the file gives its character.
#pragma once

#include "text/stroke_fonts.h"

#include <string>
#include <string_view>
#include <vector>

namespace quorlin::text {

// Font names given to Hershey fonts, so that they never clash with LibreCAD's `.lff` stems.
inline constexpr std::string_view kHersheyPrefix = "hershey-";

// Reads a Latin Hershey font; glyphs are turned into the `.lff` fonts' frame (y upwards, the
// left side at x = 0, capital height kStrokeCapHeightUnits measured on "H"), so that both kinds
// lay out alike.  Records that do not read are skipped.
StrokeFont parse_jhf(std::string_view text, const std::string& name);

std::string hershey_font_folder();

// The installed Latin Hershey fonts, as "hershey-<stem>", sorted.
std::vector<std::string> hershey_font_names();

}  // namespace quorlin::text
