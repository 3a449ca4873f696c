#include <gtest/gtest.h>

#include <set>

#include "data/image_source.h"
#include "data/message_block.h"
#include "platform/bios_data_area.h"
#include "shell/data_area.h"
#include "shell/keyboard_input.h"
#include "shell/pc.h"
#include "shell/start_up.h"
#include "tests/harness.h"

namespace {

using bobblekin::DataArea;
constexpr std::uint64_t TICK = 65536;

std::uint16_t field(const test::Session& s, std::size_t offset) { return s.word(static_cast<std::uint16_t>(offset)); }

TEST(StartUp, LeavesEveryVariableAtItsStartingValue) {
  const test::Session s = test::run_session("wait 1s\n");
  EXPECT_EQ(s.byte(offsetof(DataArea, sound_switch)), 'Y');
  EXPECT_EQ(field(s, offsetof(DataArea, background_choice)), 0x0010);
  EXPECT_EQ(field(s, offsetof(DataArea, random_seed)) & 1, 1);
  for (std::size_t image : {offsetof(DataArea, face.mouth_image), offsetof(DataArea, face.eye_image),
                            offsetof(DataArea, face.ear_image), offsetof(DataArea, face.nose_image),
                            offsetof(DataArea, face.hair_image)})
    EXPECT_EQ(field(s, image), 0);
  EXPECT_EQ(field(s, offsetof(DataArea, menu_arrow)), 0x0800);
  const std::uint8_t colours[] = {0xAA, 0x55, 0xFF, 0x55, 0xAA};
  for (int f = 0; f < 5; ++f) EXPECT_EQ(s.byte(static_cast<std::uint16_t>(offsetof(DataArea, face.feature_colour) + f)), colours[f]);
  EXPECT_EQ(field(s, offsetof(DataArea, best_length)), 0);
  EXPECT_EQ(field(s, offsetof(DataArea, delay_unit_count)), 0x1200);
}

TEST(StartUp, PlacesTheDataAreaOnTheFirstParagraphAboveTheStack) {
  // Stack top 0x2100 in segment 0x1000: the data area starts at segment 0x1210.
  const test::Session s = test::run_session("wait 1s\n");
  EXPECT_EQ(s.data_segment, 0x1210);
  for (std::size_t i = 0; i < bobblekin::MESSAGE_BLOCK_SIZE; ++i)
    ASSERT_EQ(s.byte(static_cast<std::uint16_t>(bobblekin::MESSAGE_BLOCK_OFFSET + i)), bobblekin::MESSAGE_BLOCK[i]) << i;
  // The bank is the source with every bit doubled: the tear's first row 18h becomes 03 C0.
  EXPECT_EQ(s.byte(bobblekin::IMAGE_BANK_OFFSET), 0x03);
  EXPECT_EQ(s.byte(bobblekin::IMAGE_BANK_OFFSET + 1), 0xC0);
  // Nothing lies beyond the variables the program writes: the saved vector
  // table is untouched while no music is installed.
  EXPECT_EQ(s.byte(offsetof(DataArea, saved_vectors)), 0);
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

TEST(StartUp, TitleStaysFor179TicksWhenStartedOnATickBoundary) {
  // With phase 0 the program starts exactly as a tick begins, and its first
  // pass ends at once: 179 more ticks.
  const std::uint64_t end = 179 * TICK;
  const test::Session s = test::run_session("wait " + std::to_string(end - 50) + "cycles\ndump-video before\n"
                                            "wait 100cycles\ndump-video after\n");
  EXPECT_EQ(test::text_row(s.dump("before"), 12), "              BOBBLEKIN");
  EXPECT_EQ(test::text_row(s.dump("after"), 0), "Sound ? (Yes/No)");
  EXPECT_EQ(test::text_row(s.dump("after"), 12), "");
}

TEST(StartUp, TitleEndsBetween178And179TicksWhateverThePhase) {
  for (std::uint16_t phase : {1, 20000, 40000, 65535}) {
    platform::MachineConfig config;
    config.timer_phase = phase;
    // Find the first timer interrupt: the wait's 179 passes end 178 ticks after it.
    const test::Session probe = test::run_session("wait 1s\n", config);
    std::uint64_t first_irq = 0;
    for (const auto& t : probe.trace)
      if (t.irq) { first_irq = t.cycle; break; }
    const std::uint64_t end = first_irq + 178 * TICK;
    EXPECT_GE(end, 178 * TICK);
    EXPECT_LE(end, 179 * TICK);
    const test::Session s = test::run_session("wait " + std::to_string(end - 50) + "cycles\ndump-video before\n"
                                              "wait 100cycles\ndump-video after\n", config);
    EXPECT_EQ(test::text_row(s.dump("before"), 12), "              BOBBLEKIN") << phase;
    EXPECT_EQ(test::text_row(s.dump("after"), 0), "Sound ? (Yes/No)") << phase;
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
