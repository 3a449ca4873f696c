#pragma once
// The title tune, "The Bobblekin Blues".
#include <array>
#include <cstdint>
#include <string_view>

#include "data/song_builder.h"

namespace bobblekin {

inline constexpr std::string_view TITLE_TUNE_TITLE = "The Bobblekin Blues";

inline constexpr song::SongSource TITLE_TUNE_SOURCE = {
    .tempo = 0x5700,
    .voices = {{
      {.form = "abacdefghifjklmnopqrstfguvfjklmnopqwopxyopzA", .phrases = {"C3:2 D3:1 D#3:2 E3:1 F3:2 A3:1 A#3:2 B3:1", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12"}},
      {.form = "abacdefgdefhijklmnopqrfgdsfhijklmnotmuvwmuxy", .phrases = {"C3:2 D3:1 D#3:2 E3:1 F3:2 A3:1 A#3:2 B3:1", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12"}},
      {.form = "abacdefghefijklmnopqrsfgtufijklmnopvwxyzAxBC", .phrases = {"C3:2 D3:1 D#3:2 E3:1 F3:2 A3:1 A#3:2 B3:1", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12"}},
      {.form = "abacdefgdhijkklmnopqdrfgdsijkklmnoptuvwxyvzA", .phrases = {"C3:2 D3:1 D#3:2 E3:1 F3:2 A3:1 A#3:2 B3:1", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12", "C5:12"}},
    }},
};

inline constexpr std::size_t TITLE_TUNE_SIZE = song::build_song(TITLE_TUNE_SOURCE, 0, {TITLE_TUNE_TITLE}).size;

// The tune's bytes with its references counted from `base`.
constexpr std::array<std::uint8_t, TITLE_TUNE_SIZE> build_title_tune(std::uint16_t base) {
  const song::BuiltSong built = song::build_song(TITLE_TUNE_SOURCE, base, {TITLE_TUNE_TITLE});
  std::array<std::uint8_t, TITLE_TUNE_SIZE> bytes{};
  for (std::size_t i = 0; i < TITLE_TUNE_SIZE; ++i) bytes[i] = built.bytes[i];
  return bytes;
}

}  // namespace bobblekin
