// The bound on the work of one SVG import: points produced, entities and elements visited.
// A file past any of them is refused as a whole instead of exhausting the service's memory.
#pragma once

#include <stdexcept>
#include <string>

namespace quorlin::backend {

// Thrown when a file needs more than the budget; its text is shown to the user.
class SvgImportTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A document of this many points is about 60 MB of JSON text; real drawings stay far below.
inline constexpr long long kSvgImportMaxPoints = 2'000'000;
inline constexpr long long kSvgImportMaxEntities = 200'000;
// Elements visited, every reuse through `use` counted again.
inline constexpr long long kSvgImportMaxElements = 1'000'000;

struct SvgImportBudget {
  long long points = 0;
  long long entities = 0;
  long long elements = 0;

  void take_points(long long n) {
    points += n;
    if (points > kSvgImportMaxPoints)
      throw SvgImportTooLarge("the drawing exceeds the import limit of " +
                              std::to_string(kSvgImportMaxPoints) + " points");
  }
  void take_entity() {
    if (++entities > kSvgImportMaxEntities)
      throw SvgImportTooLarge("the drawing exceeds the import limit of " +
                              std::to_string(kSvgImportMaxEntities) + " shapes");
  }
  void take_element() {
    if (++elements > kSvgImportMaxElements)
      throw SvgImportTooLarge("the drawing exceeds the import limit of " +
                              std::to_string(kSvgImportMaxElements) + " elements");
  }
};

}  // namespace quorlin::backend
