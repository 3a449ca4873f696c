// The guard of the title tune: every figure the tune must keep, computed from
// the bytes the program carries, not from the source they were built from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell/program_image.h"
#include "sound/music_driver.h"

namespace bobblekin {
namespace {

constexpr int POSITIONS = 44;

struct Note {
  std::uint8_t pitch;
  int units;
  bool rest() const { return (pitch >> 4) == 0; }
};

// Pitch as a count of semitones, so that notes compare by how high they sound.
int height(std::uint8_t pitch) { return (pitch & 0x0F) * 12 + (pitch >> 4); }

int units_of(const std::vector<Note>& phrase) {
  int units = 0;
  for (const Note& n : phrase) units += n.units;
  return units;
}

// The tune read back by reference, as the music player walks it.
class TuneReader {
 public:
  std::uint16_t word(std::uint16_t reference) const {
    const std::size_t at = static_cast<std::size_t>(reference - IMAGE_TITLE_TUNE);
    EXPECT_LT(at + 1, TITLE_TUNE.size()) << "a reference leaves the tune";
    if (at + 1 >= TITLE_TUNE.size()) return 0;
    return static_cast<std::uint16_t>(TITLE_TUNE[at] | TITLE_TUNE[at + 1] << 8);
  }
  std::uint16_t at(std::size_t offset) const { return word(static_cast<std::uint16_t>(IMAGE_TITLE_TUNE + offset)); }
  std::uint16_t header(int voice) const { return at(2 * static_cast<std::size_t>(voice)); }
  std::uint16_t phrase_list(int voice) const { return word(static_cast<std::uint16_t>(header(voice) + 4)); }
  // The Phrase references of a voice's first (and only) section.
  std::vector<std::uint16_t> references(int voice) const {
    const std::uint16_t list = phrase_list(voice);
    std::vector<std::uint16_t> refs;
    for (std::uint16_t i = 0; i < word(list); ++i) refs.push_back(word(static_cast<std::uint16_t>(list + 2 + 2 * i)));
    return refs;
  }
  std::vector<Note> phrase(std::uint16_t reference) const {
    std::vector<Note> notes;
    for (std::uint16_t i = 0; i < word(reference); ++i) {
      const std::uint16_t w = word(static_cast<std::uint16_t>(reference + 2 + 2 * i));
      notes.push_back({static_cast<std::uint8_t>(w >> 8), w & 0xFF});
    }
    return notes;
  }
  std::vector<std::vector<Note>> played(int voice) const {
    std::vector<std::vector<Note>> out;
    for (std::uint16_t r : references(voice)) out.push_back(phrase(r));
    return out;
  }
  // The form as letters: each distinct Phrase a letter, in order of first use.
  std::string letters(int voice) const {
    static const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::map<std::uint16_t, char> named;
    std::string form;
    for (std::uint16_t r : references(voice)) {
      if (!named.count(r)) named[r] = alphabet[named.size()];
      form += named[r];
    }
    return form;
  }
};

TEST(TitleTune, LayoutIsTheVoiceTableTempoTitleHeadersListsAndPhrasesInOrder) {
  const TuneReader t;
  ASSERT_EQ(TITLE_TUNE.size(), 2008u);
  EXPECT_EQ(t.at(8), 0x5700);
  const std::string title(TITLE_TUNE.begin() + 10, TITLE_TUNE.begin() + 30);
  EXPECT_EQ(title, "The Bobblekin Blues$");

  std::uint16_t expected = IMAGE_TITLE_TUNE + 30;
  for (int v = 0; v < 4; ++v, expected += 6) {
    EXPECT_EQ(t.header(v), expected) << v;
    EXPECT_EQ(t.word(t.header(v)), 1) << "one section";
    EXPECT_EQ(t.word(static_cast<std::uint16_t>(t.header(v) + 2)), 7) << "at attenuation 7";
  }
  for (int v = 0; v < 4; ++v, expected += 90) {
    EXPECT_EQ(t.phrase_list(v), expected) << v;
    EXPECT_EQ(t.word(t.phrase_list(v)), POSITIONS);
  }
  // The Phrases follow back to back: voice 0's in order of first use, then
  // voice 1's and so on, to the last byte, none shared between voices. Each
  // holds 1 to 11 NoteWords, and the longest the whole 11.
  std::size_t longest = 0;
  for (int v = 0; v < 4; ++v) {
    std::set<std::uint16_t> seen;
    for (std::uint16_t r : t.references(v)) {
      if (!seen.insert(r).second) continue;
      EXPECT_EQ(r, expected) << "voice " << v;
      const std::size_t count = t.word(r);
      EXPECT_GE(count, 1u);
      EXPECT_LE(count, 11u);
      longest = std::max(longest, count);
      expected = static_cast<std::uint16_t>(expected + 2 + 2 * count);
    }
  }
  EXPECT_EQ(longest, 11u);
  EXPECT_EQ(expected, IMAGE_TITLE_TUNE + 2008);
}

TEST(TitleTune, FirstPhraseOfTheSpeakerVoiceIsTheWorkedExample) {
  const TuneReader t;
  const std::uint16_t first = t.references(0).front();
  const std::vector<std::uint8_t> expected = {0x08, 0x00, 0x02, 0x16, 0x01, 0x36, 0x02, 0x46, 0x01,
                                              0x56, 0x02, 0x66, 0x01, 0xA6, 0x02, 0xB6, 0x01, 0xC6};
  const auto begin = TITLE_TUNE.begin() + (first - IMAGE_TITLE_TUNE);
  EXPECT_EQ(std::vector<std::uint8_t>(begin, begin + 18), expected);
}

TEST(TitleTune, EachVoiceKeepsItsFigures) {
  struct Figures {
    const char* form;
    std::size_t distinct;
    int notewords, rests, units, lowest, highest;
    std::set<int> durations, octaves;
  };
  const Figures expected[4] = {
      {"abacdefghifjklmnopqrstfguvfjklmnopqwopxyopzA", 27, 354, 51, 534, 0x16, 0x8A, {1, 2, 3, 4, 13}, {6, 7, 8, 9, 10}},
      {"abacdefgdefhijklmnopqrfgdsfhijklmnotmuvwmuxy", 25, 312, 75, 540, 0x87, 0x8A, {1, 2, 3, 4, 5, 6, 13}, {7, 8, 9, 10}},
      {"abacdefghefijklmnopqrsfgtufijklmnopvwxyzAxBC", 29, 190, 83, 540, 0x27, 0x8A,
       {1, 2, 3, 4, 5, 6, 8, 9, 11, 12, 13}, {7, 8, 9, 10}},
      {"abacdefgdhijkklmnopqdrfgdsijkklmnoptuvwxyvzA", 27, 257, 51, 540, 0x16, 0x97, {1, 2, 3, 4, 5, 6, 9, 13}, {6, 7}},
  };
  const TuneReader t;
  for (int v = 0; v < 4; ++v) {
    const Figures& e = expected[v];
    EXPECT_EQ(t.letters(v), e.form) << v;
    const std::vector<std::uint16_t> refs = t.references(v);
    EXPECT_EQ(std::set<std::uint16_t>(refs.begin(), refs.end()).size(), e.distinct) << v;
    int notewords = 0, rests = 0, units = 0;
    std::uint8_t lowest = 0xFF, highest = 0x00;
    bool first_note = true;
    std::set<int> durations, octaves;
    for (const auto& phrase : t.played(v)) {
      for (const Note& n : phrase) {
        ++notewords;
        units += n.units;
        durations.insert(n.units);
        if (n.rest()) {
          ++rests;
          EXPECT_EQ(n.pitch, 0x08) << "every rest is written 08h";
          continue;
        }
        octaves.insert(n.pitch & 0x0F);
        if (first_note || height(n.pitch) < height(lowest)) lowest = n.pitch;
        if (first_note || height(n.pitch) > height(highest)) highest = n.pitch;
        first_note = false;
      }
    }
    EXPECT_EQ(notewords, e.notewords) << v;
    EXPECT_EQ(rests, e.rests) << v;
    EXPECT_EQ(units, e.units) << v;
    EXPECT_EQ(units * TICKS_PER_UNIT + 1, v == 0 ? 4273 : 4321) << "ends at tick, voice " << v;
    EXPECT_EQ(lowest, e.lowest) << v;
    EXPECT_EQ(highest, e.highest) << v;
    EXPECT_EQ(durations, e.durations) << v;
    EXPECT_EQ(octaves, e.octaves) << v;
  }
}

TEST(TitleTune, PhraseLengthsAgreeAcrossTheVoices) {
  const TuneReader t;
  // Voices 1 to 3: twelve units a bar, pushes of one unit into bars 18, 34,
  // 38 and 42, and a last bar of 24 ending on a 13-unit note and a 6-unit rest.
  std::map<int, int> band = {{17, 11}, {33, 11}, {37, 11}, {41, 11}, {18, 13}, {34, 13}, {38, 13}, {42, 13}, {44, 24}};
  std::map<int, int> speaker = {{17, 14}, {18, 10}, {33, 14}, {34, 10}, {37, 14}, {38, 10}, {41, 14},
                                {42, 10}, {19, 13}, {20, 11}, {35, 13}, {36, 11}, {44, 18}};
  for (int v = 0; v < 4; ++v) {
    const auto played = t.played(v);
    for (int p = 1; p <= POSITIONS; ++p) {
      const auto& lengths = v == 0 ? speaker : band;
      const int expected = lengths.count(p) ? lengths.at(p) : 12;
      EXPECT_EQ(units_of(played[static_cast<std::size_t>(p - 1)]), expected) << "voice " << v << " position " << p;
    }
    const std::vector<Note>& last = played.back();
    if (v == 0) {
      EXPECT_EQ(last.back().units, 13);
      EXPECT_FALSE(last.back().rest());
    } else {
      ASSERT_GE(last.size(), 2u);
      EXPECT_TRUE(last.back().rest());
      EXPECT_EQ(last.back().units, 6);
      EXPECT_EQ(last[last.size() - 2].units, 13);
    }
  }
  // So the speaker's bar lines fall 1 or 3 units late at six places, and it ends 6 units early.
  int late = 0;
  int speaker_at = 0, band_at = 0;
  const auto v0 = t.played(0), v1 = t.played(1);
  for (int p = 0; p < POSITIONS - 1; ++p) {
    speaker_at += units_of(v0[static_cast<std::size_t>(p)]);
    band_at += units_of(v1[static_cast<std::size_t>(p)]);
    if (speaker_at != band_at) {
      ++late;
      EXPECT_TRUE(speaker_at - band_at == 1 || speaker_at - band_at == 3) << p + 1;
    }
  }
  EXPECT_EQ(late, 6);
}

TEST(TitleTune, SpeakerArrangementBorrowsFromMelodyAndBassInItsOwnPhrases) {
  const TuneReader t;
  const auto speaker = t.played(0), melody = t.played(1), harmony = t.played(2), bass = t.played(3);
  auto same = [](const std::vector<Note>& a, const std::vector<Note>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Note& x, const Note& y) { return x.pitch == y.pitch && x.units == y.units; });
  };
  int as_melody = 0, as_bass = 0;
  for (std::size_t p = 0; p < POSITIONS; ++p) {
    as_melody += same(speaker[p], melody[p]);
    as_bass += same(speaker[p], bass[p]);
    EXPECT_FALSE(same(speaker[p], harmony[p])) << p + 1;
  }
  EXPECT_EQ(as_melody, 7);
  EXPECT_EQ(as_bass, 3);
}

