#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "data/image_source.h"
#include "platform/bios_data_area.h"
#include "render/screen.h"
#include "shell/data_area.h"
#include "shell/keyboard_input.h"
#include "shell/pc.h"
#include "start_up/start_up.h"
#include "tests/harness.h"

namespace {

using bobblekin::DataArea;
constexpr std::uint64_t TICK = 65536;

std::uint16_t field(const test::Session& s, std::size_t offset) { return s.word(static_cast<std::uint16_t>(offset)); }

// A child who leaves the Choices unanswered (key 1 goes straight to Build)
// meets the program as it starts: the arrow on MOUTH, nothing on the face, each
// feature's icon in its first colour, the expressions' sound on, and a first
// game whose HIGH is 00.
TEST(StartUp, TheStartingValuesRuleUntilTheChildChangesThem) {
  const test::Session s = test::run_session(
      "wait 200ms\nkey space\nwait 100ms\nkey 1\nwait 60ms\ndump-video build\n"
      "key 2\nwait 60ms\nkey w\nwait 2s\nkey 3\nwait 60ms\nkey enter\nwait 1.2s\ndump-video game\n",
      {.machine_id = platform::PCJR_MACHINE_ID});
  const auto& build = s.dump("build");
  const std::string first_row = test::text_row(build, 8);
  ASSERT_FALSE(first_row.empty());
  EXPECT_EQ(first_row[0], '>') << "the menu arrow on the first feature";
  EXPECT_NE(first_row.find("MOUTH"), std::string::npos);
  for (int y = 40; y < 192; ++y)
    for (int x = 120; x < 320; ++x)
      if (const int p = test::pixel_of(build, x, y)) {
        ASSERT_EQ(p, 3) << "only the head outline: " << x << "," << y;
      }
  // The icons, 8 lines each a feature from line 64, left of the names.
  const int colours[] = {2, 1, 3, 1, 2};
  for (int f = 0; f < 5; ++f) {
    std::set<int> seen;
    for (int y = 64 + 16 * f; y < 72 + 16 * f; ++y)
      for (int x = 12; x < 28; ++x) seen.insert(test::pixel_of(build, x, y));
    seen.erase(0);
    EXPECT_EQ(seen, std::set<int>{colours[f]}) << "feature " << f;
  }
  // On the PCjr the tune plays on the sound generator: channel 2 sounds the
  // expressions alone.
  std::vector<std::uint16_t> divisors;
  const auto outs = s.outs_to(0x42);
  for (std::size_t i = 0; i + 1 < outs.size(); i += 2)
    divisors.push_back(static_cast<std::uint16_t>(outs[i].value | outs[i + 1].value << 8));
  EXPECT_EQ(divisors, test::letter_tones("W")) << "the wink sounds";
  const std::string turn = test::text_row(s.dump("game"), 4);
  ASSERT_GE(turn.size(), 8u);
  EXPECT_EQ(turn.substr(turn.size() - 8), " HIGH:00");
}

TEST(StartUp, PlacesTheDataAreaOnTheFirstParagraphAboveTheStack) {
  // Stack top 0x2100 in segment 0x1000: the data area starts at segment 0x1210.
  const test::Session s = test::run_session("wait 1s\n");
  EXPECT_EQ(s.data_segment, 0x1210);
  // The messages are printed from the block placed in it: the title's, each
  // at its own place.
  const auto* shown = reinterpret_cast<const std::uint8_t*>(s.machine->memory().video_buffer());
  const std::vector<std::uint8_t> title(shown, shown + 0x4000);
  EXPECT_EQ(test::text_row(title, 6), "      BRAMBLEON SOFTWARE PRESENTS");
  EXPECT_EQ(test::text_row(title, 12), "              BOBBLEKIN");
  for (const int row : {18, 19, 20}) EXPECT_FALSE(test::text_row(title, row).empty()) << "notice row " << row;
  // The bank is the source with every bit doubled: the tear's first row 18h becomes 03 C0.
  EXPECT_EQ(s.byte(bobblekin::IMAGE_BANK_OFFSET), 0x03);
  EXPECT_EQ(s.byte(bobblekin::IMAGE_BANK_OFFSET + 1), 0xC0);
  // The saved vector table is the firmware's, from before the timer was hooked.
  EXPECT_EQ(s.word(offsetof(DataArea, saved_vectors) + 8 * 4), 0xFEA5);
  EXPECT_EQ(s.word(offsetof(DataArea, saved_vectors) + 8 * 4 + 2), 0xF000);
}

TEST(StartUp, MachineIdentificationChoosesTheDelayCount) {
  struct Case { std::uint8_t id; std::uint16_t delay; };
  for (const Case c : {Case{0xFD, 0x0800}, Case{0xFF, 0x1200}, Case{0xFE, 0x1200}, Case{0xFC, 0x1200}, Case{0x00, 0x1200}}) {
    platform::MachineConfig config;
    config.machine_id = c.id;
    const test::Session s = test::run_session("wait 1s\n", config);
    EXPECT_EQ(field(s, offsetof(DataArea, delay_unit_count)), c.delay) << std::hex << int(c.id);
  }
}

TEST(StartUp, EquipmentByteGetsInitialVideoModeFortyColumnColourOnly) {
  const test::Session s = test::run_session("wait 1s\n");
  // The firmware reported 80-column colour (bits 5-4 = 10b) and one drive with
  // full memory (bits 3-0 = 1101b): only bits 5-4 change, to 01b.
  EXPECT_EQ(s.machine->memory().read8(platform::bda::SEGMENT, platform::bda::EQUIPMENT), 0x1D);
}

TEST(StartUp, SeedComesFromTheRunningTimerAndIsAlwaysOdd) {
  std::set<std::uint16_t> seeds;
  for (std::uint16_t phase : {0, 1, 2, 3, 1000, 32767, 32768, 65534, 65535}) {
    platform::MachineConfig config;
    config.timer_phase = phase;
    const test::Session s = test::run_session("wait 1s\n", config);
    const std::uint16_t seed = field(s, offsetof(DataArea, random_seed));
    EXPECT_EQ(seed & 1, 1) << phase;
    seeds.insert(seed);
  }
  EXPECT_GE(seeds.size(), 5u) << "the seed follows the timer's phase";
}

TEST(StartUp, WithoutAColourAdapterOnlyTheMessageShowsAndNothingElseIsTouched) {
  platform::MachineConfig config;
  config.adapter = platform::Adapter::mda;
  const test::Session s = test::run_session("wait 12s\n", config);
  std::string top;
  for (int c = 0; c < 80; ++c) top += static_cast<char>(s.machine->memory().read8(0xB000, static_cast<std::uint16_t>(2 * c)));
  EXPECT_EQ(top.substr(0, 19), "NEED COLOR ADAPTER ");
  EXPECT_EQ(top.find_first_not_of(' ', 18), std::string::npos);
  // The rest of the screen is as the firmware left it.
  for (int cell = 80; cell < 2000; ++cell)
    ASSERT_EQ(s.machine->memory().read8(0xB000, static_cast<std::uint16_t>(2 * cell)), ' ');
  // No timer reprogrammed, no video mode set, no sound, equipment byte as it was.
  for (const test::TraceLine& t : s.trace)
    if (!t.irq && t.cycle > 0) {
      EXPECT_EQ(t.port, 0x20) << std::hex << t.cycle;
    }
  EXPECT_TRUE(s.outs_to(0x43).empty());
  EXPECT_EQ(s.machine->memory().read8(platform::bda::SEGMENT, platform::bda::EQUIPMENT), 0x3D);
  // And the program stays there, with the machine's clock ticking on.
  EXPECT_GT(s.irq_count(), 200u);
}

// Looks at the machine every few hundred cycles: the BIOS tick count, and
// whether the title's row shows anything.
class TitleWatch final : public platform::Host {
 public:
  static constexpr std::uint64_t EVERY = 200;
  std::uint64_t shown_at = 0, cleared_at = 0;
  std::uint32_t ticks_shown = 0, ticks_cleared = 0;

