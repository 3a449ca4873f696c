#pragma once

namespace bobblekin {

// Turns the 1-bit pictures of the program image into the image bank: every
// source bit becomes a 2-bit pixel, 1 to 3 and 0 to 0.
void expand_images();

}  // namespace bobblekin
