// The music driver, tick by tick: what each timer interrupt sends to the
// timer, the speaker port and the sound generator, when the BIOS's own
// handler runs, and how a voice walks its Song.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "data/song_builder.h"
#include "platform/bios_data_area.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "shell/data_area.h"
#include "shell/pc.h"
#include "shell/program_image.h"
#include "sound/music_driver.h"
#include "tests/bus_recorder.h"
#include "tests/harness.h"

namespace {

using bobblekin::data;
using bobblekin::DataArea;
using bobblekin::MusicDriverState;
namespace song = bobblekin::song;

constexpr std::uint16_t TUNE_TEMPO = 0x5700;  // 22,272 timer cycles a tick
constexpr std::uint64_t STANDARD_TICK = 65536;
constexpr std::string_view WORKED_PHRASE = "C3:2 D3:1 D#3:2 E3:1 F3:2 A3:1 A#3:2 B3:1";
constexpr std::string_view TITLE = "The Bobblekin Blues";
// Where the tests put their Songs: away from the program and its data area.
constexpr std::uint16_t SONG_SEGMENT = 0x3000;
constexpr std::uint16_t SONG_OFFSET = 0x0100;
constexpr std::uint8_t PORT61_AT_POWER_ON = 0x4C;

struct Out {
  std::uint16_t port;
  std::uint8_t value;
  bool operator==(const Out&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Out& o) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "out %Xh %02Xh", o.port, o.value);
  return os << buf;
}