TEST(TitleTune, FiftyOnePhrasesArePlayedMoreThanOnce) {
  const TuneReader t;
  int repeated = 0;
  for (int v = 0; v < 4; ++v) {
    std::map<std::uint16_t, int> plays;
    for (std::uint16_t r : t.references(v)) ++plays[r];
    for (const auto& [r, n] : plays) repeated += n > 1;
  }
  EXPECT_EQ(repeated, 51);
}

TEST(TitleTune, FormIsIntroductionStrainStrainAgainAndEnding) {
  const TuneReader t;
  for (int v = 0; v < 4; ++v) {
    const std::string f = t.letters(v);
    EXPECT_EQ(f[0], f[2]) << "the introduction's first bar comes back as its third, voice " << v;
    int replaced = 0;
    for (int i = 0; i < 16; ++i) {
      if (f[static_cast<std::size_t>(4 + i)] == f[static_cast<std::size_t>(20 + i)]) continue;
      ++replaced;
      EXPECT_TRUE(i == 0 || i == 1 || i == 4 || i == 5 || i == 15) << "voice " << v << " strain bar " << i + 1;
    }
    EXPECT_LE(replaced, 5);
    EXPECT_EQ(f[37], f[41]) << "the ending's halves share their second bar, voice " << v;
    if (v <= 1) {
      EXPECT_EQ(f[36], f[40]) << "and, in voices 0 and 1, their first";
    }
  }
}

