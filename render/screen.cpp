/*
 * Gives byte access to the video segment and blanks all or part of it; rectangles step through the
 * interlaced banks with next_scan_line.
 */
#include "render/screen.h"

#include "shell/pc.h"

namespace bobblekin {

std::uint8_t video_read(ScreenOffset offset) { return pc().memory().read8(VIDEO_SEGMENT, offset); }
void video_write(ScreenOffset offset, std::uint8_t value) { pc().memory().write8(VIDEO_SEGMENT, offset, value); }

// Clears all 16,384 bytes, including those in each bank that lie past its last line.
void clear_screen() {
  for (std::uint16_t word = 0; word < VIDEO_BUFFER_SIZE / 2; ++word)
    pc().memory().write16(VIDEO_SEGMENT, static_cast<std::uint16_t>(word * 2), 0);
}

void clear_rect(ScreenOffset top_left, int rows, int bytes_per_row) {
  for (ScreenOffset row = top_left; rows-- > 0; row = next_scan_line(row))
    for (int b = 0; b < bytes_per_row; ++b) video_write(static_cast<ScreenOffset>(row + b), 0);
}

}  // namespace bobblekin
