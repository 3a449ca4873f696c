// Text on the graphics screen: every built-in record at its own row and
// column, nothing outside it touched; records printed over each other;
// print_number; the printing waits of the title screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/message_table.h"
#include "platform/bios_data_area.h"
#include "platform/font8x8.h"
#include "platform/registers.h"
#include "render/screen.h"
#include "shell/bios_calls.h"
#include "shell/keyboard_input.h"
#include "shell/pc.h"
#include "shell/text_output.h"
#include "start_up/start_up.h"
#include "tests/harness.h"

namespace {

using bobblekin::Message;
namespace bda = platform::bda;
// Cycles between two BIOS ticks while the timer counts its full 16 bits; the waits below are
// measured in it.
constexpr std::uint64_t TICK = 65536;

// Writes straight to the 16 KB at B800h, so the BIOS cursor stays where it was. Each byte holds
// four two-bit pixels: 0xFF makes all four colour 3.
void fill_screen(std::uint8_t value) {
  for (std::uint32_t i = 0; i < 0x4000; ++i) bobblekin::pc().memory().write8(0xB800, static_cast<std::uint16_t>(i), value);
}

// Row and column as the BIOS keeps them for page 0: the row in the high byte, the column in the
// low one, so 0x060C is row 6, column 12.
std::pair<int, int> cursor() {
  const std::uint16_t c = bobblekin::pc().memory().read16(bda::SEGMENT, bda::CURSOR_POSITIONS);
  return {c >> 8, c & 0xFF};
}

// Packs the position the way cursor() unpacks it: (13, 21) becomes 0x0D15.
void set_cursor(int row, int column) { bobblekin::bios_set_cursor(static_cast<std::uint16_t>(row << 8 | column)); }

// Whether the cell holds exactly the character: glyph pixels colour 3, all others 0.
bool cell_shows(const std::vector<std::uint8_t>& video, int row, int column, char ch) {
  // The cast keeps a character above 127 from becoming a negative index where char is signed.
  const auto& glyph = platform::FONT_8X8[static_cast<std::uint8_t>(ch)];
  // Bit 7 of a glyph row is its leftmost pixel, hence the shift by 7 - x.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (test::pixel_of(video, 8 * column + x, 8 * row + y) != ((glyph[y] >> (7 - x)) & 1 ? 3 : 0)) return false;
  return true;
}

// Whether all 64 pixels of the cell have one colour. After fill_screen(0xFF), colour 3 means the
// cell was not printed on; even a space would have turned it to 0.
bool cell_all(const std::vector<std::uint8_t>& video, int row, int column, int colour) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (test::pixel_of(video, 8 * column + x, 8 * row + y) != colour) return false;
  return true;
}

// What one message must look like on the 40 x 25 screen, with its place in character cells. The
// texts are spelled out here, so a change to the message table shows up as a failure.
struct Record {
  Message message;
  int row, column;
  std::string_view text;  // empty: the implementer's wording, checked for fit only
};

// The built-in messages, as the screens need them.
const Record RECORDS[] = {
    {Message::NeedColorAdapter, 0, 0, "NEED COLOR ADAPTER"},
    {Message::Presents, 6, 6, "BRAMBLEON SOFTWARE PRESENTS"},
    {Message::Title, 12, 14, "BOBBLEKIN"},
    {Message::Notice1, 18, 4, ""},
    {Message::Notice2, 19, 7, ""},
    {Message::Notice3, 20, 10, ""},
    {Message::EscapeForColour, 4, 0, "Press ESCAPE for another color."},
    {Message::SpaceForFeature, 0, 0, "Press SPACE BAR for feature."},
    {Message::EnterToChoose, 2, 0, "Press ENTER to choose."},
    {Message::ModeBar, 24, 0, " 1 BUILD 2 PROGRAM 3 GAME 4 CHOICES"},
    {Message::MouthName, 8, 4, "MOUTH"},
    {Message::EyesName, 10, 4, "EYES"},
    {Message::EarsName, 12, 4, "EARS"},
    {Message::NoseName, 14, 4, "NOSE"},
    {Message::HairName, 16, 4, "HAIR"},
    {Message::SpaceToWrite, 0, 0, "Press SPACE BAR to write program."},
    {Message::Blank28, 2, 0, "                            "},
    {Message::Blank30, 4, 0, "                              "},
    {Message::EnterToRun, 0, 0, "Press ENTER to run program.      "},
    {Message::SpaceToGetBack, 2, 0, "Press SPACE BAR to get back."},
    {Message::LegendWink, 8, 0, "W WINK"},
    {Message::LegendCry, 10, 0, "C CRY"},
    {Message::LegendSmile, 12, 0, "S SMILE"},
    {Message::LegendFrown, 14, 0, "F FROWN"},
    {Message::LegendTongue, 16, 0, "T TONGUE"},
    {Message::LegendEarWiggle, 18, 0, "E EAR WIGGLE"},
    {Message::LegendDelay, 20, 0, "- DELAY"},
    {Message::FollowMe, 0, 0, "Follow me."},
    {Message::EnterWhenReady, 2, 0, "Press ENTER when ready."},
    {Message::SoundQuestion, 0, 0, "Sound ? (Yes/No)"},
    {Message::BackgroundQuestion, 2, 0, "White background ? (Yes/No)"},
};
// A message added without a row above stops the build. This compares the counts alone, so a row
// listed twice in place of another would still compile.
static_assert(sizeof(RECORDS) / sizeof(RECORDS[0]) == bobblekin::MESSAGE_COUNT);

