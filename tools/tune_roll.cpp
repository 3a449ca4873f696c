// tune_roll: draws the built title tune as a piano roll, so that its form can
// be seen at a glance.
//
//   tune_roll [output.png]      (default: tune_roll.png)
//
// Time runs across in duration units, pitch goes up. The upper panel is what
// the PCjr plays on its sound generator (melody, harmony, bass), the lower
// one the PC's speaker voice alone. Thin lines are phrase boundaries (the
// band's above, the speaker's below, where its pushes over the bar line
// show), the strong lines and the labels along the top the parts of the form.
// Under each bar stand its chord and, for each voice, the letter of the
// Phrase it plays there (a letter that comes back is the same Phrase), so
// that the repeats and the harmony read at a glance. The notes and the
// letters are read from the tune's bytes by reference, as the music player
// reads them; the chords come from the tune's chord table.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "data/title_tune.h"
#include "shell/program_image.h"
#include "tools/rgb_image.h"

namespace {

using tools::Image;
using tools::Rgb;

struct Note {
  int voice, start, units;
  std::uint8_t pitch;
};

std::uint16_t word(std::uint16_t reference) {
  const std::size_t at = static_cast<std::size_t>(reference - bobblekin::IMAGE_TITLE_TUNE);
  if (at + 1 >= bobblekin::TITLE_TUNE.size()) return 0;
  return static_cast<std::uint16_t>(bobblekin::TITLE_TUNE[at] | bobblekin::TITLE_TUNE[at + 1] << 8);
}

// Every note of a voice with its start in units, where its phrases begin and
// the letter of each (each distinct Phrase a letter, in order of first use).
void read_voice(int voice, std::vector<Note>& notes, std::vector<int>& boundaries, std::string& letters) {
  static const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::vector<std::uint16_t> named;
  const std::uint16_t header = word(static_cast<std::uint16_t>(bobblekin::IMAGE_TITLE_TUNE + 2 * voice));
  int unit = 0;
  for (std::uint16_t s = 0; s < word(header); ++s) {
    const std::uint16_t list = word(static_cast<std::uint16_t>(header + 4 + 4 * s));
    for (std::uint16_t p = 0; p < word(list); ++p) {
      const std::uint16_t phrase = word(static_cast<std::uint16_t>(list + 2 + 2 * p));
      boundaries.push_back(unit);
      std::size_t letter = 0;
      while (letter < named.size() && named[letter] != phrase) ++letter;
      if (letter == named.size()) named.push_back(phrase);
      letters += alphabet[letter % alphabet.size()];
      for (std::uint16_t n = 0; n < word(phrase); ++n) {
        const std::uint16_t w = word(static_cast<std::uint16_t>(phrase + 2 + 2 * n));
        const int units = w & 0xFF;
        const auto pitch = static_cast<std::uint8_t>(w >> 8);
        if ((pitch >> 4) != 0) notes.push_back({voice, unit, units, pitch});
        unit += units;
      }
    }
  }
  boundaries.push_back(unit);
}

int semitone(std::uint8_t pitch) { return (pitch & 0x0F) * 12 + (pitch >> 4) - 1; }

// A bar is 48 pixels: room for its chord, "C7 D7" where it changes on the
// fourth beat, in the 8-pixel font.
constexpr int UNIT_PX = 4;
constexpr int ROW_PX = 5;
constexpr int TEXT_ROW = 11;
constexpr int PAD = 10;  // inside a panel, above its highest note and below its lowest
constexpr int LEFT = 96, RIGHT = 24;
constexpr int LOW = 6 * 12;        // C3
constexpr int HIGH = 10 * 12 + 8;  // just above G7, the highest note
constexpr int PANEL = (HIGH - LOW) * ROW_PX + 2 * PAD;
constexpr int UNITS = 540;
// From the top: the title, the upper panel's name, the form's labels.
constexpr int NAME_Y = 40, FORM_Y = 58, UPPER = 74;
// Under the upper panel: the chords and the three voices' letters; then the
// lower panel's name; under the lower panel: its letters, the bar numbers
// and the legend.
constexpr int UPPER_ROWS = 4;
constexpr int LOWER = UPPER + PANEL + 6 + UPPER_ROWS * TEXT_ROW + 10 + TEXT_ROW + 4;
constexpr int HEIGHT = LOWER + PANEL + 6 + 2 * TEXT_ROW + 10 + 16;

constexpr Rgb BACKGROUND{24, 26, 34}, BAR_SHADE{32, 35, 46}, GRID{54, 58, 74}, FORM_LINE{170, 170, 190},
    TEXT{220, 220, 230}, DIM_TEXT{140, 144, 160};
constexpr Rgb VOICE_COLOUR[4] = {{255, 200, 60}, {255, 95, 110}, {80, 200, 255}, {120, 230, 120}};
const char* const VOICE_NAME[4] = {"PC speaker", "melody", "harmony", "bass"};

int x_of(int unit) { return LEFT + unit * UNIT_PX; }
int y_of(int panel_top, int semi) { return panel_top + PAD + (HIGH - 1 - semi) * ROW_PX; }
int text_width(const std::string& s) { return 8 * static_cast<int>(s.size()); }

void draw_panel(Image& img, int top, const std::vector<Note>& notes, const std::vector<int>& bars,
                const std::vector<int>& phrase_lines) {
  for (std::size_t b = 0; b + 1 < bars.size(); b += 2) img.rect(x_of(bars[b]), top, (bars[b + 1] - bars[b]) * UNIT_PX, PANEL, BAR_SHADE);
  for (int semi = LOW; semi < HIGH; ++semi) {
    if (semi % 12 != 0) continue;
    img.rect(LEFT, y_of(top, semi) + ROW_PX - 1, UNITS * UNIT_PX, 1, GRID);
    img.text(LEFT - 28, y_of(top, semi) - 2, "C" + std::to_string(semi / 12 - 3), DIM_TEXT);
  }
  for (int u : phrase_lines) img.rect(x_of(u), top, 1, PANEL, GRID);
  for (const Note& n : notes) {
    // A note sounds all but its last two ticks: a quarter of a unit.
    const int width = n.units * UNIT_PX - 1;
    img.rect(x_of(n.start), y_of(top, semitone(n.pitch)), width, ROW_PX - 1, VOICE_COLOUR[n.voice]);
  }
}

// A row of text under a panel: its name at the left, then one entry a bar,
// each at the start of its bar.
void draw_row(Image& img, int y, const std::string& name, Rgb colour, const std::vector<int>& bars,
              const std::vector<std::string>& entries) {
  img.text(LEFT - 36 - text_width(name), y, name, colour);
  for (std::size_t b = 0; b < entries.size() && b < bars.size(); ++b) img.text(x_of(bars[b]) + 3, y, entries[b], colour);
}

std::vector<std::string> each_letter(const std::string& letters) {
  std::vector<std::string> out;
  for (char c : letters) out.emplace_back(1, c);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "tune_roll.png";
  std::vector<Note> band, speaker;
  std::vector<int> bars[4];
  std::string letters[4];
  read_voice(0, speaker, bars[0], letters[0]);
  for (int v = 3; v >= 1; --v) read_voice(v, band, bars[v], letters[v]);
  const std::vector<int>& band_bars = bars[1];

  const int width = LEFT + UNITS * UNIT_PX + RIGHT;
  Image img(width, HEIGHT, BACKGROUND);
  draw_panel(img, UPPER, band, band_bars, band_bars);
  draw_panel(img, LOWER, speaker, band_bars, bars[0]);

  img.text(LEFT, 12, "The Bobblekin Blues", TEXT, 2);
  img.text(LEFT, NAME_Y, "PCjr sound generator: three voices", DIM_TEXT);
  img.text(LEFT, LOWER - TEXT_ROW - 4, "PC speaker: one voice", DIM_TEXT);

  // Under the band: the chord of every bar and each voice's letters.
  std::vector<std::string> chords;
  for (std::string_view c : bobblekin::TITLE_TUNE_CHORDS) chords.emplace_back(c);
  int row_y = UPPER + PANEL + 6;
  draw_row(img, row_y, "chord", TEXT, band_bars, chords);
  for (int v : {1, 2, 3}) draw_row(img, row_y += TEXT_ROW, VOICE_NAME[v], VOICE_COLOUR[v], bars[v], each_letter(letters[v]));
  // Under the speaker: its letters, at its own bar lines.
  row_y = LOWER + PANEL + 6;
  draw_row(img, row_y, "speaker", VOICE_COLOUR[0], bars[0], each_letter(letters[0]));
  std::vector<std::string> numbers;
  for (std::size_t b = 0; b + 1 < band_bars.size(); ++b) numbers.push_back(std::to_string(b + 1));
  draw_row(img, row_y += TEXT_ROW, "bar", DIM_TEXT, band_bars, numbers);

  // The form, by the band's phrase positions: 1, 5, 21 and 37. Its lines run
  // through the panels only, so that no label is crossed.
  struct Part {
    int position;
    const char* name;
  };
  const Part parts[] = {{1, "introduction"}, {5, "strain"}, {21, "strain again"}, {37, "ending"}};
  auto form_line = [&](int x) {
    img.rect(x, FORM_Y + 10, 2, UPPER + PANEL - FORM_Y - 10, FORM_LINE);
    img.rect(x, LOWER, 2, PANEL, FORM_LINE);
  };
  for (const Part& p : parts) {
    const int x = x_of(band_bars[static_cast<std::size_t>(p.position - 1)]);
    form_line(x);
    img.text(x + 6, FORM_Y, p.name, TEXT);
  }
  form_line(x_of(band_bars.back()));

  int legend_x = LEFT;
  for (int v : {1, 2, 3, 0}) {
    img.rect(legend_x, HEIGHT - 14, 12, 8, VOICE_COLOUR[v]);
    img.text(legend_x + 18, HEIGHT - 14, VOICE_NAME[v], TEXT);
    legend_x += 18 + text_width(VOICE_NAME[v]) + 24;
  }
  const std::string key = "a letter a Phrase, the same letter the same Phrase; one unit = 149 ms";
  img.text(width - RIGHT - text_width(key), HEIGHT - 14, key, DIM_TEXT);
  return tools::write_png(path, img) ? 0 : 1;
}
