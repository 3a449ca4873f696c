#pragma once
#include <array>
#include <cstdint>

#include "data/head_outline.h"
#include "data/message_table.h"

namespace bobblekin {

// The message block: each record is its column, its row, its characters and
// a "$", back to back in table order; the head outline table follows.
constexpr std::size_t message_records_size() {
  std::size_t size = 0;
  for (const MessageText& m : MESSAGE_TEXTS) size += 2 + m.text.size() + 1;
  return size;
}
inline constexpr std::size_t MESSAGE_RECORDS_SIZE = message_records_size();
inline constexpr std::size_t MESSAGE_BLOCK_SIZE = MESSAGE_RECORDS_SIZE + HEAD_OUTLINE_BYTES;

constexpr std::array<std::uint16_t, MESSAGE_COUNT> message_offsets() {
  std::array<std::uint16_t, MESSAGE_COUNT> offsets{};
  std::size_t at = 0;
  for (int i = 0; i < MESSAGE_COUNT; ++i) {
    offsets[i] = static_cast<std::uint16_t>(at);
    at += 2 + MESSAGE_TEXTS[i].text.size() + 1;
  }
  return offsets;
}
// Where each record starts within the block.
inline constexpr std::array<std::uint16_t, MESSAGE_COUNT> MESSAGE_OFFSETS = message_offsets();

constexpr std::array<std::uint8_t, MESSAGE_BLOCK_SIZE> build_message_block() {
  std::array<std::uint8_t, MESSAGE_BLOCK_SIZE> block{};
  std::size_t at = 0;
  for (const MessageText& m : MESSAGE_TEXTS) {
    block[at++] = m.column;
    block[at++] = m.row;
    for (char c : m.text) block[at++] = static_cast<std::uint8_t>(c);
    block[at++] = '$';
  }
  for (const HeadOutlineEntry& e : HEAD_OUTLINE) {
    block[at++] = e.row;
    block[at++] = e.column_offset;
    block[at++] = e.pattern;
  }
  return block;
}
inline constexpr std::array<std::uint8_t, MESSAGE_BLOCK_SIZE> MESSAGE_BLOCK = build_message_block();

}  // namespace bobblekin