TEST(TitleTune, EveryNoteKeepsWithinWhatThePlayerAndItsVoiceAllow) {
  const TuneReader t;
  for (int v = 0; v < 4; ++v) {
    for (const auto& phrase : t.played(v)) {
      for (const Note& n : phrase) {
        EXPECT_GE(n.units, 1);
        EXPECT_LE(n.units, 31) << "the tick count is formed on 8 bits";
        if (n.rest()) continue;
        EXPECT_LE(n.pitch >> 4, 12);
        if (v == 0) {
          EXPECT_GE(n.pitch & 0x0F, 4) << "the speaker's table starts at octave nibble 4";
        } else {
          EXPECT_GE(music_chip_divisor(n.pitch), 1);
          EXPECT_LT(music_chip_divisor(n.pitch), 1024) << "voice " << v << " pitch " << std::hex << int(n.pitch);
        }
      }
    }
  }
}

// The chord of a moment, with a note that starts on a bar's last unit
// counted with the next bar: that is where the band pushes. A bar's second
// chord, after a space, holds its fourth beat.
int chord_root(int unit) {
  const int bar = std::min(unit / 12, POSITIONS - 1);
  const std::string_view chords = TITLE_TUNE_CHORDS[static_cast<std::size_t>(bar)];
  const std::size_t space = chords.find(' ');
  const bool fourth_beat = unit / 12 == bar && unit % 12 >= 9;
  const std::string_view chord = space != std::string_view::npos && fourth_beat ? chords.substr(space + 1) : chords;
  static const std::map<char, int> roots = {{'C', 0}, {'D', 2}, {'F', 5}, {'G', 7}};
  return roots.at(chord[0]);
}