TEST(TextOutput, EveryRecordPrintsAtItsPlaceAndTouchesNothingElse) {
  test::ProgramFixture fixture;
  // The enum's value doubles as the index into MESSAGE_TEXTS, so the enum and that table must keep
  // the same order.
  for (const Record& r : RECORDS) {
    const auto index = static_cast<std::size_t>(r.message);
    std::string_view text = r.text;
    if (text.empty()) {
      text = bobblekin::MESSAGE_TEXTS[index].text;
      EXPECT_GT(text.size(), 0u) << "notice line " << index + 1;
    }
    SCOPED_TRACE("record " + std::to_string(index + 1) + " \"" + std::string(text) + "\"");
    // A longer record would run on into the next row, and the cell checks below would blame the
    // wrong place.
    ASSERT_LE(r.column + static_cast<int>(text.size()), 40) << "the record must fit its row";

    // The ground is colour 3, not black, because a stray space printed on a cleared screen would
    // leave no mark to find.
    fill_screen(0xFF);
    set_cursor(13, 21);  // wherever the cursor was, the record goes to its own place
    bobblekin::print_message(r.message);
    const std::vector<std::uint8_t> video = fixture.video();
    for (int row = 0; row < 25; ++row)
      for (int column = 0; column < 40; ++column) {
        // The end column is exclusive: the title's nine letters from column 14 fill 14 to 22, and
        // the cursor ends at 23.
        const bool inside = row == r.row && column >= r.column && column < r.column + static_cast<int>(text.size());
        if (inside) {
          ASSERT_TRUE(cell_shows(video, row, column, text[static_cast<std::size_t>(column - r.column)]))
              << "cell " << row << "," << column;
        } else {
          ASSERT_TRUE(cell_all(video, row, column, 3)) << "cell " << row << "," << column << " was touched";
        }
      }
    // The cursor stands just after the last character.
    EXPECT_EQ(cursor(), std::make_pair(r.row, r.column + static_cast<int>(text.size())));
  }
}

// The run prompt has 27 visible characters and six trailing spaces, 33 in all, the length of the
// write prompt. Without those spaces the end of the longer prompt would stay on the screen.
TEST(TextOutput, RunPromptCoversTheWritePromptWithoutATrace) {
  test::ProgramFixture fixture;
  bobblekin::clear_screen();
  bobblekin::print_message(Message::EnterToRun);
  const std::vector<std::uint8_t> alone = fixture.video();

  bobblekin::clear_screen();
  bobblekin::print_message(Message::SpaceToWrite);
  ASSERT_EQ(test::text_row(fixture.video(), 0), "Press SPACE BAR to write program.");
  bobblekin::print_message(Message::EnterToRun);
  EXPECT_EQ(test::text_row(fixture.video(), 0), "Press ENTER to run program.");
  // text_row leaves off trailing blanks, so the whole picture is compared too, which catches
  // leftover pixels anywhere.
  EXPECT_EQ(fixture.video(), alone);
}

TEST(TextOutput, BlankRecordsEraseExactlyTheTextTheyStandFor) {
  test::ProgramFixture fixture;
  bobblekin::clear_screen();
  // Row 2: the back prompt, then its blank.
  bobblekin::print_message(Message::SpaceToGetBack);
  // 28 spaces for the 28 characters of the back prompt.
  bobblekin::print_message(Message::Blank28);
  EXPECT_EQ(test::text_row(fixture.video(), 2), "");
  // Row 4: forty characters, then the 30-space blank leaves the last ten.
  set_cursor(4, 0);
  // Columns 0 to 29 get underscores and 30 to 39 get X, so a blank that is too short leaves an
  // underscore and one that is too long eats an X.
  for (int i = 0; i < 40; ++i) bobblekin::put_char(static_cast<std::uint8_t>(i < 30 ? '_' : 'X'));
  bobblekin::print_message(Message::Blank30);
  EXPECT_EQ(test::text_row(fixture.video(), 4), std::string(30, ' ') + std::string(10, 'X'));
}

