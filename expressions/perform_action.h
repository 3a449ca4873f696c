#pragma once
#include <cstdint>

namespace bobblekin {

// Acts out one action letter on the face on the screen: W wink, C cry,
// S smile, F frown, T tongue, E ear wiggle, - delay. Returns when its last
// tone has ended; any other code does nothing.
void perform_action(std::uint8_t letter);

}  // namespace bobblekin
