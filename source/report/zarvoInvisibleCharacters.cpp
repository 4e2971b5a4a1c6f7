/*
 * Answers whether a code point lies in a table of closed ranges by binary search. A compile-time
 * check keeps the search valid: each range must be ordered within itself, and the ranges must come
 * in order without overlapping.
 */
#include "report/zarvoInvisibleCharacters.h"

#include <algorithm>
#include <iterator>

namespace update {
namespace {

struct Range {
  char32_t first;
  char32_t last;
};

constexpr Range kInvisible[] = {
#include "report/zarvoInvisibleCharacters.inc"
};

constexpr bool sortedAndDisjoint() {
  for (std::size_t i = 0; i < std::size(kInvisible); ++i) {
    if (kInvisible[i].first > kInvisible[i].last) return false;
    if (i > 0 && kInvisible[i - 1].last >= kInvisible[i].first) return false;
  }
  return true;
}
static_assert(sortedAndDisjoint(), "the table is searched by halves");

}  // namespace

bool isInvisibleCharacter(char32_t c) {
  const auto after = std::upper_bound(std::begin(kInvisible), std::end(kInvisible), c,
                                      [](char32_t value, const Range& range) { return value < range.first; });
  // upper_bound finds the first range that starts after c, so only the range before it can hold c.
  // With ranges [5,9] and [20,30], c = 7 stops at [20,30], and 7 <= 9 then answers true.
  return after != std::begin(kInvisible) && c <= std::prev(after)->last;
}

}  // namespace update