// The number is padded with zeros on the left and loses its high digits when it has too many: 42
// in four digits is 0042, 123 in two is 23.
TEST(TextOutput, PrintNumberWritesExactlyTheDigitsAskedFor) {
  struct Case { std::uint16_t value; int digits; const char* shown; };
  const Case cases[] = {
      {7, 2, "07"},     {123, 2, "23"},  {0, 2, "00"},         {30, 2, "30"},          {99, 2, "99"},   {100, 2, "00"},
      {5, 1, "5"},      {10, 1, "0"},    {65535, 5, "65535"},  {65535, 6, "065535"},   {1234, 3, "234"}, {42, 4, "0042"},
  };
  test::ProgramFixture fixture;
  for (const Case& c : cases) {
    bobblekin::clear_screen();
    set_cursor(6, 3);
    bobblekin::print_number(c.value, c.digits);
    // The three spaces are the untouched columns before the starting column 3.
    EXPECT_EQ(test::text_row(fixture.video(), 6), std::string("   ") + c.shown) << c.value << " in " << c.digits;
    EXPECT_EQ(cursor(), std::make_pair(6, 3 + c.digits));
  }
}

TEST(TextOutput, ControlCodesLetTheGameRewriteItsLine) {
  // The way Follow me redraws row 4: carriage return, then the new line over the old.
  test::ProgramFixture fixture;
  bobblekin::clear_screen();
  bobblekin::print_message(Message::EnterWhenReady);
  // A line feed goes down a row and keeps the column: from (2, 23), after the prompt's 23
  // characters, two of them lead to (4, 23).
  bobblekin::put_char(0x0A);
  bobblekin::put_char(0x0A);
  EXPECT_EQ(cursor(), std::make_pair(4, 23));
  bobblekin::put_char(0x0D);
  for (char c : std::string_view("WS HIGH:")) bobblekin::put_char(static_cast<std::uint8_t>(c));
  bobblekin::print_number(3, 2);
  // The backspace steps back onto the 3 of "03", and the 7 then replaces it, giving "07".
  bobblekin::put_char(0x08);
  bobblekin::put_char('7');
  const auto video = fixture.video();
  EXPECT_EQ(test::text_row(video, 2), "Press ENTER when ready.");
  EXPECT_EQ(test::text_row(video, 3), "");
  EXPECT_EQ(test::text_row(video, 4), "WS HIGH:07");
}

TEST(TextOutput, NeedColorAdapterPrintsInATextModeWithTheCellsColours) {
  test::ProgramFixture fixture;
  platform::Registers regs;
  // AH = 0 asks the video BIOS to set a mode, and AL = 3 names the mode.
  regs.ax = 0x0003;  // back to 80 x 25 text
  fixture.machine().interrupt(0x10, regs);
  bobblekin::print_message(Message::NeedColorAdapter);
  const std::string_view text = "NEED COLOR ADAPTER";
  // A text cell is two bytes, the character and then its attribute. The loop runs two cells past
  // the 18 letters to see that nothing follows them.
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(fixture.machine().memory().read8(0xB800, static_cast<std::uint16_t>(2 * i)), i < text.size() ? text[i] : ' ');
    EXPECT_EQ(fixture.machine().memory().read8(0xB800, static_cast<std::uint16_t>(2 * i + 1)), 0x07);
  }
}

TEST(TextOutput, PrintAndWaitShowsTheRecordUntilAKeyThenClears) {
  test::ProgramFixture fixture;
  platform::Machine& m = fixture.machine();
  bobblekin::clear_screen();
  // A key comes two and a half ticks into a wait of a hundred: the wait ends
  // at the next tick and takes the key out of the buffer.
  m.keyboard().press({'q', 0x10}, m.now() + 5 * TICK / 2);
  bobblekin::print_message_wait(Message::Title, 100);
  // The key arrives at cycle 163,840 and the wait notices it at the tick at 196,608. The equality
  // is exact, so it also requires that clearing and printing take no machine time.
  EXPECT_EQ(m.now(), 3 * TICK);
  EXPECT_EQ(test::text_row(fixture.video(), 12), "              BOBBLEKIN");
  // Equal head and tail pointers mean an empty keyboard buffer: the key was taken out, so it
  // cannot end the next wait.
  EXPECT_EQ(m.memory().read16(bda::SEGMENT, bda::KEYBOARD_HEAD), m.memory().read16(bda::SEGMENT, bda::KEYBOARD_TAIL));

  // Without a key the wait runs out, then the screen is cleared, all of it.
  bobblekin::print_message_wait_clear(Message::Presents, 3);
  // The wait starts on tick 3 and its first pass may end at once, so a count of 3 lasts two to
  // three ticks and ends between ticks 5 and 6.
  EXPECT_GE(m.now(), 5 * TICK);
  EXPECT_LE(m.now(), 6 * TICK);
  for (std::uint8_t b : fixture.video()) ASSERT_EQ(b, 0);
}

}  // namespace
