// Drawing files of the `tresk` commands: .tresk, .svg and .dxf read into a document with the
// service's importers and written with its exporters; a DXF written from a DXF keeps the input's
// coordinates (the importer's y mirror is undone).
#pragma once

#include "backend/svg/svg_import.h"
#include "common/json_text.h"

#include <optional>
#include <string>

namespace quorlin::tools {

using common::Json;

enum class Format { dxf, svg, tresk };

// The format a file name's extension names; throws std::invalid_argument for any other.
Format format_of(const std::string& path);

// The document, and for a DXF the sum that undoes the importer's y mirror.
struct ReadDocument {
  Json document;
  std::optional<double> dxf_mirror_sum;
};

// How an SVG is read (svg_import.h): as written in user units, or exact (real size in mm).
struct SvgReading {
  backend::SvgGeometry geometry = backend::SvgGeometry::user_units;
  backend::SvgCurves curves = backend::SvgCurves::chords;
};

// Throws on a file that can't be read or parsed.
ReadDocument read_document(const std::string& path, const SvgReading& svg = {});

// Writes the document whole in the format of path's extension.
void write_document(const std::string& path, Json document, const ReadDocument& input);

}  // namespace quorlin::tools
