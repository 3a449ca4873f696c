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
// The notes are read from the tune's bytes by reference, as the music player
// reads them.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

// Every note of a voice with its start in units, and where its phrases begin.
void read_voice(int voice, std::vector<Note>& notes, std::vector<int>& boundaries) {
  const std::uint16_t header = word(static_cast<std::uint16_t>(bobblekin::IMAGE_TITLE_TUNE + 2 * voice));
  int unit = 0;
  for (std::uint16_t s = 0; s < word(header); ++s) {
    const std::uint16_t list = word(static_cast<std::uint16_t>(header + 4 + 4 * s));
    for (std::uint16_t p = 0; p < word(list); ++p) {
      const std::uint16_t phrase = word(static_cast<std::uint16_t>(list + 2 + 2 * p));
      boundaries.push_back(unit);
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

constexpr int UNIT_PX = 3;
constexpr int ROW_PX = 5;
constexpr int LEFT = 64, RIGHT = 24, TOP = 64, GAP = 36, BOTTOM = 40;
constexpr int LOW = 6 * 12;       // C3
constexpr int HIGH = 10 * 12 + 8;  // A7, just above the highest note
constexpr int PANEL = (HIGH - LOW) * ROW_PX;
constexpr int UNITS = 540;

constexpr Rgb BACKGROUND{24, 26, 34}, BAR_SHADE{32, 35, 46}, GRID{54, 58, 74}, FORM_LINE{170, 170, 190},
    TEXT{220, 220, 230}, DIM_TEXT{140, 144, 160};
constexpr Rgb VOICE_COLOUR[4] = {{255, 200, 60}, {255, 95, 110}, {80, 200, 255}, {120, 230, 120}};
const char* const VOICE_NAME[4] = {"PC speaker", "melody", "harmony", "bass"};

int x_of(int unit) { return LEFT + unit * UNIT_PX; }
int y_of(int panel_top, int semi) { return panel_top + (HIGH - 1 - semi) * ROW_PX; }

void draw_panel(Image& img, int top, const std::string& title, const std::vector<Note>& notes, const std::vector<int>& bars,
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
  img.text(LEFT, top + 4, title, DIM_TEXT);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "tune_roll.png";
  std::vector<Note> band, speaker;
  std::vector<int> band_bars, speaker_bars, unused;
  read_voice(0, speaker, speaker_bars);
  for (int v = 3; v >= 1; --v) read_voice(v, band, v == 1 ? band_bars : unused);

  const int width = LEFT + UNITS * UNIT_PX + RIGHT;
  const int height = TOP + PANEL + GAP + PANEL + BOTTOM;
  Image img(width, height, BACKGROUND);
  const int upper = TOP, lower = TOP + PANEL + GAP;
  draw_panel(img, upper, "PCjr sound generator: three voices", band, band_bars, band_bars);
  draw_panel(img, lower, "PC speaker: one voice", speaker, band_bars, speaker_bars);

  img.text(LEFT, 12, "The Bobblekin Blues", TEXT, 2);

  // The form, by the band's phrase positions: 1, 5, 21 and 37.
  struct Part {
    int position;
    const char* name;
  };
  const Part parts[] = {{1, "introduction"}, {5, "strain"}, {21, "strain again"}, {37, "ending"}};
  for (const Part& p : parts) {
    const int x = x_of(band_bars[static_cast<std::size_t>(p.position - 1)]);
    img.rect(x, TOP - 4, 2, height - TOP - BOTTOM + 8, FORM_LINE);
    img.text(x + 6, TOP - 20, p.name, TEXT);
  }
  img.rect(x_of(band_bars.back()), TOP - 4, 2, height - TOP - BOTTOM + 8, FORM_LINE);
  for (std::size_t b = 0; b + 1 < band_bars.size(); b += 4)
    img.text(x_of(band_bars[b]) + 2, height - BOTTOM + 8, std::to_string(b + 1), DIM_TEXT);

  int legend_x = LEFT;
  for (int v : {1, 2, 3, 0}) {
    img.rect(legend_x, height - 14, 12, 8, VOICE_COLOUR[v]);
    img.text(legend_x + 18, height - 14, VOICE_NAME[v], TEXT);
    legend_x += 18 + 8 * static_cast<int>(std::string(VOICE_NAME[v]).size()) + 24;
  }
  img.text(width - RIGHT - 8 * 27, height - 14, "bars; one unit = 149 ms", DIM_TEXT);
  return tools::write_png(path, img) ? 0 : 1;
}