TEST(TitleTune, TheChordTableNamesTheTurnToD7InBars16And32) {
  for (int bar = 1; bar <= POSITIONS; ++bar) {
    const std::string_view chords = TITLE_TUNE_CHORDS[static_cast<std::size_t>(bar - 1)];
    EXPECT_EQ(chords == "C7 D7", bar == 16 || bar == 32) << "bar " << bar << ": " << chords;
  }
}

TEST(TitleTune, PartsAgreeWithTheChordOfEveryBar) {
  const TuneReader t;
  for (int v = 0; v < 4; ++v) {
    int unit = 0;
    for (const auto& phrase : t.played(v)) {
      for (const Note& n : phrase) {
        const int start = unit;
        unit += n.units;
        if (n.rest()) continue;
        const int pitch_class = ((n.pitch >> 4) - 1) % 12;
        const int root = chord_root(start % 12 == 11 ? start + 1 : start);
        const int interval = (pitch_class - root + 12) % 12;
        // A note held a beat or more is a chord tone of the dominant seventh
        // (root, third, fifth, seventh) or its ninth or thirteenth.
        if (n.units >= 3) {
          EXPECT_TRUE(interval == 0 || interval == 4 || interval == 7 || interval == 10 || interval == 2 || interval == 9)
              << "voice " << v << " unit " << start << " interval " << interval;
        }
        // And so is every note on the fourth beat of a bar that turns to
        // another chord there: the table says what is played.
        if (start % 12 >= 9 && start % 12 < 11 && TITLE_TUNE_CHORDS[static_cast<std::size_t>(start / 12)].size() > 2) {
          EXPECT_TRUE(interval == 0 || interval == 4 || interval == 7 || interval == 10 || interval == 2 || interval == 9)
              << "voice " << v << " unit " << start << " on the fourth beat, interval " << interval;
        }
        // The bass stands on the root or the fifth at every bar line.
        if (v == 3 && start % 12 == 0) {
          EXPECT_TRUE(interval == 0 || interval == 7) << "bass at bar " << start / 12 + 1;
        }
      }
    }
  }
}

// What sounds in each unit of a voice: its pitch, or 0 where it rests.
std::vector<std::uint8_t> unit_by_unit(const TuneReader& t, int voice) {
  std::vector<std::uint8_t> at;
  for (const auto& phrase : t.played(voice))
    for (const Note& n : phrase) at.insert(at.end(), static_cast<std::size_t>(n.units), n.rest() ? 0 : n.pitch);
  return at;
}

// The sound generator's three parts sound at one level on one waveform, so
// the ear takes the top line for the tune: the harmony never sounds above
// the melody (a unison is one line), and never on the bass's very note.
TEST(TitleTune, TheHarmonyStaysUnderTheMelodyAndOffTheBass) {
  const TuneReader t;
  const auto melody = unit_by_unit(t, 1), harmony = unit_by_unit(t, 2), bass = unit_by_unit(t, 3);
  for (std::size_t u = 0; u < harmony.size(); ++u) {
    if (harmony[u] == 0) continue;
    if (melody[u] != 0) {
      EXPECT_LE(height(harmony[u]), height(melody[u])) << "bar " << u / 12 + 1 << " unit " << u % 12;
    }
    if (bass[u] != 0) {
      EXPECT_NE(harmony[u], bass[u]) << "bar " << u / 12 + 1 << " unit " << u % 12;
    }
  }
}

