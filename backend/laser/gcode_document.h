// G-code of drawing documents: the layers that carry cut settings become operations of laser_prep
// paths in machine coordinates, the writer makes the program, and its estimate becomes JSON
// figures.  Shared by `tresk gcode` and the G-code routes.
#pragma once

#include "common/json_text.h"
#include "laser_prep/gcode.h"
#include "laser_prep/machine_profile.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace quorlin::backend {

using common::Json;

// Settings the document can't be written with (bad operation or machine fields, an operation for
// a layer the document lacks); the message names the field.
class GcodeError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The layer member that holds a layer's cut settings (the operation settings' JSON form).  The
// layer's `operation` member already names its kind ("cut", "engrave", "score", "none").
inline constexpr const char* kLayerCutSettingsKey = "operationSettings";

// Reads a machine profile (null gives the defaults); throws GcodeError naming the field.
laser_prep::MachineProfile parse_machine_profile(const Json& machine);

// The operations of the document: one per layer with cut settings, taken from operations (an
// object keyed by layer id, or null) or else from the layer's own kLayerCutSettingsKey member,
// and one per layer of kind cut, engrave or score that holds shapes, with the default
// settings.  An engrave layer's settings without a mode fill.
// Layers run in the layer list's order, except that layers of kind "cut" go after the others so
// that a part is engraved before it is cut free.  Invisible and non-printable layers are left
// out.  Each operation's paths are its layer's lines, polylines (with their bulges and fillet
// arcs), rectangles, circles (two half-circle arcs) and ellipses, mirrored into machine
// coordinates from the sheet (`paper`); front_y_mm, when given, replaces the paper's height as
// the y of the sheet's front edge (a DXF drawing keeps its own coordinates with its importer's
// mirror sum).  Throws GcodeError for bad settings or an operations key that names no layer.
laser_prep::GcodeJob gcode_job(const Json& document, const Json& operations,
                               const laser_prep::MachineProfile& machine, const std::string& name,
                               std::optional<double> front_y_mm = std::nullopt);

// The estimate as JSON: seconds, cut_mm, travel_mm and "layers", one record per operation with
// layer, name, mode, seconds, cut_mm, travel_mm and open_paths (left out of a fill).
Json estimate_json(const laser_prep::GcodeJob& job, const laser_prep::GcodeProgram& program);

// The program's moves for a preview on the sheet (y down): runs of consecutive moves of one
// operation that all burn or all travel, [{"operation": index, "burn": bool, "points"}], arcs
// as chords within 0.05 mm.
Json toolpath_json(const laser_prep::GcodeProgram& program, double sheet_width_mm,
                   double sheet_height_mm, const laser_prep::MachineProfile& machine);

struct GcodeExport {
  std::string text;  // the program
  Json estimate;     // estimate_json of it
  Json toolpath;     // toolpath_json of it
};

// gcode_job and the writer; throws GcodeError for anything the settings break.
GcodeExport export_gcode(const Json& document, const Json& operations,
                         const laser_prep::MachineProfile& machine, const std::string& name,
                         std::optional<double> front_y_mm = std::nullopt);

}  // namespace quorlin::backend