// What one voice did to its hardware in one tick: a note sounded (its divisor
// as written, and on the sound generator its attenuation), or silenced.
struct Event {
  int tick;
  int voice;
  bool sound;
  std::uint16_t divisor;
  int attenuation;
  bool operator==(const Event&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Event& e) {
  os << "tick " << e.tick << " voice " << e.voice;
  if (!e.sound) return os << " silenced";
  os << " sounds " << e.divisor;
  if (e.voice != 0) os << " at attenuation " << e.attenuation;
  return os;
}
// The speaker has no loudness: its events carry attenuation 0.
Event on(int tick, int voice, std::uint16_t divisor, int attenuation = 0) {
  return {tick, voice, true, divisor, voice == 0 ? 0 : attenuation};
}
Event off(int tick, int voice) { return {tick, voice, false, 0, 0}; }

std::vector<Event> of_voice(const std::vector<Event>& events, int voice) {
  std::vector<Event> r;
  for (const Event& e : events)
    if (e.voice == voice) r.push_back(e);
  return r;
}
void append(std::vector<Event>& to, const std::vector<Event>& more) { to.insert(to.end(), more.begin(), more.end()); }

// The first Phrase of the title tune's speaker voice, note by note: the
// ticks at which it sounds and is silenced, and its divisors on both sound
// sources (one PitchByte, one pitch).
struct WorkedNote {
  int sounds, silenced;
  std::uint16_t speaker, chip;
};
constexpr WorkedNote WORKED_NOTES[] = {{0, 14, 9121, 855},  {16, 22, 8126, 762}, {24, 38, 7670, 719},
                                       {40, 46, 7240, 679}, {48, 62, 6833, 641}, {64, 70, 5424, 508},
                                       {72, 86, 5119, 480}, {88, 94, 4832, 453}};
constexpr int WORKED_TICKS = 96;

std::vector<Event> worked_phrase(int voice, int from_tick, int attenuation = 0) {
  std::vector<Event> r;
  for (const WorkedNote& n : WORKED_NOTES) {
    r.push_back(on(from_tick + n.sounds, voice, voice == 0 ? n.speaker : n.chip, attenuation));
    r.push_back(off(from_tick + n.silenced, voice));
  }
  return r;
}

// What a tick sent, read back into voice events. Every output must be one of
// the driver's own sequences; anything else is reported as stray.
struct TickReading {
  std::vector<Event> events;
  std::optional<std::uint16_t> reload;  // channel 0 reprogrammed to this
  int end_of_interrupts = 0;
  std::vector<std::string> strays;
};

TickReading read_tick(int tick, const std::vector<Out>& outs, std::uint8_t& port61) {
  TickReading r;
  std::size_t i = 0;
  auto next_is = [&](std::size_t k, std::uint16_t port) { return i + k < outs.size() && outs[i + k].port == port; };
  while (i < outs.size()) {
    const Out o = outs[i];
    if (o == Out{0x20, 0x20}) {
      ++r.end_of_interrupts;
      i += 1;
    } else if (o == Out{0x43, 0x36} && next_is(1, 0x40) && next_is(2, 0x40)) {
      r.reload = static_cast<std::uint16_t>(outs[i + 1].value | outs[i + 2].value << 8);
      i += 3;
    } else if (o == Out{0x43, 0xB6} && next_is(1, 0x42) && next_is(2, 0x42) && next_is(3, 0x61) &&
               outs[i + 3].value == (port61 | 0x03)) {
      r.events.push_back(on(tick, 0, static_cast<std::uint16_t>(outs[i + 1].value | outs[i + 2].value << 8)));
      port61 = outs[i + 3].value;
      i += 4;
    } else if (o.port == 0xC0 && (o.value & 0x90) == 0x80 && next_is(1, 0xC0) && (outs[i + 1].value & 0xC0) == 0 &&
               next_is(2, 0xC0) && (outs[i + 2].value & 0xF0) == (0x90 | (o.value & 0x60)) && next_is(3, 0x61) &&
               outs[i + 3].value == (port61 | 0x60)) {
      const int channel = (o.value >> 5) & 3;
      const auto divisor = static_cast<std::uint16_t>((outs[i + 1].value & 0x3F) << 4 | (o.value & 0x0F));
      r.events.push_back(on(tick, channel + 1, divisor, outs[i + 2].value & 0x0F));
      port61 = outs[i + 3].value;
      i += 4;
    } else if (o.port == 0xC0 && (o.value & 0x9F) == 0x9F) {
      r.events.push_back(off(tick, ((o.value >> 5) & 3) + 1));
      i += 1;
    } else if (o.port == 0x61 && o.value == (port61 & 0xFD)) {
      r.events.push_back(off(tick, 0));
      port61 = o.value;
      i += 1;
    } else {
      char buf[64];
      std::snprintf(buf, sizeof buf, "tick %d: stray out %Xh %02Xh", tick, o.port, o.value);
      r.strays.emplace_back(buf);
      if (o.port == 0x61) port61 = o.value;
      i += 1;
    }
  }
  return r;
}

// Reads a run of ticks, tick 0 first. Stray outputs fail the test.
std::vector<TickReading> read_ticks(const std::vector<std::vector<Out>>& ticks, std::uint8_t port61) {
  std::vector<TickReading> r;
  for (std::size_t t = 0; t < ticks.size(); ++t) {
    r.push_back(read_tick(static_cast<int>(t), ticks[t], port61));
    for (const std::string& s : r.back().strays) ADD_FAILURE() << s;
  }
  return r;
}

std::vector<Event> events_of(const std::vector<TickReading>& readings) {
  std::vector<Event> r;
  for (const TickReading& t : readings) append(r, t.events);
  return r;
}

// Every voice the same: the tests start only the voices they look at.
song::SongSource on_every_voice(std::string_view form, std::initializer_list<std::string_view> phrases,
                                std::uint16_t tempo = TUNE_TEMPO) {
  song::SongSource s{};
  s.tempo = tempo;
  for (song::VoiceSource& v : s.voices) {
    v.form = form;
    std::size_t k = 0;
    for (std::string_view p : phrases) v.phrases[k++] = p;
  }
  return s;
}

// A voice written word by word, for shapes the builder does not make: several
// sections, empty Phrases, any PitchByte or length.
struct RawSection {
  std::uint16_t attenuation;
  std::vector<std::vector<std::uint16_t>> phrases;
};

std::uint16_t write_raw_voice(platform::Memory& mem, std::uint16_t segment, std::uint16_t at,
                              const std::vector<RawSection>& sections) {
  auto put = [&](std::uint16_t offset, std::size_t value) { mem.write16(segment, offset, static_cast<std::uint16_t>(value)); };
  put(at, sections.size());
  auto cursor = static_cast<std::uint16_t>(at + 2 + 4 * sections.size());
  for (std::size_t s = 0; s < sections.size(); ++s) {
    const std::uint16_t list = cursor;
    put(static_cast<std::uint16_t>(at + 2 + 4 * s), sections[s].attenuation);
    put(static_cast<std::uint16_t>(at + 4 + 4 * s), list);
    put(list, sections[s].phrases.size());
    cursor = static_cast<std::uint16_t>(list + 2 + 2 * sections[s].phrases.size());
    for (std::size_t p = 0; p < sections[s].phrases.size(); ++p) {
      put(static_cast<std::uint16_t>(list + 2 + 2 * p), cursor);
      put(cursor, sections[s].phrases[p].size());
      for (std::size_t n = 0; n < sections[s].phrases[p].size(); ++n)
        put(static_cast<std::uint16_t>(cursor + 2 + 2 * n), sections[s].phrases[p][n]);
      cursor = static_cast<std::uint16_t>(cursor + 2 + 2 * sections[s].phrases[p].size());
    }
  }
  return at;
}

// A machine with the program loaded and the driver installed, stepped one
// timer interrupt at a time. Each tick keeps what went out during it, the
// BIOS tick count and the driver's state after it.
class MusicBench {
 public:
  struct Tick {
    std::uint64_t cycle;
    std::vector<Out> outs;
    std::uint16_t bios_ticks;
    MusicDriverState state;
  };

  // `leftovers` fills the driver's variables with values that installing
  // must clear.
  explicit MusicBench(std::uint8_t machine_id = platform::PC_MACHINE_ID, bool leftovers = false)
      : fixture_(config_for(machine_id)) {
    if (leftovers) {
      MusicDriverState& s = data().music;
      s.voice_start_requests = 0x0F;
      s.voice_stop_requests = 0x0F;
      s.tempo_reload = 0x1234;
      s.voices_playing = 0x0F;
      s.bios_tick_accumulator = 0xFFFF;
      s.programmed_reload = 0x4321;
      s.programmed_reload_high = 0;
    }
    bobblekin::install_music();
    port61_at_start_ = machine().port61();
    bios_at_start_ = bios_ticks();
  }

