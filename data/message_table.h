/*
 * Lists the program's fixed screen texts as compile-time data, each with the row and column where
 * it starts. The enum names a text by its place in the array, so the two lists have to change
 * together. The message block is packed from this array, and messages_fit checks its limits during
 * compilation.
 */
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace bobblekin {

// Every built-in text, in the order the message block holds them.
enum class Message : std::uint8_t {
  NeedColorAdapter, Presents, Title, Notice1, Notice2, Notice3,
  EscapeForColour, SpaceForFeature, EnterToChoose, ModeBar,
  MouthName, EyesName, EarsName, NoseName, HairName,
  SpaceToWrite, Blank28, Blank30, EnterToRun, SpaceToGetBack,
  LegendWink, LegendCry, LegendSmile, LegendFrown, LegendTongue, LegendEarWiggle, LegendDelay,
  FollowMe, EnterWhenReady, SoundQuestion, BackgroundQuestion,
};
// Raise this with each new name and entry: a missing entry would still compile, as an empty text
// at 0, 0.
inline constexpr int MESSAGE_COUNT = 31;

struct MessageText {
  // Row comes first here, but build_message_block writes the column first.
  std::uint8_t row;
  std::uint8_t column;
  std::string_view text;
};

inline constexpr std::array<MessageText, MESSAGE_COUNT> MESSAGE_TEXTS = {{
    {0, 0, "NEED COLOR ADAPTER"},
    {6, 6, "BRAMBLEON SOFTWARE PRESENTS"},
    {12, 14, "BOBBLEKIN"},
    {18, 4, "A FACE TO BUILD AND BRING TO LIFE"},
    {19, 7, "(C) 1984 BRAMBLEON SOFTWARE"},
    {20, 10, "PRESS ANY KEY"},
    {4, 0, "Press ESCAPE for another color."},
    {0, 0, "Press SPACE BAR for feature."},
    {2, 0, "Press ENTER to choose."},
    {24, 0, " 1 BUILD 2 PROGRAM 3 GAME 4 CHOICES"},
    {8, 4, "MOUTH"},
    {10, 4, "EYES"},
    {12, 4, "EARS"},
    {14, 4, "NOSE"},
    {16, 4, "HAIR"},
    {0, 0, "Press SPACE BAR to write program."},
    {2, 0, "                            "},
    {4, 0, "                              "},
    {0, 0, "Press ENTER to run program.      "},
    {2, 0, "Press SPACE BAR to get back."},
    {8, 0, "W WINK"},
    {10, 0, "C CRY"},
    {12, 0, "S SMILE"},
    {14, 0, "F FROWN"},
    {16, 0, "T TONGUE"},
    {18, 0, "E EAR WIGGLE"},
    {20, 0, "- DELAY"},
    {0, 0, "Follow me."},
    {2, 0, "Press ENTER when ready."},
    {0, 0, "Sound ? (Yes/No)"},
    {2, 0, "White background ? (Yes/No)"},
}};

constexpr bool messages_fit() {
  for (const MessageText& m : MESSAGE_TEXTS) {
    // A text may reach the last column: Notice1 has 33 characters from column 4, which gives 37,
    // and 40 would still pass.
    if (m.row > 24 || m.column + m.text.size() > 40) return false;
    // The block ends each text with '$', so one inside would cut it short.
    if (m.text.find('$') != std::string_view::npos) return false;
  }
  return true;
}
static_assert(messages_fit(), "every record fits on its row and holds no terminator");

}  // namespace bobblekin
