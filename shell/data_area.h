#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "data/image_catalogue.h"
#include "data/message_block.h"
#include "shell/word.h"

namespace bobblekin {

// A reference to a byte of the data area by its offset there; 0 is none.
using ImageRef = std::uint16_t;
inline constexpr ImageRef NO_IMAGE = 0;

inline constexpr int FEATURE_COUNT = 5;
enum Feature : std::uint8_t { MOUTH = 0, EYES = 1, EARS = 2, NOSE = 3, HAIR = 4 };

struct FaceState {
  Word ear_image;
  Word eye_image;
  Word hair_image;
  Word mouth_image;
  Word nose_image;
  Word tongue_image;
  std::uint8_t hair_variant;
  std::array<std::uint8_t, FEATURE_COUNT> feature_colour;  // ColourPatterns, in Feature order
};

inline constexpr int PROGRAM_SLOTS = 30;
inline constexpr std::int16_t NOT_WRITING = -1;

// A positioned text record laid out as the message block's are.
struct ProgramLine {
  Word position;  // row in the high byte, column in the low
  std::array<std::uint8_t, PROGRAM_SLOTS> slots;
  std::uint8_t terminator;
};
static_assert(sizeof(ProgramLine) == 33);

// The timer-interrupt music player's variables.
struct MusicDriverState {
  std::uint8_t voice_start_requests;
  std::uint8_t voice_stop_requests;
  std::array<Word, 8> voice_headers;  // far references: offset, then segment, voice 0 first
  Word tempo_reload;
  std::uint8_t voices_playing;
  std::array<Word, 4> sections_left, section_cursor, phrases_left, phrase_cursor, notes_left, note_cursor,
      release_at, ticks_left, attenuation;
  Word bios_tick_accumulator;
  Word programmed_reload;
  Word programmed_reload_high;
};

// Every variable of the program, the message block, the image bank, the saved
// vector table and the music player's state: one block, placed by start-up
// above the stack and never moved.
struct DataArea {
  // Keyboard and title.
  Word last_tick;
  // Choices.
  std::uint8_t sound_switch;
  Word background_choice;
  // Follow me.
  Word random_seed;
  Word best_length;
  Word repeat_position;  // the letter of the sequence the child types next
  // The face and Build mode.
  FaceState face;
  Word menu_arrow;
  std::uint8_t selected_feature;
  Word picker_arrow;
  // Tone effects.
  Word delay_unit_count;
  Word speaker_divisor;
  // Program mode and Follow me.
  Word program_length;
  ProgramLine program_line;

  std::array<std::uint8_t, MESSAGE_BLOCK_SIZE> message_block;
  std::array<std::uint8_t, IMAGE_BANK_SIZE> image_bank;
  std::array<std::uint8_t, 1024> saved_vectors;
  MusicDriverState music;
};
static_assert(alignof(DataArea) == 1, "the layout is byte for byte, with no padding");
static_assert(sizeof(DataArea) < 0x10000, "the data area fits one segment");

// Offsets of the regions within the data area.
inline constexpr std::uint16_t MESSAGE_BLOCK_OFFSET = offsetof(DataArea, message_block);
inline constexpr std::uint16_t IMAGE_BANK_OFFSET = offsetof(DataArea, image_bank);
inline constexpr std::uint16_t PROGRAM_LINE_OFFSET = offsetof(DataArea, program_line);
inline constexpr std::uint16_t HEAD_OUTLINE_OFFSET = MESSAGE_BLOCK_OFFSET + MESSAGE_RECORDS_SIZE;

constexpr std::uint16_t message_record(Message m) {
  return static_cast<std::uint16_t>(MESSAGE_BLOCK_OFFSET + MESSAGE_OFFSETS[static_cast<int>(m)]);
}

// The reference of variant k of a set of the image bank.
constexpr ImageRef image_ref(ImageSet set, int variant = 0) {
  return static_cast<ImageRef>(IMAGE_BANK_OFFSET + image_set(set).bank_offset + variant * image_set(set).bytes_per_image());
}

}  // namespace bobblekin