  platform::Machine& machine() { return fixture_.machine(); }
  MusicDriverState& music() { return data().music; }
  std::uint16_t bios_ticks() { return machine().memory().read16(platform::bda::SEGMENT, platform::bda::TICK_COUNT); }
  std::uint16_t bios_at_start() const { return bios_at_start_; }

  // Writes the Song at segment:offset, its references counted from the
  // segment's start, and hands every voice its VoiceHeader and the tempo.
  song::BuiltSong place(const song::SongSource& source, song::SongLayout layout = {TITLE},
                        std::uint16_t segment = SONG_SEGMENT, std::uint16_t offset = SONG_OFFSET) {
    const song::BuiltSong built = song::build_song(source, offset, layout);
    platform::Memory& mem = machine().memory();
    for (std::size_t i = 0; i < built.size; ++i)
      mem.write8(segment, static_cast<std::uint16_t>(offset + i), built.bytes[i]);
    for (int v = 0; v < 4; ++v)
      point_voice(v, segment, mem.read16(segment, static_cast<std::uint16_t>(offset + 2 * v)));
    music().tempo_reload = mem.read16(segment, static_cast<std::uint16_t>(offset + 8));
    return built;
  }
  void point_voice(int v, std::uint16_t segment, std::uint16_t header) {
    music().voice_headers[static_cast<std::size_t>(2 * v)] = header;
    music().voice_headers[static_cast<std::size_t>(2 * v + 1)] = segment;
  }
  void set_tempo(std::uint16_t reload) { music().tempo_reload = reload; }
  void request(std::uint8_t start, std::uint8_t stop = 0) {
    music().voice_stop_requests = stop;
    music().voice_start_requests = start;
  }

  // Lets time run to the next interrupt of channel 0, and no further.
  const Tick& step() {
    platform::Machine& m = machine();
    const std::uint64_t edge = m.pit().next_irq0(m.now());
    m.spin((edge - m.now()) * platform::CPU_CYCLES_PER_TIMER_CYCLE);
    const std::vector<std::uint64_t> irqs = bus_.irqs();
    EXPECT_EQ(irqs.size(), 1u) << "one interrupt a step, at cycle " << edge;
    std::vector<Out> outs;
    for (const test::Out& o : bus_.outs()) outs.push_back({o.port, o.value});
    ticks.push_back({irqs.empty() ? 0 : irqs.back(), std::move(outs), bios_ticks(), music()});
    bus_.clear();
    return ticks.back();
  }
  void run(int count) {
    for (int i = 0; i < count; ++i) step();
  }

  std::vector<std::vector<Out>> outs() const {
    std::vector<std::vector<Out>> r;
    for (const Tick& t : ticks) r.push_back(t.outs);
    return r;
  }
  std::vector<TickReading> readings() const { return read_ticks(outs(), port61_at_start_); }
  std::vector<Event> events() const { return events_of(readings()); }
  std::uint8_t port61_at_start() const { return port61_at_start_; }

  std::vector<Tick> ticks;  // tick 0 is the first one stepped

 private:
  static platform::MachineConfig config_for(std::uint8_t machine_id) {
    platform::MachineConfig c;
    c.machine_id = machine_id;
    return c;
  }

