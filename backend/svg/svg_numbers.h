// Numbers in SVG attribute text as both SVG readers find them: the number pattern of number
// lists (points, view boxes, dash arrays) and a list of every number in a text.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quorlin::backend {

// Every number of the text, left to right; whatever lies between numbers is ignored.
std::vector<double> svg_num_list(std::string_view text);

namespace detail {

// Length of a match of [-+]?(?:\d*\.\d+|\d+)(?:[eE][-+]?\d+)? at the start of text, or 0.
std::size_t svg_number_length(std::string_view text);

// The value of a number svg_number_length matched (0 when it can't be read).
double svg_number_value(std::string_view match);

}  // namespace detail

}  // namespace quorlin::backend
