#pragma once
// Builds Songs at compile time from a form a person reads: each voice as its
// string of phrase letters, one letter a phrase position, and its Phrases as
// note names and lengths. The bytes come out exactly as the music player
// walks them: a voice table and a tempo word, the title, the VoiceHeaders,
// the PhraseLists and the Phrases, every reference the offset of its target
// from the start of the segment the Song sits in.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bobblekin::song {

inline constexpr int VOICES = 4;
inline constexpr int MOST_PHRASES = 52;     // letters a to z, then A to Z
inline constexpr std::size_t CAPACITY = 4096;
inline constexpr std::uint8_t REST = 0x08;  // how every rest is written

// One voice: its Phrases by letter ("C3:2 D3:1 r:1", scientific pitch names
// with # or b, lengths in units), and the letters it plays them in.
struct VoiceSource {
  std::string_view form;
  std::uint16_t attenuation = 7;  // of its one section, on the sound generator
  std::array<std::string_view, MOST_PHRASES> phrases{};
};

struct SongSource {
  std::uint16_t tempo;
  std::array<VoiceSource, VOICES> voices;
};

// Where the pieces go. The player finds everything but the voice table and
// the tempo by reference, so any order plays the same.
struct SongLayout {
  std::string_view title;
  bool reversed = false;  // Phrases first, last voice's first, then lists, then headers
};

struct BuiltSong {
  std::array<std::uint8_t, CAPACITY> bytes{};
  std::size_t size = 0;
};

constexpr int letter_index(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return 26 + (c - 'A');
  throw "a phrase letter is a to z or A to Z";
}

// The PitchByte of a scientific pitch name: the note 1 to 12 (C to B) in the
// high nibble, the octave plus 3 in the low one, so that C3 is 0x16.
constexpr std::uint8_t pitch_byte(std::string_view name) {
  constexpr int NOTE_OF_LETTER[] = {10, 12, 1, 3, 5, 6, 8};  // A B C D E F G
  if (name == "r") return REST;
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') throw "a note is a letter A to G, then # or b, then the octave";
  int note = NOTE_OF_LETTER[name[0] - 'A'];
  std::size_t at = 1;
  if (name[at] == '#') ++note, ++at;
  else if (name[at] == 'b') --note, ++at;
  if (note < 1 || note > 12) throw "no note crosses the octave: write B#, Cb as C, B";
  if (at + 1 != name.size() || name[at] < '1' || name[at] > '9') throw "the octave is one digit, 1 to 9";
  const int nibble = name[at] - '0' + 3;
  if (nibble > 15) throw "octave too high";
  return static_cast<std::uint8_t>(note << 4 | nibble);
}

// Calls `note(word)` for every NoteWord of a Phrase's text, and returns how many.
template <typename F>
constexpr int for_each_note(std::string_view text, F note) {
  int count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) break;
    std::size_t end = i;
    while (end < text.size() && text[end] != ' ') ++end;
    const std::string_view token = text.substr(i, end - i);
    const std::size_t colon = token.find(':');
    if (colon == std::string_view::npos) throw "a note is NAME:UNITS";
    int units = 0;
    for (char c : token.substr(colon + 1)) {
      if (c < '0' || c > '9') throw "units are a number";
      units = units * 10 + (c - '0');
    }
    // The player forms the tick count on 8 bits: 32 units would be 0 ticks.
    if (units < 1 || units > 31) throw "a note lasts 1 to 31 units";
    note(static_cast<std::uint16_t>(pitch_byte(token.substr(0, colon)) << 8 | units));
    ++count;
    i = end;
  }
  return count;
}

constexpr int phrase_count(const VoiceSource& voice) {
  int count = 0;
  for (char c : voice.form) {
    const int k = letter_index(c);
    if (k > count) throw "phrase letters are first used in order: a, b, c, ...";
    if (k == count) ++count;
  }
  return count;
}

// How many Phrases each voice has, and each one's size in bytes.
struct SongSizes {
  std::array<int, VOICES> phrases{};
  std::array<std::array<std::size_t, MOST_PHRASES>, VOICES> phrase_size{};
};