  test::ProgramFixture fixture_;
  test::BusRecorder bus_{fixture_.machine()};  // what went out since the last step
  std::uint8_t port61_at_start_ = 0;
  std::uint16_t bios_at_start_ = 0;
};

std::uint8_t bit(int v) { return static_cast<std::uint8_t>(1u << v); }

// ---------------------------------------------------------------------------
// Installed, tempo, and the BIOS's time.

TEST(MusicInstalled, IdleKeepsTheStandardRateCallsTheBiosAtEveryTickAndIsSilent) {
  // Whatever the variables held before, installing leaves no request and no
  // voice: nothing is reprogrammed and nothing sounds.
  MusicBench bench(platform::PC_MACHINE_ID, /*leftovers=*/true);
  platform::Memory& mem = bench.machine().memory();
  EXPECT_EQ(mem.read16(0, 0x20), bobblekin::IMAGE_TIMER_TICK);
  EXPECT_EQ(mem.read16(0, 0x22), bobblekin::PROGRAM_SEGMENT);
  EXPECT_EQ(mem.read16(0, bobblekin::DATA_SEGMENT_WORD), bobblekin::data_segment());
  EXPECT_EQ(data().saved_vectors[0x20] | data().saved_vectors[0x21] << 8, 0xFEA5);
  EXPECT_EQ(data().saved_vectors[0x22] | data().saved_vectors[0x23] << 8, 0xF000);

  bench.run(40);
  for (std::size_t t = 0; t < bench.ticks.size(); ++t) {
    const MusicBench::Tick& tick = bench.ticks[t];
    // The BIOS's handler sends the only output: its end of interrupt.
    EXPECT_EQ(tick.outs, (std::vector<Out>{{0x20, 0x20}})) << "tick " << t;
    EXPECT_EQ(tick.bios_ticks, static_cast<std::uint16_t>(bench.bios_at_start() + t + 1)) << "tick " << t;
    if (t > 0) {
      EXPECT_EQ(tick.cycle - bench.ticks[t - 1].cycle, STANDARD_TICK) << "tick " << t;
    }
    EXPECT_EQ(tick.state.voices_playing, 0) << "tick " << t;
  }
  EXPECT_EQ(bench.machine().port61(), bench.port61_at_start());
}

TEST(MusicTempo, SetAloneReprogramsChannelZeroOnceAndTheBiosKeepsItsAveragePace) {
  MusicBench bench;
  bench.run(3);  // at the standard rate still
  bench.set_tempo(TUNE_TEMPO);
  constexpr int TICKS = 1200;
  bench.run(TICKS);
  const std::vector<TickReading> r = bench.readings();
  // The standard rate's last tick is the one that reprograms; the previous
  // handler still runs in it, as the reload it ends was 65,536.
  EXPECT_EQ(bench.ticks[3].outs, (std::vector<Out>{{0x20, 0x20}, {0x43, 0x36}, {0x40, 0x00}, {0x40, 0x57}}));
  EXPECT_EQ(bench.ticks[3].cycle - bench.ticks[2].cycle, STANDARD_TICK);
  EXPECT_TRUE(events_of(r).empty());

  const std::uint16_t bios_at_change = bench.ticks[3].bios_ticks;
  EXPECT_EQ(bios_at_change, static_cast<std::uint16_t>(bench.bios_at_start() + 4));
  std::vector<int> calls;  // ticks, counted from the reprogramming one, that ran the previous handler
  for (int k = 1; k < TICKS; ++k) {
    const MusicBench::Tick& tick = bench.ticks[static_cast<std::size_t>(3 + k)];
    const MusicBench::Tick& before = bench.ticks[static_cast<std::size_t>(2 + k)];
    EXPECT_EQ(tick.cycle - before.cycle, TUNE_TEMPO) << "tick " << k;
    EXPECT_FALSE(r[static_cast<std::size_t>(3 + k)].reload.has_value()) << "reprogrammed again at tick " << k;
    EXPECT_EQ(r[static_cast<std::size_t>(3 + k)].end_of_interrupts, 1) << "tick " << k;
    // Once per 65,536 timer cycles gone by: the time in standard ticks, rounded down.
    EXPECT_EQ(tick.bios_ticks, static_cast<std::uint16_t>(bios_at_change + k * 22272 / 65536)) << "tick " << k;
    if (tick.bios_ticks != before.bios_ticks) calls.push_back(k);
  }
  // Spaced 3 apart, and 2 apart every seventeenth or eighteenth time.
  ASSERT_GT(calls.size(), 300u);
  int gap_before = 0, since_last_two = 0;
  for (int c : calls) {
    const int gap = c - gap_before;
    gap_before = c;
    ++since_last_two;
    ASSERT_TRUE(gap == 2 || gap == 3) << "previous handler " << gap << " ticks apart, at tick " << c;
    if (gap == 2) {
      EXPECT_TRUE(since_last_two == 17 || since_last_two == 18) << "a gap of 2 at tick " << c;
      since_last_two = 0;
    }
  }
  EXPECT_EQ(calls[16], 51);  // seventeen gaps of 3, then the first gap of 2
  EXPECT_EQ(calls[17], 53);
}

TEST(MusicTempo, ZeroMeans65536AndEveryTickThenCallsTheBios) {
  MusicBench bench;
  bench.set_tempo(TUNE_TEMPO);
  bench.run(10);
  bench.set_tempo(0);
  bench.run(20);
  const std::vector<TickReading> r = bench.readings();
  EXPECT_EQ(r[10].reload, 0);
  for (std::size_t t = 11; t < bench.ticks.size(); ++t) {
    EXPECT_EQ(bench.ticks[t].cycle - bench.ticks[t - 1].cycle, STANDARD_TICK) << "tick " << t;
    EXPECT_EQ(bench.ticks[t].bios_ticks, static_cast<std::uint16_t>(bench.ticks[t - 1].bios_ticks + 1)) << "tick " << t;
    EXPECT_EQ(bench.ticks[t].outs, (std::vector<Out>{{0x20, 0x20}})) << "tick " << t;
  }
  EXPECT_EQ(bench.ticks.back().state.programmed_reload_high, 1);

  // A start request reprograms the channel even at the rate it already has.
  bench.place(on_every_voice("a", {"C5:1"}, 0));
  bench.request(0x01);
  bench.step();
  EXPECT_EQ(bench.readings().back().reload, 0);
  EXPECT_EQ(bench.ticks[30].bios_ticks, static_cast<std::uint16_t>(bench.ticks[29].bios_ticks + 1));
}

// ---------------------------------------------------------------------------
// Notes: their timing and what goes out for them.

TEST(MusicNotes, WorkedPhraseOnTheSpeakerIsEightNotesIn96Ticks) {
  // Played twice in a row, then a rest as the voice's last NoteWord.
  MusicBench bench;
  bench.place(on_every_voice("aab", {WORKED_PHRASE, "r:1"}));
  bench.request(0x01);
  bench.run(210);

  std::vector<Event> expected = worked_phrase(0, 0);
  append(expected, worked_phrase(0, WORKED_TICKS));
  expected.push_back(off(2 * WORKED_TICKS + 8 + 1, 0));  // the rest's 8 ticks, then the voice finds its end
  EXPECT_EQ(bench.events(), expected);

  // The exact bytes of the first tick and of the first release.
  const std::uint8_t p61 = bench.port61_at_start();
  EXPECT_EQ(bench.ticks[0].outs, (std::vector<Out>{{0x20, 0x20}, {0x43, 0x36}, {0x40, 0x00}, {0x40, 0x57},
                                                   {0x43, 0xB6}, {0x42, 0xA1}, {0x42, 0x23},
                                                   {0x61, static_cast<std::uint8_t>(p61 | 0x03)}}));
  EXPECT_EQ(bench.ticks[14].outs, (std::vector<Out>{{0x20, 0x20}, {0x61, static_cast<std::uint8_t>((p61 | 0x03) & 0xFD)}}));
  // Silencing keeps channel 2's gate open.
  EXPECT_EQ(bench.machine().port61() & 0x03, 0x01);

  EXPECT_EQ(bench.ticks[200].state.voices_playing, 0x01);
  EXPECT_EQ(bench.ticks[201].state.voices_playing, 0x00);
}

TEST(MusicNotes, WorkedPhraseOnEveryChipVoiceAtItsSectionsAttenuation) {
  MusicBench bench(platform::PCJR_MACHINE_ID);
  song::SongSource source = on_every_voice("ab", {WORKED_PHRASE, "r:1"});
  const int attenuation[4] = {0, 0, 7, 12};
  for (int v = 1; v <= 3; ++v) source.voices[static_cast<std::size_t>(v)].attenuation = static_cast<std::uint16_t>(attenuation[v]);
  bench.place(source);
  bench.request(0x0E);
  bench.run(120);

  const std::vector<Event> all = bench.events();
  for (int v = 1; v <= 3; ++v) {
    std::vector<Event> expected = worked_phrase(v, 0, attenuation[v]);
    expected.push_back(off(WORKED_TICKS + 8 + 1, v));
    EXPECT_EQ(of_voice(all, v), expected) << "voice " << v;
  }
  EXPECT_TRUE(of_voice(all, 0).empty());

  // C3 is chip divisor 855 (357h): low four bits with the latch, upper six
  // after, then the attenuation; each note selects the sound generator.
  const std::uint8_t p61 = static_cast<std::uint8_t>(bench.port61_at_start() | 0x60);
  EXPECT_EQ(bench.ticks[0].outs, (std::vector<Out>{{0x20, 0x20}, {0x43, 0x36}, {0x40, 0x00}, {0x40, 0x57},
                                                   {0xC0, 0xC7}, {0xC0, 0x35}, {0xC0, 0xDC}, {0x61, p61},
                                                   {0xC0, 0xA7}, {0xC0, 0x35}, {0xC0, 0xB7}, {0x61, p61},
                                                   {0xC0, 0x87}, {0xC0, 0x35}, {0xC0, 0x90}, {0x61, p61}}));
  EXPECT_EQ(bench.ticks[14].outs, (std::vector<Out>{{0x20, 0x20}, {0xC0, 0xDF}, {0xC0, 0xBF}, {0xC0, 0x9F}}));
  // Nothing clears the source bits again.
  EXPECT_EQ(bench.machine().port61() & 0x60, 0x60);
}

TEST(MusicNotes, DivisorsAtTheEdgesOfEachVoicesOctaves) {
  struct Case {
    int voice;
    std::uint8_t pitch;
    std::uint16_t written;  // as the hardware receives it
  };
  const Case cases[] = {
      {0, 0x14, 36485},  // octave 4 is the table itself
      {0, 0x16, 9121},
      {0, 0x8A, 380},    // G7, the tune's highest: 24,351 / 64 = 380.5, the dropped bit is 0
      {0, 0xCF, 9},
      {0, 0x13, 0},      // below octave 4 every bit is shifted out
      {1, 0x16, 855},
      {2, 0xA5, 1017},   // A at octave 5 still fits ten bits
      {3, 0x15, 1710 & 0x3FF},  // C at octave 5 does not: its top bit is lost
      {3, 0xCF, 1},      // 28,991 / 32,768 rounds up to 1
  };
  for (const Case& c : cases) {
    MusicBench bench(platform::PCJR_MACHINE_ID);
    write_raw_voice(bench.machine().memory(), SONG_SEGMENT, SONG_OFFSET,
                    {{5, {{static_cast<std::uint16_t>(c.pitch << 8 | 0x01)}}}});
    bench.point_voice(c.voice, SONG_SEGMENT, SONG_OFFSET);
    bench.set_tempo(TUNE_TEMPO);
    bench.request(bit(c.voice));
    bench.run(10);
    const std::vector<Event> expected = {on(0, c.voice, c.written, c.voice == 0 ? 0 : 5), off(7, c.voice),
                                         off(9, c.voice)};
    EXPECT_EQ(bench.events(), expected) << "voice " << c.voice << " pitch " << std::hex << int(c.pitch);
  }
}

TEST(MusicNotes, LastNoteWordIsNotCountedDownInTheTickThatLoadsIt) {
  struct Case {
    int voice;
    std::string_view phrase;
    int silenced;  // 13 units are 104 ticks
    int finished;
  };
  const Case cases[] = {
      {0, "C5:13", 103, 105},      // the voice's last NoteWord: 103 ticks of sound
      {0, "C5:13 r:1", 102, 113},  // followed by a rest: 102, and the rest is the last
      {2, "C5:13", 103, 105},
      {2, "C5:13 r:1", 102, 113},
  };
  for (const Case& c : cases) {
    MusicBench bench(platform::PCJR_MACHINE_ID);
    bench.place(on_every_voice("a", {c.phrase}));
    bench.request(bit(c.voice));
    bench.run(120);
    const std::uint16_t divisor = c.voice == 0 ? 2280 : 214;
    const std::vector<Event> expected = {on(0, c.voice, divisor, 7), off(c.silenced, c.voice), off(c.finished, c.voice)};
    EXPECT_EQ(bench.events(), expected) << "voice " << c.voice << " \"" << c.phrase << "\"";
    EXPECT_EQ(bench.ticks[static_cast<std::size_t>(c.finished - 1)].state.voices_playing, bit(c.voice)) << c.phrase;
    EXPECT_EQ(bench.ticks[static_cast<std::size_t>(c.finished)].state.voices_playing, 0) << c.phrase;
  }
}

TEST(MusicNotes, RawVoicesEndAndCountAsTheirWordsSay) {
  // C5 on the speaker is divisor 2,280.
  struct Case {
    const char* what;
    std::vector<RawSection> sections;
    std::vector<Event> expected;
  };
  const Case cases[] = {
      {"a rest sends nothing, whatever its octave nibble",
       {{7, {{0x1801, 0x0F01, 0x0401, 0x1801}}}},
       {on(0, 0, 2280), off(6, 0), on(24, 0, 2280), off(31, 0), off(33, 0)}},
      {"an empty Phrase ends the voice at the load that reaches it",
       {{7, {{0x1801}, {}, {0x1801}}}},
       {on(0, 0, 2280), off(6, 0), off(8, 0)}},
      {"an empty first Phrase ends the voice in the tick that starts it", {{7, {{}}}}, {off(0, 0)}},
      {"31 units are 248 ticks", {{7, {{0x181F}}}}, {on(0, 0, 2280), off(247, 0), off(249, 0)}},
      {"33 units wrap to 8 ticks on 8 bits", {{7, {{0x1821}}}}, {on(0, 0, 2280), off(7, 0), off(9, 0)}},
      {"sections follow each other", {{7, {{0x1801}}}, {3, {{0x1801}, {0x1802}}}},
       {on(0, 0, 2280), off(6, 0), on(8, 0, 2280), off(14, 0), on(16, 0, 2280), off(31, 0), off(33, 0)}},
  };
  for (const Case& c : cases) {
    MusicBench bench;
    write_raw_voice(bench.machine().memory(), SONG_SEGMENT, SONG_OFFSET, c.sections);
    bench.point_voice(0, SONG_SEGMENT, SONG_OFFSET);
    bench.set_tempo(TUNE_TEMPO);
    bench.request(0x01);
    bench.run(260);
    EXPECT_EQ(bench.events(), c.expected) << c.what;
    EXPECT_EQ(bench.ticks.back().state.voices_playing, 0) << c.what;
  }
}

TEST(MusicNotes, ANewSectionsAttenuationGoesOutFromItsFirstNote) {
  MusicBench bench(platform::PCJR_MACHINE_ID);
  // C5 on the sound generator is divisor 214.
  write_raw_voice(bench.machine().memory(), SONG_SEGMENT, SONG_OFFSET,
                  {{3, {{0x1801, 0x1801}}}, {11, {{0x1801}, {0x1801}}}, {0, {{0x1801}}}});
  bench.point_voice(1, SONG_SEGMENT, SONG_OFFSET);
  bench.set_tempo(TUNE_TEMPO);
  bench.request(0x02);
  bench.run(50);
  std::vector<Event> expected;
  const int attenuations[] = {3, 3, 11, 11, 0};
  for (int n = 0; n < 5; ++n) {
    expected.push_back(on(8 * n, 1, 214, attenuations[n]));
    expected.push_back(off(8 * n + (n == 4 ? 7 : 6), 1));
  }
  expected.push_back(off(41, 1));
  EXPECT_EQ(bench.events(), expected);
  EXPECT_EQ(bench.ticks.back().state.sections_left[1], 0);
}

// ---------------------------------------------------------------------------
// Requests and the order of the voices.

TEST(MusicRequests, VoicesAreServedFromThreeDownToZeroWithinATick) {
  MusicBench bench(platform::PCJR_MACHINE_ID);
  song::SongSource source = on_every_voice("a", {"C5:1 C5:1"});
  bench.place(source);
  bench.request(0x0F);
  bench.run(20);
  const std::vector<Event> expected = {
      on(0, 3, 214, 7), on(0, 2, 214, 7), on(0, 1, 214, 7), on(0, 0, 2280),
      off(6, 3), off(6, 2), off(6, 1), off(6, 0),
      on(8, 3, 214, 7), on(8, 2, 214, 7), on(8, 1, 214, 7), on(8, 0, 2280),
      off(15, 3), off(15, 2), off(15, 1), off(15, 0),
      off(17, 3), off(17, 2), off(17, 1), off(17, 0)};
  EXPECT_EQ(bench.events(), expected);

  // Stopping them all silences them in the same order.
  bench.request(0x0F);
  bench.run(3);
  bench.request(0, 0x0F);
  bench.step();
  EXPECT_EQ(bench.readings().back().events, (std::vector<Event>{off(23, 3), off(23, 2), off(23, 1), off(23, 0)}));
  EXPECT_EQ(bench.ticks.back().state.voices_playing, 0);
}

TEST(MusicRequests, StartRestartsStopSilencesAndBothInOneTickRestart) {
  constexpr int AT = 20;  // during the second note, D3, which sounds from tick 16 to 22
  struct Case {
    const char* what;
    std::uint8_t start, stop;
  };
  const Case cases[] = {{"start while playing", 1, 0}, {"stop and start together", 1, 1}, {"stop alone", 0, 1}};
  for (const int voice : {0, 2}) {
    for (const Case& c : cases) {
      MusicBench bench(platform::PCJR_MACHINE_ID);
      bench.place(on_every_voice("ab", {WORKED_PHRASE, "r:1"}));
      bench.request(bit(voice));
      bench.run(AT);
      bench.request(static_cast<std::uint8_t>(c.start << voice), static_cast<std::uint8_t>(c.stop << voice));
      bench.run(150);

      std::vector<Event> expected;
      for (const Event& e : worked_phrase(voice, 0, 7))
        if (e.tick < AT) expected.push_back(e);
      if (c.stop) expected.push_back(off(AT, voice));
      if (c.start) {
        append(expected, worked_phrase(voice, AT, 7));
        expected.push_back(off(AT + WORKED_TICKS + 8 + 1, voice));
      }
      const std::vector<TickReading> r = bench.readings();
      EXPECT_EQ(events_of(r), expected) << c.what << ", voice " << voice;
      EXPECT_EQ(r[AT].reload.has_value(), c.start != 0) << c.what << ", voice " << voice;
      EXPECT_EQ(bench.ticks[AT].state.voices_playing, c.start ? bit(voice) : 0) << c.what << ", voice " << voice;
      EXPECT_EQ(bench.ticks[AT].state.voice_start_requests, 0) << c.what;
      EXPECT_EQ(bench.ticks[AT].state.voice_stop_requests, 0) << c.what;
    }
  }
}

// ---------------------------------------------------------------------------
// The Song is found by reference only.

TEST(MusicSongLayout, OrderPlaceAndTitleChangeNothingThatPlays) {
  song::SongSource source{};
  source.tempo = TUNE_TEMPO;
  source.voices[0] = {"abcab", 7, {"C4:1 r:2 E4:1", "G4:3 r:1 A#4:2", "B4:13"}};
  source.voices[1] = {"aab", 2, {"C5:1 D5:2 r:1", "E5:4 F#5:1"}};
  source.voices[2] = {"abca", 9, {"G6:2", "r:1 A6:1", "C7:5 C#7:1"}};
  source.voices[3] = {"abba", 4, {"C3:1 C#3:1 r:3", "B3:6"}};
  auto play = [&](song::SongLayout layout, std::uint16_t segment, std::uint16_t offset, song::BuiltSong* built) {
    MusicBench bench(platform::PCJR_MACHINE_ID);
    *built = bench.place(source, layout, segment, offset);
    bench.request(0x0F);
    bench.run(420);
    EXPECT_EQ(bench.ticks.back().state.voices_playing, 0);
    return bench.outs();
  };
  song::BuiltSong reference_bytes;
  const std::vector<std::vector<Out>> reference = play({TITLE}, SONG_SEGMENT, SONG_OFFSET, &reference_bytes);
  // 9 + 6 + 5 + 6 notes, each sounded and released, and four endings.
  ASSERT_EQ(events_of(read_ticks(reference, PORT61_AT_POWER_ON)).size(), 2u * 26 + 4);

  const std::string long_title(300, 'x');
  struct Case {
    const char* what;
    song::SongLayout layout;
    std::uint16_t segment, offset;
  };
  const Case cases[] = {
      {"reversed", {TITLE, true}, SONG_SEGMENT, SONG_OFFSET},
      {"no title", {""}, SONG_SEGMENT, SONG_OFFSET},
      {"a long title, reversed", {long_title, true}, SONG_SEGMENT, SONG_OFFSET},
      {"another segment and offset", {TITLE}, 0x5A00, 0x1235},
  };
  for (const Case& c : cases) {
    song::BuiltSong bytes;
    const std::vector<std::vector<Out>> outs = play(c.layout, c.segment, c.offset, &bytes);
    EXPECT_EQ(outs, reference) << c.what;
    EXPECT_NE(std::vector<std::uint8_t>(bytes.bytes.begin(), bytes.bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size)),
              std::vector<std::uint8_t>(reference_bytes.bytes.begin(),
                                        reference_bytes.bytes.begin() + static_cast<std::ptrdiff_t>(reference_bytes.size)))
        << c.what << ": the layout did not move anything";
  }
}