// A walking bass steps and skips: from one note to the next (across its
// rests and its bar lines) it never leaps more than a sixth, nor a tritone;
// it reaches its chord tones by steps, thirds, fourths and fifths.
TEST(TitleTune, TheBassWalksWithoutLeapsBeyondASixthOrATritone) {
  const TuneReader t;
  int previous = -1, unit = 0;
  for (const auto& phrase : t.played(3)) {
    for (const Note& n : phrase) {
      if (!n.rest()) {
        if (previous >= 0) {
          const int leap = std::abs(height(n.pitch) - previous);
          EXPECT_LE(leap, 9) << "bar " << unit / 12 + 1 << " unit " << unit % 12;
          EXPECT_NE(leap, 6) << "a tritone, bar " << unit / 12 + 1 << " unit " << unit % 12;
        }
        previous = height(n.pitch);
      }
      unit += n.units;
    }
  }
}

// The bass and the melody are the outer voices: from one moment to the next
// they never move together from an octave (or unison) to another, which
// would make the two one line for that stretch. The moments are every unit
// where either voice starts a note with both sounding, and every note of the
// bass with the melody's note above it (a melody rest there breaks the line).
TEST(TitleTune, TheMelodyAndTheBassMoveInNoParallelOctaves) {
  const TuneReader t;
  const auto melody = unit_by_unit(t, 1), bass = unit_by_unit(t, 3);
  std::vector<bool> starts(melody.size(), false), bass_starts(melody.size(), false);
  for (int v : {1, 3}) {
    int unit = 0;
    for (const auto& phrase : t.played(v)) {
      for (const Note& n : phrase) {
        if (!n.rest()) (v == 3 ? bass_starts : starts)[static_cast<std::size_t>(unit)] = true;
        unit += n.units;
      }
    }
  }
  const auto octave = [&](std::size_t u) { return (height(melody[u]) - height(bass[u])) % 12 == 0; };
  const auto parallel = [&](std::size_t from, std::size_t to) {
    return octave(from) && octave(to) && melody[from] != melody[to] && bass[from] != bass[to];
  };
  std::size_t moment = 0, bass_note = 0;
  bool have_moment = false, have_bass_note = false;
  for (std::size_t u = 0; u < melody.size(); ++u) {
    const bool both = melody[u] != 0 && bass[u] != 0;
    if (both && (starts[u] || bass_starts[u])) {
      EXPECT_FALSE(have_moment && parallel(moment, u)) << "bar " << u / 12 + 1 << " unit " << u % 12;
      moment = u;
      have_moment = true;
    }
    if (bass_starts[u]) {
      EXPECT_FALSE(both && have_bass_note && parallel(bass_note, u))
          << "on the bass's notes, bar " << u / 12 + 1 << " unit " << u % 12;
      bass_note = u;
      have_bass_note = both;
    }
  }
}

// The chip's divisors have only ten bits, so its highest notes are tens of
// cents off. From one melody note to the next, and between the melody and
// the harmony sounding with it, no interval may come out more than 20 cents
// away from its tempered size.
TEST(TitleTune, TheChipsHighNotesMakeNoBadlyTunedIntervals) {
  constexpr double CHIP_HZ = 3579545.0;
  const auto cents = [](std::uint8_t pitch) {
    const double hz = CHIP_HZ / (32.0 * music_chip_divisor(pitch));
    return 1200.0 * std::log2(hz / 440.0) - 100.0 * (height(pitch) - height(0xA8));  // off its A440 tempered pitch
  };
  const TuneReader t;
  const auto melody = unit_by_unit(t, 1), harmony = unit_by_unit(t, 2);
  std::uint8_t previous = 0;
  for (std::size_t u = 0; u < melody.size(); ++u) {
    const std::uint8_t m = melody[u];
    if (m != 0 && previous != 0 && m != previous) {
      EXPECT_LT(std::abs(cents(m) - cents(previous)), 20.0) << "melody into bar " << u / 12 + 1 << " unit " << u % 12;
    }
    if (m != 0) previous = m;
    if (m != 0 && harmony[u] != 0) {
      EXPECT_LT(std::abs(cents(m) - cents(harmony[u])), 20.0)
          << "with the harmony, bar " << u / 12 + 1 << " unit " << u % 12;
    }
  }
}

}  // namespace
}  // namespace bobblekin
