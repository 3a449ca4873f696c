#pragma once
// The title tune, "The Bobblekin Blues": a swinging sixteen-bar blues in C.
//
// The feel is 12/8: a duration unit is one swung eighth (149 ms at the
// tune's tempo), a beat is three of them, played long-short as 2 + 1, and
// every Phrase is one bar of four beats, 12 units. The form is the same in
// every voice:
//   bars  1- 4  introduction   C7  F7  C7  G7
//   bars  5-20  strain         C7  F7  C7  G7 | C7  F7  C7  C7 | F7  F7  C7  C7-D7 | G7  F7  C7  G7
//   bars 21-36  the strain again, a few of its bars new
//   bars 37-44  ending         G7  F7  C7  G7 | G7  F7  C7  C7, the last bar held twice as long
// Where the G7 of bars 17, 33, 37 and 41 goes to F7 the band pushes: the F7
// arrives one unit early, on the last eighth of the G7 bar, so those bars
// hold 11 units and the next ones 13. The speaker alone ties its push over
// the bar line instead and lets it go a beat later.
//
// Each voice is its form, one letter a bar (a letter that comes back plays
// the same Phrase again), and its Phrases in the order of their letters,
// one a line: scientific pitch names (C4 is middle C), # or b, a colon and
// the length in units; "r" is a rest. The comment after a Phrase gives its
// letter, the bars it plays in and their chord.
#include <array>
#include <cstdint>
#include <string_view>

#include "data/song_builder.h"