constexpr SongSizes measure(const SongSource& source) {
  SongSizes sizes;
  for (int v = 0; v < VOICES; ++v) {
    const VoiceSource& voice = source.voices[v];
    sizes.phrases[v] = phrase_count(voice);
    if (voice.form.empty()) throw "every voice plays at least one phrase";
    for (int k = 0; k < sizes.phrases[v]; ++k) {
      const int notes = for_each_note(voice.phrases[k], [](std::uint16_t) {});
      if (notes == 0) throw "an empty Phrase would end its voice";
      sizes.phrase_size[v][k] = 2 + 2 * static_cast<std::size_t>(notes);
    }
    for (int k = sizes.phrases[v]; k < MOST_PHRASES; ++k)
      if (!voice.phrases[k].empty()) throw "a Phrase that the form never plays";
  }
  return sizes;
}

// Where each piece of the Song goes, from `at` on, and where the Song ends.
struct SongPlaces {
  std::array<std::size_t, VOICES> header_at{}, list_at{};
  std::array<std::array<std::size_t, MOST_PHRASES>, VOICES> phrase_at{};
  std::size_t end = 0;
};

constexpr SongPlaces place(const SongSource& source, const SongSizes& sizes, SongLayout layout, std::size_t at) {
  SongPlaces places;
  auto place_headers = [&] {
    for (int i = 0; i < VOICES; ++i) {
      const int v = layout.reversed ? VOICES - 1 - i : i;
      places.header_at[v] = at;
      at += 6;
    }
  };
  auto place_lists = [&] {
    for (int i = 0; i < VOICES; ++i) {
      const int v = layout.reversed ? VOICES - 1 - i : i;
      places.list_at[v] = at;
      at += 2 + 2 * source.voices[v].form.size();
    }
  };
  auto place_phrases = [&] {
    for (int i = 0; i < VOICES; ++i) {
      const int v = layout.reversed ? VOICES - 1 - i : i;
      for (int j = 0; j < sizes.phrases[v]; ++j) {
        const int k = layout.reversed ? sizes.phrases[v] - 1 - j : j;
        places.phrase_at[v][k] = at;
        at += sizes.phrase_size[v][k];
      }
    }
  };
  if (layout.reversed) {
    place_phrases();
    place_lists();
    place_headers();
  } else {
    place_headers();
    place_lists();
    place_phrases();
  }
  places.end = at;
  return places;
}

constexpr BuiltSong build_song(const SongSource& source, std::uint16_t base, SongLayout layout) {
  BuiltSong out;
  auto put = [&](std::size_t at, std::uint16_t w) {
    out.bytes[at] = static_cast<std::uint8_t>(w);
    out.bytes[at + 1] = static_cast<std::uint8_t>(w >> 8);
  };
  auto ref = [&](std::size_t at) { return static_cast<std::uint16_t>(base + at); };

  std::size_t at = 10;
  for (char c : layout.title) out.bytes[at++] = static_cast<std::uint8_t>(c);
  out.bytes[at++] = '$';

  // Sizes first, so that every piece's place is known before anything refers to it.
  const SongSizes sizes = measure(source);
  const SongPlaces places = place(source, sizes, layout, at);
  if (places.end > CAPACITY) throw "the Song is larger than the builder holds";
  out.size = places.end;

  put(8, source.tempo);
  for (int v = 0; v < VOICES; ++v) {
    const VoiceSource& voice = source.voices[v];
    const std::size_t header = places.header_at[v], list = places.list_at[v];
    put(2 * static_cast<std::size_t>(v), ref(header));
    put(header, 1);  // one section
    put(header + 2, voice.attenuation);
    put(header + 4, ref(list));
    put(list, static_cast<std::uint16_t>(voice.form.size()));
    for (std::size_t p = 0; p < voice.form.size(); ++p)
      put(list + 2 + 2 * p, ref(places.phrase_at[v][letter_index(voice.form[p])]));
    for (int k = 0; k < sizes.phrases[v]; ++k) {
      std::size_t w = places.phrase_at[v][k] + 2;
      const int notes = for_each_note(voice.phrases[k], [&](std::uint16_t word) {
        put(w, word);
        w += 2;
      });
      put(places.phrase_at[v][k], static_cast<std::uint16_t>(notes));
    }
  }
  return out;
}

}  // namespace bobblekin::song
