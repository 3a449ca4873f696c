// The window's keys: a key of today's keyboard, by its USB usage (SDL's
// scancode), with Shift, Ctrl and the locks, becomes what a PC keyboard and
// its BIOS delivered: a character and a scan code, or nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "host/input/pc_keyboard.h"

namespace {

using host::HostKeys;
namespace usb = host::usb;

struct Case {
  std::uint16_t usage;
  HostKeys keys;
  int character;  // -1: the key gives nothing
  std::uint8_t scan;
};

constexpr HostKeys PLAIN{}, SHIFT{true, false, false, false}, CTRL{false, true, false, false},
    CAPS{false, false, true, false}, NUM{false, false, false, true}, SHIFT_CAPS{true, false, true, false},
    SHIFT_NUM{true, false, false, true};

TEST(PcKeyboard, KeysOfTodayGiveWhatThePcKeyboardGave) {
  const Case cases[] = {
      // Letters, digits and punctuation, with Shift and Caps Lock.
      {usb::A, PLAIN, 'a', 0x1E},          {usb::A, SHIFT, 'A', 0x1E},          {usb::A, CAPS, 'A', 0x1E},
      {usb::A, SHIFT_CAPS, 'a', 0x1E},     {usb::Z, PLAIN, 'z', 0x2C},          {usb::DIGIT_1, PLAIN, '1', 0x02},
      {usb::DIGIT_1, SHIFT, '!', 0x02},    {usb::DIGIT_1, CAPS, '1', 0x02},     {usb::DIGIT_0, SHIFT, ')', 0x0B},
      {usb::MINUS, SHIFT, '_', 0x0C},      {usb::SLASH, PLAIN, '/', 0x35},      {usb::NON_US_HASH, PLAIN, '\\', 0x2B},
      {usb::SPACE, SHIFT, ' ', 0x39},
      // Ctrl with the main block: control codes, NUL for Ctrl+2, nothing where the PC gave none.
      {usb::A, CTRL, 0x01, 0x1E},          {usb::Z, CTRL, 0x1A, 0x2C},          {usb::LEFT_BRACKET, CTRL, 0x1B, 0x1A},
      {usb::BACKSLASH, CTRL, 0x1C, 0x2B},  {usb::RIGHT_BRACKET, CTRL, 0x1D, 0x1B}, {usb::DIGIT_1 + 5, CTRL, 0x1E, 0x07},
      {usb::MINUS, CTRL, 0x1F, 0x0C},      {usb::DIGIT_1 + 1, CTRL, 0x00, 0x03}, {usb::SPACE, CTRL, ' ', 0x39},
      {usb::DIGIT_1, CTRL, -1, 0},         {usb::EQUALS, CTRL, -1, 0},          {usb::SLASH, CTRL, -1, 0},
      // The control keys: Ctrl+Enter is a line feed, Shift+Tab the back tab, Ctrl+Backspace DEL.
      {usb::ENTER, PLAIN, 0x0D, 0x1C},     {usb::ENTER, SHIFT, 0x0D, 0x1C},     {usb::ENTER, CTRL, 0x0A, 0x1C},
      {usb::TAB, PLAIN, 0x09, 0x0F},       {usb::TAB, SHIFT, 0x00, 0x0F},       {usb::TAB, CTRL, -1, 0},
      {usb::BACKSPACE, PLAIN, 0x08, 0x0E}, {usb::BACKSPACE, CTRL, 0x7F, 0x0E},  {usb::ESCAPE, PLAIN, 0x1B, 0x01},
      {usb::ESCAPE, CTRL, 0x1B, 0x01},
      // Function keys: Shift and Ctrl give codes of their own.
      {usb::F1, PLAIN, 0x00, 0x3B},        {usb::F1 + 9, PLAIN, 0x00, 0x44},    {usb::F1, SHIFT, 0x00, 0x54},
      {usb::F1 + 9, SHIFT, 0x00, 0x5D},    {usb::F1, CTRL, 0x00, 0x5E},         {usb::F1 + 9, CTRL, 0x00, 0x67},
      // The cursor keys, and Ctrl with them.
      {usb::UP, PLAIN, 0x00, 0x48},        {usb::LEFT, SHIFT, 0x00, 0x4B},      {usb::LEFT, CTRL, 0x00, 0x73},
      {usb::RIGHT, CTRL, 0x00, 0x74},      {usb::UP, CTRL, -1, 0},              {usb::DOWN, CTRL, -1, 0},
      {usb::HOME, PLAIN, 0x00, 0x47},      {usb::HOME, CTRL, 0x00, 0x77},       {usb::END, CTRL, 0x00, 0x75},
      {usb::PAGE_UP, CTRL, 0x00, 0x84},    {usb::PAGE_DOWN, CTRL, 0x00, 0x76},  {usb::DELETE, PLAIN, 0x00, 0x53},
      {usb::INSERT, CTRL, -1, 0},
      // The pad: digits with Num Lock or Shift (not both), moves otherwise.
      {usb::PAD_1 + 6, NUM, '7', 0x47},    {usb::PAD_1 + 6, SHIFT, '7', 0x47},  {usb::PAD_1 + 6, SHIFT_NUM, 0x00, 0x47},
      {usb::PAD_1 + 6, PLAIN, 0x00, 0x47}, {usb::PAD_1 + 4, PLAIN, -1, 0},      {usb::PAD_1 + 4, NUM, '5', 0x4C},
      {usb::PAD_1 + 3, CTRL, 0x00, 0x73},  {usb::PAD_PERIOD, NUM, '.', 0x53},   {usb::PAD_MINUS, PLAIN, '-', 0x4A},
      {usb::PAD_ENTER, PLAIN, 0x0D, 0x1C}, {usb::PAD_DIVIDE, PLAIN, '/', 0x35}, {usb::PAD_PLUS, CTRL, -1, 0},
      // Keys the PC lacked.
      {0x44, PLAIN, -1, 0} /* F11 */,      {0x39, PLAIN, -1, 0} /* Caps Lock itself */,
  };
  for (const Case& c : cases) {
    const auto got = host::pc_key_for_usb(c.usage, c.keys);
    const std::string what = "usage " + std::to_string(c.usage) + (c.keys.shift ? " shift" : "") +
                             (c.keys.ctrl ? " ctrl" : "") + (c.keys.caps_lock ? " caps" : "") + (c.keys.num_lock ? " num" : "");
    if (c.character < 0) {
      EXPECT_FALSE(got.has_value()) << what << " gives " << int(got->character) << "/" << int(got->scan);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << what;
    EXPECT_EQ(got->character, c.character) << what;
    EXPECT_EQ(got->scan, c.scan) << what;
  }
}

}  // namespace