  std::uint64_t next_host_cycle() override { return next_; }
  void at_host_cycle(platform::Machine& m) override {
    next_ = m.now() + EVERY;
    const bool title = title_row_drawn(m);
    const std::uint32_t ticks = m.memory().read16(platform::bda::SEGMENT, platform::bda::TICK_COUNT);
    if (title && shown_at == 0) shown_at = m.now(), ticks_shown = ticks;
    if (!title && shown_at != 0 && cleared_at == 0) cleared_at = m.now(), ticks_cleared = ticks;
    if (m.now() > 15 * platform::TIMER_HZ) m.switch_off();
  }

 private:
  // Text row 12 is scan lines 96 to 103, interlaced over the two banks.
  static bool title_row_drawn(const platform::Machine& m) {
    for (int line = 96; line < 104; ++line)
      for (int x = 0; x < 80; ++x)
        if (m.memory().read8(bobblekin::VIDEO_SEGMENT, static_cast<std::uint16_t>((line & 1) * 0x2000 + (line / 2) * 80 + x)))
          return true;
    return false;
  }
  std::uint64_t next_ = 0;
};

TEST(StartUp, TitleLasts179BiosTicksWithTheTunePlaying) {
  // The BIOS's tick now comes from the tune's faster timer, at the first of
  // its ticks after each 65,536 cycles: up to one tune tick (22,272 cycles) late.
  for (const std::uint8_t id : {platform::PC_MACHINE_ID, platform::PCJR_MACHINE_ID}) {
    for (std::uint16_t phase : {0, 1, 20000, 40000, 65535}) {
      platform::MachineConfig config;
      config.machine_id = id;
      config.timer_phase = phase;
      auto machine = std::make_unique<platform::Machine>(config);
      TitleWatch watch;
      machine->power_on();
      machine->attach_host(&watch);
      bobblekin::run_program(*machine);
      ASSERT_NE(watch.cleared_at, 0u) << phase;
      // The first pass ends at once, each of the other 179 at a change of the count.
      EXPECT_EQ(watch.ticks_cleared - watch.ticks_shown, 179u) << phase;
      const std::uint64_t lasted = watch.cleared_at - watch.shown_at;
      EXPECT_GE(lasted + TitleWatch::EVERY, 178 * TICK) << phase;
      EXPECT_LE(lasted, 179 * TICK + 22272 + TitleWatch::EVERY) << phase;
    }
  }
}

TEST(StartUp, TheTimeOfDayKeepsItsPaceUnderTheTune) {
  for (const std::uint8_t id : {platform::PC_MACHINE_ID, platform::PCJR_MACHINE_ID}) {
    platform::MachineConfig config;
    config.machine_id = id;
    const test::Session s = test::run_session("wait 100s\n", config);
    const std::uint32_t ticks = s.machine->memory().read16(platform::bda::SEGMENT, platform::bda::TICK_COUNT);
    const std::uint64_t expected = platform::POST_TICKS + s.machine->now() / TICK;
    EXPECT_GE(ticks + 1, expected);
    EXPECT_LE(ticks, expected + 1);
  }
}

TEST(StartUp, AKeyDuringTheTitleEndsItAtTheNextTickAndIsConsumed) {
  // "n" would answer the sound question; it must not.
  const test::Session s = test::run_session(
      "wait 2s\nkey n\nwait " + std::to_string(TICK + 200) + "cycles\ndump-video after\nwait 1s\n");
  EXPECT_EQ(test::text_row(s.dump("after"), 0), "Sound ? (Yes/No)");
  EXPECT_EQ(test::text_row(s.dump("after"), 2), "");
  EXPECT_EQ(s.byte(offsetof(DataArea, sound_switch)), 'Y');
}

TEST(StartUp, TimedWaitThrowsAwayKeysTypedBeforeIt) {
  test::ProgramFixture fixture;
  // Three keys already in the buffer when the wait starts.
  for (char c : {'a', 'b', 'c'}) fixture.machine().press_key({static_cast<std::uint8_t>(c), 0x1E});
  fixture.machine().spin(4 * 20000);
  const std::uint64_t start = fixture.machine().now();
  EXPECT_FALSE(bobblekin::wait_key_timed(3).has_value());
  const std::uint64_t ticks = (fixture.machine().now() - start + TICK - 1) / TICK;
  EXPECT_GE(ticks, 1u);
  EXPECT_LE(ticks, 3u);
}

}  // namespace