// ---------------------------------------------------------------------------
// The sound switch belongs to the tone effects only.

TEST(MusicSoundSwitch, OffChangesNothingInTheMusic) {
  auto play = [](std::uint8_t sound_switch) {
    MusicBench bench(platform::PCJR_MACHINE_ID);
    data().sound_switch = sound_switch;
    data().speaker_divisor = 0x1234;
    bench.place(on_every_voice("ab", {WORKED_PHRASE, "C5:2 r:1"}));
    bench.request(0x0F);
    bench.run(130);
    EXPECT_EQ(data().speaker_divisor, 0x1234) << "the speaker voice leaves the tones' divisor alone";
    return bench.outs();
  };
  const std::vector<std::vector<Out>> on_ = play('Y');
  EXPECT_EQ(play('N'), on_);
  EXPECT_EQ(of_voice(events_of(read_ticks(on_, PORT61_AT_POWER_ON)), 0).size(), 2u * 8 + 3);
}

// ---------------------------------------------------------------------------
// The title tune through a whole session, from power-on.

// The session's timer interrupts, each with the music's outputs that
// followed it; the tick that takes the start request (it reprograms channel
// 0) is tick 0.
std::vector<std::vector<Out>> tune_ticks(const test::Session& s) {
  std::vector<std::vector<Out>> ticks;
  for (const test::TraceLine& t : s.trace) {
    if (t.irq) {
      ticks.emplace_back();
    } else if (!ticks.empty() && (t.port == 0x20 || t.port == 0x40 || t.port == 0x42 || t.port == 0x43 ||
                                  t.port == 0x61 || t.port == 0xC0)) {
      ticks.back().push_back({t.port, t.value});
    }
  }
  for (std::size_t i = 0; i < ticks.size(); ++i)
    for (std::size_t k = 0; k + 1 < ticks[i].size(); ++k)
      if (ticks[i][k] == Out{0x43, 0x36}) return {ticks.begin() + static_cast<std::ptrdiff_t>(i), ticks.end()};
  ADD_FAILURE() << "no tick reprogrammed channel 0";
  return {};
}

