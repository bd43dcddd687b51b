// Text entities of a drawing as the geometry a laser cuts: each text becomes closed outline
// polylines (with `bulges` for its curves) or open single-line strokes on the text's layer, in
// its colour, placed where the SVG export's <text> shows it.  Also the request and reply of
// outlining a text on its own, for the service's route and the command line.
#pragma once

#include "common/json_text.h"

#include <string>

namespace quorlin::backend {

using common::Json;

// How the exports write text entities: as text (the default), as outlines or as strokes.
enum class TextAs { text, outlines, strokes };

// The `text_as` member of an export request: missing or null is text; anything other than
// "text", "outlines" or "strokes" is an invalid-field error naming it.
TextAs parse_text_as(const Json& value);

// The polyline entities of one text entity (`x`, `y`, `text`, `font`, `size`, `align`,
// `color`, `layer`, `lineWidth`); ids are the text's id (or "text") with a running number.  A text
// that can't be drawn (empty, a size of 0) gives no entities.
Json text_entity_paths(const Json& text_entity, TextAs mode);

// A copy of the document's entities with every text entity replaced by its paths (for
// TextAs::text, the document unchanged).  Works on a prepared document.
Json replace_texts(const Json& document, TextAs mode);

// {"ok": true, "entities", "missing", "font_used", "outline_fallback", "length_mm"} for a
// {"text", "font", "size_mm", "mode", "align"} request, the text's first baseline starting at
// (0, size_mm) so that it sits on the sheet.  A bad member is an invalid-field error whose
// text starts with the member's name.
Json text_outline_reply(const Json& request);

// {"families": [...], "stroke_fonts": [...]}: the installed families and the stroke fonts.
Json font_list();

}  // namespace quorlin::backend
