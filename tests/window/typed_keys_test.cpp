// Keys as the child's keyboard is labelled, through both ways in: the
// window's (a key going down, then the text SDL says the layout made of it)
// and the page's (the key's place and KeyboardEvent.key at once). On US,
// German and French layouts, a key that types a character reaches the
// machine as that character with the scan code of the US key that gives
// it; keys without one, and Ctrl with any, keep their place.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include <SDL.h>

#include "host/input/pc_keyboard.h"
#include "host/window/window_keys.h"

namespace {

using host::HostKeys;
namespace usb = host::usb;

struct Case {
  const char* layout;
  std::uint16_t usage;  // the key's place: USB usage, SDL's scancode, KeyboardEvent.code
  Uint16 mod;
  const char* text;  // what the layout typed (UTF-8); nullptr for nothing (a dead key, Enter)
  int character;     // -1: the machine gets nothing
  std::uint8_t scan;
};

constexpr std::uint16_t KEY_Q = usb::A + 16, KEY_W = usb::A + 22, KEY_Y = usb::A + 24, DIGIT_2 = usb::DIGIT_1 + 1;

const Case CASES[] = {
    {"US", KEY_Y, 0, "y", 'y', 0x15},
    {"US", KEY_Y, KMOD_LSHIFT, "Y", 'Y', 0x15},
    {"US", usb::Z, 0, "z", 'z', 0x2C},
    {"US", KEY_W, 0, "w", 'w', 0x11},
    {"US", DIGIT_2, 0, "2", '2', 0x03},
    {"US", DIGIT_2, KMOD_LSHIFT, "@", '@', 0x03},
    {"US", usb::MINUS, 0, "-", '-', 0x0C},
    {"US", usb::SPACE, 0, " ", ' ', 0x39},
    // QWERTZ: Y and Z change places; Shift+2 is the quote; the keys of
    // letters the US set lacks give nothing, and the dead accent nothing.
    {"German", usb::Z, 0, "y", 'y', 0x15},
    {"German", usb::Z, KMOD_LSHIFT | KMOD_CAPS, "y", 'y', 0x15},
    {"German", KEY_Y, 0, "z", 'z', 0x2C},
    {"German", DIGIT_2, 0, "2", '2', 0x03},
    {"German", DIGIT_2, KMOD_LSHIFT, "\"", '"', 0x28},
    {"German", usb::DIGIT_1 + 6, KMOD_LSHIFT, "/", '/', 0x35},
    {"German", usb::SLASH, 0, "-", '-', 0x0C},
    {"German", usb::LEFT_BRACKET, 0, "\xC3\xBC", -1, 0},  // ü
    {"German", usb::MINUS, 0, "\xC3\x9F", -1, 0},         // ß
    {"German", usb::EQUALS, 0, nullptr, -1, 0},           // the dead acute accent
    {"German", usb::NON_US_BACKSLASH, 0, "<", '<', 0x33},
    // AZERTY: A and Q, Z and W change places, M sits where the US
    // semicolon does, and the digits need Shift.
    {"French", usb::Z, 0, "w", 'w', 0x11},
    {"French", usb::Z, KMOD_LSHIFT, "W", 'W', 0x11},
    {"French", KEY_W, 0, "z", 'z', 0x2C},
    {"French", KEY_Q, 0, "a", 'a', 0x1E},
    {"French", usb::A, 0, "q", 'q', 0x10},
    {"French", usb::SEMICOLON, 0, "m", 'm', 0x32},
    {"French", DIGIT_2, KMOD_LSHIFT, "2", '2', 0x03},
    {"French", DIGIT_2, KMOD_CAPS, "2", '2', 0x03},
    {"French", DIGIT_2, 0, "\xC3\xA9", -1, 0},  // é
    {"French", usb::DIGIT_1, 0, "&", '&', 0x08},
    {"French", usb::DIGIT_1 + 5, 0, "-", '-', 0x0C},
    {"French", usb::LEFT_BRACKET, 0, nullptr, -1, 0},  // the dead circumflex
    // Keys without a character keep their place on every layout, and Ctrl
    // takes every key by its place, as the BIOS's combinations always were.
    {"French", usb::ENTER, 0, nullptr, 0x0D, 0x1C},
    {"German", usb::ESCAPE, 0, nullptr, 0x1B, 0x01},
    {"French", usb::BACKSPACE, 0, nullptr, 0x08, 0x0E},
    {"German", usb::TAB, 0, nullptr, 0x09, 0x0F},
    {"French", usb::F1 + 1, 0, nullptr, 0x00, 0x3C},
    {"German", usb::LEFT, 0, nullptr, 0x00, 0x4B},
    {"French", usb::PAD_1 + 6, 0, nullptr, 0x00, 0x47},
    {"French", usb::PAD_1 + 6, KMOD_NUM, nullptr, '7', 0x47},
    {"German", usb::Z, KMOD_LCTRL, nullptr, 0x1A, 0x2C},
    {"French", usb::Z, KMOD_LCTRL, nullptr, 0x1A, 0x2C},
    {"French", DIGIT_2, KMOD_LCTRL, nullptr, 0x00, 0x03},
};

// The one code point of `text`, as the page hands KeyboardEvent.key over.
char32_t code_point(const char* text) {
  if (!text) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  if (p[0] < 0x80) return p[0];
  return static_cast<char32_t>((p[0] & 0x1F) << 6 | (p[1] & 0x3F));  // the two-byte letters above are all
}

std::string what(const Case& c) {
  return std::string(c.layout) + " usage " + std::to_string(c.usage) + " mod " + std::to_string(c.mod) + " text " +
         (c.text ? c.text : "(none)");
}

void expect(const std::optional<platform::KeyPress>& got, const Case& c, const std::string& way) {
  if (c.character < 0) {
    EXPECT_FALSE(got.has_value()) << way << ": " << what(c) << " gives " << int(got->character) << "/" << int(got->scan);
    return;
  }
  ASSERT_TRUE(got.has_value()) << way << ": " << what(c);
  EXPECT_EQ(got->character, c.character) << way << ": " << what(c);
  EXPECT_EQ(got->scan, c.scan) << way << ": " << what(c);
}

SDL_Keysym keysym(std::uint16_t usage, Uint16 mod) {
  SDL_Keysym k{};
  k.scancode = static_cast<SDL_Scancode>(usage);
  k.mod = mod;
  return k;
}

TEST(TypedKeys, TheWindowTakesKeysAsLabelled) {
  for (const Case& c : CASES) {
    host::TypedKeys typed;
    std::optional<platform::KeyPress> got = typed.key_down(keysym(c.usage, c.mod));
    if (c.text) {
      EXPECT_FALSE(got.has_value()) << "a key with text goes on only with its text: " << what(c);
      got = typed.text(c.text);
    }
    expect(got, c, "window");
  }
}

TEST(TypedKeys, ThePageTakesKeysAsLabelled) {
  for (const Case& c : CASES) {
    const HostKeys keys{(c.mod & KMOD_SHIFT) != 0, (c.mod & KMOD_CTRL) != 0, (c.mod & KMOD_CAPS) != 0,
                        (c.mod & KMOD_NUM) != 0};
    expect(host::pc_key_as_labelled(c.usage, code_point(c.text), keys), c, "page");
  }
}

TEST(TypedKeys, TextGoesOnlyWithTheKeyItCameFrom) {
  host::TypedKeys typed;
  // A dead key, then E: the layout's ê has no US key; the next E is an E.
  EXPECT_FALSE(typed.key_down(keysym(usb::LEFT_BRACKET, 0)));
  EXPECT_FALSE(typed.key_down(keysym(usb::A + 4, 0)));
  EXPECT_FALSE(typed.text("\xC3\xAA"));
  EXPECT_FALSE(typed.text("e")) << "text with no key before it";
  EXPECT_FALSE(typed.key_down(keysym(usb::A + 4, 0)));
  const auto e = typed.text("e");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->character, 'e');
  EXPECT_EQ(e->scan, 0x12);
  // A dead key's mark with a letter it does not take: two characters, none for the machine.
  EXPECT_FALSE(typed.key_down(keysym(usb::A + 23, 0)));
  EXPECT_FALSE(typed.text("^x"));
  // A key with Alt belongs to the desktop, its text too; a key the list
  // took (forget) gives its text to nobody.
  EXPECT_FALSE(typed.key_down(keysym(usb::A, KMOD_LALT)));
  EXPECT_FALSE(typed.text("a"));
  EXPECT_FALSE(typed.key_down(keysym(usb::DIGIT_1 + 1, 0)));
  typed.forget();
  EXPECT_FALSE(typed.text("2"));
}

}  // namespace