std::uint8_t voices_playing_at_end(const test::Session& s) {
  return s.byte(static_cast<std::uint16_t>(offsetof(DataArea, music) + offsetof(MusicDriverState, voices_playing)));
}

test::Session tune_session(std::uint8_t machine_id) {
  platform::MachineConfig config;
  config.machine_id = machine_id;
  return test::run_session("wait 90s\n", config);
}

// From tick 0 the tune plays on the PC's speaker voice alone, its first
// Phrase the worked example, to tick 4,273; on the PCjr on the three voices
// of the sound generator alone, started together at attenuation 7, to tick
// 4,321, where all three finish.
TEST(MusicTitleTune, EachMachinePlaysItsVoicesFromTickZeroToTheirLastTick) {
  struct Case {
    const char* name;
    std::uint8_t machine_id;
    std::vector<int> voices;  // the voices that play, in the order they start and finish
    int last_tick;
  };
  const Case cases[] = {
      {"PC", platform::PC_MACHINE_ID, {0}, 4273},
      {"PCjr", platform::PCJR_MACHINE_ID, {3, 2, 1}, 4321},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::Session s = tune_session(c.machine_id);
    const std::vector<TickReading> r = read_ticks(tune_ticks(s), PORT61_AT_POWER_ON);
    ASSERT_GT(r.size(), 4400u);
    EXPECT_EQ(r[0].reload, TUNE_TEMPO);
    const std::vector<Event> events = events_of(r);
    for (int voice = 0; voice < 4; ++voice) {
      if (std::find(c.voices.begin(), c.voices.end(), voice) == c.voices.end()) {
        EXPECT_TRUE(of_voice(events, voice).empty()) << "voice " << voice << " is never started";
      }
    }

    // Every voice starts at tick 0; the speaker's first Phrase is the worked
    // example: C3 at tick 0, silenced at 14, the next NoteWord loaded at 16.
    if (c.machine_id == platform::PC_MACHINE_ID) {
      std::vector<Event> first;
      for (const Event& e : events)
        if (e.tick < WORKED_TICKS) first.push_back(e);
      EXPECT_EQ(first, worked_phrase(0, 0));
    } else {
      const std::vector<Event>& start = r[0].events;
      ASSERT_EQ(start.size(), c.voices.size()) << ::testing::PrintToString(start);
      for (std::size_t i = 0; i < start.size(); ++i) {
        EXPECT_EQ(start[i].voice, c.voices[i]);
        EXPECT_TRUE(start[i].sound);
        EXPECT_EQ(start[i].attenuation, 7);
      }
    }

    ASSERT_GE(events.size(), c.voices.size());
    const std::vector<Event> last(events.end() - static_cast<std::ptrdiff_t>(c.voices.size()), events.end());
    std::vector<Event> finishing;
    for (const int voice : c.voices) finishing.push_back(off(c.last_tick, voice));
    EXPECT_EQ(last, finishing) << "every voice finishes at tick " << c.last_tick;
    EXPECT_EQ(voices_playing_at_end(s), 0);
  }
}

}  // namespace
