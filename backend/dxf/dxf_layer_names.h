// DXF layer names as the user sees them: each layer record that carries entities into the
// export gets its own name (Japanese included), cleaned of the characters DXF tables refuse
// and made unique in the order of the layer list.  The export writes them in a code page
// (dxf_code_page.h).
#pragma once

#include "common/json_text.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlin::backend {

using common::Json;

// A name as a DXF table holds it: the characters < > / \ " : ; ? * | = ` and control
// characters each become "_", blanks are trimmed from both ends, at most 255 characters.
std::string clean_user_layer_name(std::string_view name);

// One entry per element of the document's `layers`: the DXF name of a layer record that an
// exported entity uses, nothing for the others (hidden or not printed, used by no entity, or
// an earlier record whose id a later one repeats).  A record's name is its cleaned `name`, or
// its cleaned `id` when that is empty, or "0"; a name met before (compared without regard to
// ASCII case, "0" included unless the record cleans to "0" itself) gets "_2", "_3", ... added.
std::vector<std::optional<std::string>> user_dxf_layer_names(const Json& document);

}  // namespace quorlin::backend
