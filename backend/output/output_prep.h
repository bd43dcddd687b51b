// Output preparation: turns a document and an optional output range into the document that the
// SVG and DXF exports draw, plus the helpers both exports share (bounds, layer visibility,
// lenient and strict number reading, sheet sizes).
#pragma once

#include "common/json_text.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace quorlin::backend {

using common::Json;

// Smallest and largest coordinates of an entity.
struct EntityBounds {
  double x1 = 0.0;
  double y1 = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;
};

// A value that had to read as a number and did not.
class NumberReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The deep copy of document that the exports draw: without an output range (missing, null or
// {}) the copy itself; otherwise only the entities touching the range, moved so the range's
// corner is the origin, scaled by the range's percentage, and the paper replaced by the output
// sheet.  Throws on malformed structures (entities not a list, an entity not an object, a point
// whose coordinates do not read as numbers).
Json prepare_output_document(const Json& document, const Json& output_range);

// Sheet width and height in millimetres; unknown names give A4, "landscape" swaps the sides.
std::pair<double, double> output_paper_size(const Json& paper, const Json& orientation);

// Bounds by entity type, or nothing for types without bounds or without usable points; a
// polyline's bulged segments count with their arcs' extremes.
// Throws NumberReadError when a coordinate that is read strictly does not read.
std::optional<EntityBounds> entity_bounds(const Json& entity);

// A copy of entity moved by (dx, dy) and then scaled by k about the origin; every computed
// value is rounded to 6 decimal places.  Line widths, hatch spacing and angles are kept, and so
// are a polyline's bulges, which moving and a uniform scale leave as they are.
Json transform_entity_for_output(const Json& entity, double dx, double dy, double k);

// Whether the exports draw entity: its layer (when the document knows it) must be visible and
// printable.
bool is_layer_exportable(const Json& document, const Json& entity);

namespace detail {

// Lenient reading: a number as double, true/false as 1/0, a text that reads completely as a
// decimal floating-point number; anything else gives nothing.
std::optional<double> read_number(const Json& value);

// read_number or fallback.
double num(const Json& value, double fallback);

// read_number as a JSON double, or fallback returned as given (an integer stays an integer).
Json num_or(const Json& value, const Json& fallback);

// Strict reading: like read_number, but a value that does not read throws NumberReadError.
double strict_number(const Json& value);

// JSON truthiness: false, null, 0, "" and empty arrays and objects are false.
bool truthy(const Json& value);

// A value taken as text: strings as they are, integers in digits, doubles in shortest form,
// true/false/null as "True"/"False"/"None", arrays and objects as compact JSON.
std::string as_text(const Json& value);

// The member key of an object, or null when the value is no object or lacks the key.
const Json& member(const Json& object, const char* key);

// Whether the object has the key (false for non-objects).
bool has_key(const Json& object, const char* key);

}  // namespace detail

}  // namespace quorlin::backend