namespace bobblekin {

inline constexpr std::string_view TITLE_TUNE_TITLE = "The Bobblekin Blues";
inline constexpr std::uint16_t TITLE_TUNE_TEMPO = 0x5700;  // 53.6 ticks a second

// The chord of every bar, in C. A second chord after a space sounds on the
// bar's fourth beat: in bars 16 and 32 the bass and the melody turn to D7,
// the dominant of the G7 that follows.
inline constexpr std::array<std::string_view, 44> TITLE_TUNE_CHORDS = {
    "C7", "F7", "C7", "G7",                                                                          // introduction
    "C7", "F7", "C7", "G7", "C7", "F7", "C7", "C7", "F7", "F7", "C7", "C7 D7", "G7", "F7", "C7", "G7",  // strain
    "C7", "F7", "C7", "G7", "C7", "F7", "C7", "C7", "F7", "F7", "C7", "C7 D7", "G7", "F7", "C7", "G7",  // again
    "G7", "F7", "C7", "G7", "G7", "F7", "C7", "C7",                                                  // ending
};

namespace title_tune {

// Voice 0, the PC's speaker alone: one voice that carries the tune by
// itself. The bass walks in alone (the same notes as the bass part's first
// two bars), then the melody plays with bass notes dropped into its gaps on
// the strong beats, so that one square wave gives melody and harmony both.
// It leans on the next bar where the band pushes, and closes without the
// band's last rest.
inline constexpr song::VoiceSource SPEAKER_ARRANGEMENT = {
    .form = "abacdefghifjklmnopqrstfguvfjklmnopqwopxyopzA",
    .phrases = {
        "C3:2 D3:1 D#3:2 E3:1 F3:2 A3:1 A#3:2 B3:1",          // a  1, 3  C7
        "C4:2 r:1 A3:2 r:1 F3:2 r:1 D3:2 Db3:1",              // b  2  F7
        "G3:2 F5:1 B5:2 D6:1 r:1 B5:1 G5:1 F5:2 D3:1",        // c  4  G7
        "C3:1 r:1 G5:1 C6:2 Bb5:1 G5:2 Eb5:1 E5:2 C4:1",      // d  5  C7
        "F3:1 A5:2 C6:1 Eb6:2 C6:1 A5:2 F5:1 r:2",            // e  6  F7
        "G5:2 r:1 E5:2 C5:1 Bb4:2 C5:1 r:3",                  // f  7, 11, 23, 27  C7
        "G3:2 r:1 D5:2 F5:1 B5:2 A5:1 G5:1 F5:1 D3:1",        // g  8, 24  G7
        "C3:1 r:1 G5:1 C6:2 Bb5:1 G5:2 Eb5:1 E5:2 r:1",       // h  9  C7
        "F3:1 A5:2 C6:1 Eb6:1 r:1 C6:1 A5:2 F5:1 D3:2",       // i  10  F7
        "C6:2 Bb5:1 G5:2 E5:1 C3:2 E5:1 G5:1 A5:1 Bb5:1",     // j  12, 28  C7
        "A5:2 r:1 C6:2 r:1 A5:2 F5:1 Eb5:2 C5:1",             // k  13, 29  F7
        "F3:1 r:1 Ab5:1 A5:2 C6:1 Eb6:2 C6:1 F3:2 r:1",       // l  14, 30  F7
        "E6:2 C6:1 Bb5:2 G5:1 E5:1 r:1 G5:1 C3:2 r:1",        // m  15, 31  C7
        "C3:2 G3:1 E5:2 G5:1 Bb5:2 B5:1 D6:2 r:1",            // n  16, 32  C7, D7
        "D6:3 G5:2 F5:1 D5:2 r:1 G3:2 C6:3",                  // o  17, 33, 37, 41  G7
        "A5:2 F5:1 Eb5:2 C5:1 r:1 F3:2 E3:1",                 // p  18, 34, 38, 42  F7
        "C3:2 G5:1 C6:2 C4:1 Bb5:2 G5:1 r:1 E5:2 D5:1",       // q  19, 35  C7
        "B4:2 D5:1 F5:2 D5:1 B4:1 G4:4",                      // r  20  G7
        "E6:2 G6:1 C7:1 r:1 Bb6:1 G6:2 Eb6:1 E6:2 C3:1",      // s  21  C7
        "F3:1 A6:2 C7:1 Eb7:1 r:1 C7:1 A6:2 F6:1 r:2",        // t  22  F7
        "C3:1 r:1 G5:1 C6:2 Bb5:1 G5:2 Eb5:1 E5:2 G3:1",      // u  25  C7
        "F3:1 A5:2 C6:1 Eb6:2 F6:1 Eb6:2 C6:1 r:2",           // v  26  F7
        "D6:2 F6:1 G6:2 A6:1 F6:2 D6:1 B5:2",                 // w  36  G7
        "G6:1 r:1 E6:1 C6:2 Bb5:1 G5:1 E5:1 C5:1 C3:1 E3:1 G3:1", // x  39  C7
        "G3:1 r:1 D3:1 B5:2 D6:1 F6:2 G6:1 B6:3",             // y  40  G7
        "G6:1 Bb6:1 D7:1 G7:3 D7:1 Bb6:1 G6:1 r:3",           // z  43  C7
        "G5:2 A5:1 Bb5:1 B5:1 C6:13",                         // A  44  C7
    },
};

// Voice 1, the sound generator's first channel: the melody, from G4 to G7.
// Its call-and-answer figures lean on the blue notes (Eb against E, Bb), and
// the second strain goes up an octave before coming home.
inline constexpr song::VoiceSource MELODY = {
    .form = "abacdefgdefhijklmnopqrfgdsfhijklmnotmuvwmuxy",
    .phrases = {
        "C6:3 G5:2 A5:1 Bb5:2 r:1 G5:2 E5:1",            // a  1, 3  C7
        "F5:2 A5:1 C6:2 A5:1 Eb5:4 r:2",                 // b  2  F7
        "D5:2 r:1 B5:2 D6:1 r:1 B5:1 G5:1 F5:1 r:2",     // c  4  G7
        "E5:2 G5:1 C6:2 r:1 G5:2 Eb5:1 E5:2 r:1",        // d  5, 9, 25  C7
        "r:1 A5:2 r:1 Eb6:2 C6:1 A5:2 F5:1 r:2",         // e  6, 10  F7
        "G5:2 r:1 E5:2 C5:1 Bb4:2 C5:1 r:3",             // f  7, 11, 23, 27  C7
        "r:3 D5:2 F5:1 B5:2 A5:1 G5:2 F5:1",             // g  8, 24  G7
        "C6:2 Bb5:1 G5:2 r:1 C5:2 E5:1 G5:2 Bb5:1",      // h  12, 28  C7
        "A5:2 r:1 C6:2 r:1 A5:2 F5:1 Eb5:2 C5:1",        // i  13, 29  F7
        "F5:2 Ab5:1 A5:2 C6:1 Eb6:2 r:1 C6:1 r:2",       // j  14, 30  F7
        "E6:2 C6:1 Bb5:2 G5:1 E5:2 r:1 G5:1 r:2",        // k  15, 31  C7
        "r:3 E5:2 G5:1 Bb5:2 B5:1 D6:2 r:1",             // l  16, 32  C7, D7
        "D6:3 G5:2 F5:1 D5:2 r:3",                       // m  17, 33, 37, 41  G7
        "C6:3 r:1 A5:2 F5:1 Eb5:2 C5:1 r:3",             // n  18, 34  F7
        "E5:2 r:1 C6:6 r:3",                             // o  19, 35  C7
        "r:3 B4:2 D5:1 F5:2 D5:1 B4:1 G4:2",             // p  20  G7
        "E6:2 G6:1 C7:1 r:1 Bb6:1 G6:2 Eb6:1 E6:2 r:1",  // q  21  C7
        "r:1 A6:2 D7:1 Eb7:2 D7:1 A6:2 F6:1 r:2",        // r  22  F7
        "r:1 A5:2 r:1 Eb6:2 F6:1 Eb6:5",                 // s  26  F7
        "D6:2 F6:1 G6:2 F6:1 D6:2 B5:1 G5:3",            // t  36  G7
        "C6:3 r:1 Eb6:2 C6:1 A5:2 F5:1 r:3",             // u  38, 42  F7
        "G6:1 r:1 E6:1 C6:2 Bb5:1 G5:2 E5:1 r:3",        // v  39  C7
        "r:3 B5:1 r:1 D6:1 F6:2 G6:1 B6:2 D7:1",         // w  40  G7
        "G6:1 Bb6:1 D7:1 G7:3 D7:1 Bb6:1 G6:1 r:3",      // x  43  C7
        "G5:2 A5:1 Bb5:1 B5:1 C6:13 r:6",                // y  44  C7
    },
};

// Voice 2, the second channel: the harmony. Long guide tones (the sevenths
// and thirds that move by half steps from chord to chord) and short swung
// stabs off the beat, with a lot of air between them.
inline constexpr song::VoiceSource HARMONY = {
    .form = "abacdefghefijklmnopqrsfgtufijklmnopvwxyzAxBC",
    .phrases = {
        "E4:3 Bb4:9",                       // a  1, 3  C7
        "r:3 A4:8 r:1",                     // b  2  F7
        "r:2 C#4:1 D4:8 r:1",               // c  4  G7
        "Bb4:11 r:1",                       // d  5  C7
        "r:2 A4:1 r:2 A4:1 r:3 Eb5:3",      // e  6, 10  F7
        "r:2 E5:1 r:3 Bb4:6",               // f  7, 11, 23, 27  C7
        "r:2 F5:1 r:2 B4:1 r:3 F4:3",       // g  8, 24  G7
        "E5:8 r:1 C5:2 r:1",                // h  9  C7
        "Bb4:12",                           // i  12, 28  C7
        "r:3 A4:2 r:1 C5:2 Eb5:1 r:3",      // j  13, 29  F7
        "Eb5:3 C5:2 A4:1 r:6",              // k  14, 30  F7
        "r:2 E4:1 G4:2 Bb4:1 r:6",          // l  15, 31  C7
        "r:3 Bb4:2 A4:1 E4:2 F#4:1 r:3",    // m  16, 32  C7, D7
        "F5:5 D5:2 r:4",                    // n  17, 33  G7
        "Eb5:4 r:2 C5:1 r:6",               // o  18, 34  F7
        "r:3 G5:2 E5:1 C5:2 Bb4:1 r:3",     // p  19, 35  C7
        "r:3 F4:2 G4:1 B4:2 r:1 G4:1 r:2",  // q  20  G7
        "r:3 E5:8 r:1",                     // r  21  C7
        "r:3 Eb5:8 r:1",                    // s  22  F7
        "r:2 G5:1 r:2 Bb5:1 r:3 C5:3",      // t  25  C7
        "A5:11 r:1",                        // u  26  F7
        "F5:2 r:1 B5:3 r:2 F5:1 D5:3",      // v  36  G7
        "r:3 B4:6 r:2",                     // w  37  G7
        "A4:4 r:2 C5:2 Eb5:1 r:4",          // x  38, 42  F7
        "r:3 E5:1 Bb4:2 r:6",               // y  39  C7
        "r:3 D5:2 r:1 G5:2 B5:1 r:3",       // z  40  G7
        "r:2 F5:1 r:8",                     // A  41  G7
        "r:3 Bb6:1 D7:1 r:4 G7:3",          // B  43  C7
        "r:2 E4:1 G4:2 E5:13 r:6",          // C  44  C7
    },
};

// Voice 3, the third channel: the walking bass, from C3 to G#4, roots and
// fifths on the downbeats and chromatic steps into the next chord.
inline constexpr song::VoiceSource BASS = {
    .form = "abacdefgdhijkklmnopqdrfgdsijkklmnoptuvwxyvzA",
    .phrases = {
        "C3:2 D3:1 D#3:2 E3:1 F3:2 A3:1 A#3:2 B3:1",  // a  1, 3  C7
        "C4:2 r:1 A3:2 r:1 F3:2 r:1 D3:2 Db3:1",      // b  2  F7
        "G3:3 B3:3 A3:2 r:1 D3:2 Db3:1",              // c  4  G7
        "C3:3 E3:3 G3:3 Bb3:3",                       // d  5, 9, 21, 25  C7
        "C4:2 r:1 A3:3 F3:2 r:1 Eb3:2 D3:1",          // e  6  F7
        "C3:3 E3:2 r:1 G3:3 Bb3:2 G3:1",              // f  7, 23  C7
        "G3:3 B3:3 D4:2 r:1 F3:2 D3:1",               // g  8, 24  G7
        "F3:3 A3:3 C4:3 Eb4:3",                       // h  10  F7
        "C4:3 Bb3:3 G3:3 E3:3",                       // i  11, 27  C7
        "C3:2 r:1 E3:2 r:1 G3:2 r:1 Bb3:2 r:1",       // j  12, 28  C7
        "C4:3 A3:3 F3:2 r:1 G3:2 A3:1",               // k  13, 14, 29, 30  F7
        "C4:6 G3:3 E3:3",                             // l  15, 31  C7
        "C3:2 r:1 E3:2 r:1 G3:2 r:1 F#3:2 r:1",       // m  16, 32  C7, D7
        "G3:3 B3:3 D4:3 F3:1 E3:1",                   // n  17, 33  G7
        "F3:4 A3:3 C4:3 Eb4:2 r:1",                   // o  18, 34  F7
        "C4:3 E4:2 G4:1 G#4:2 G4:1 E4:2 r:1",         // p  19, 35  C7
        "G3:3 B3:3 G3:3 F3:2 D3:1",                   // q  20  G7
        "C4:3 A3:2 r:1 F3:3 Eb3:2 D3:1",              // r  22  F7
        "F3:9 A3:2 B3:1",                             // s  26  F7
        "G3:2 r:1 D4:2 r:1 F4:2 r:1 D4:2 A3:1",       // t  36  G7
        "G3:2 r:1 B3:3 D4:2 r:1 F4:1 E4:1",           // u  37  G7
        "F4:4 Eb4:2 r:1 C4:3 A3:3",                   // v  38, 42  F7
        "C4:3 E4:3 G4:3 Bb3:2 r:1",                   // w  39  C7
        "G3:2 r:1 B3:2 r:1 D4:2 r:1 F4:2 D4:1",       // x  40  G7
        "G3:5 B3:1 D4:2 r:1 F4:1 E4:1",               // y  41  G7
        "C4:2 r:1 G3:2 r:1 E3:2 r:1 G3:2 Bb3:1",      // z  43  C7
        "G3:2 E3:1 D3:1 Db3:1 C3:13 r:6",             // A  44  C7
    },
};
}  // namespace title_tune

inline constexpr song::SongSource TITLE_TUNE_SOURCE = {
    .tempo = TITLE_TUNE_TEMPO,
    .voices = {{title_tune::SPEAKER_ARRANGEMENT, title_tune::MELODY, title_tune::HARMONY, title_tune::BASS}},
};

inline constexpr std::size_t TITLE_TUNE_SIZE = song::build_song(TITLE_TUNE_SOURCE, 0, {TITLE_TUNE_TITLE}).size;
static_assert(TITLE_TUNE_SIZE == 2008, "the title tune is 2,008 bytes");

// The tune's bytes with its references counted from `base`, the offset of
// its first byte in the segment that holds it.
constexpr std::array<std::uint8_t, TITLE_TUNE_SIZE> build_title_tune(std::uint16_t base) {
  const song::BuiltSong built = song::build_song(TITLE_TUNE_SOURCE, base, {TITLE_TUNE_TITLE});
  std::array<std::uint8_t, TITLE_TUNE_SIZE> bytes{};
  for (std::size_t i = 0; i < TITLE_TUNE_SIZE; ++i) bytes[i] = built.bytes[i];
  return bytes;
}

}  // namespace bobblekin
