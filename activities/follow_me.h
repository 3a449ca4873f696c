#pragma once
#include <cstdint>

namespace bobblekin {

// A value from 0 to n - 1: the seed times 259, then the high word of n times the seed.
std::uint16_t random_below(std::uint16_t n);

}  // namespace bobblekin
