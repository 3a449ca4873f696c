#pragma once
#include <cstdint>

namespace bobblekin {

// The video and keyboard services of the BIOS, as the program calls them.
void bios_set_video_mode(std::uint8_t mode);                // INT 10h 00h
void bios_set_cursor(std::uint16_t position);               // INT 10h 02h, page 0; row high, column low
void bios_set_colour(std::uint8_t which, std::uint8_t value);  // INT 10h 0Bh: BH 0 background, 1 palette
void bios_teletype(std::uint8_t character);                 // INT 10h 0Eh, colour 3
std::uint16_t bios_read_key();                               // INT 16h 00h: scan code high, character low
bool bios_key_waiting();                                     // INT 16h 01h

}  // namespace bobblekin
