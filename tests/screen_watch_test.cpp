// ScreenWatch: what counts as a change of the screen a person sees, at the
// edges of the memory the adapter shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "host/screen/screen_watch.h"
#include "platform/machine.h"

namespace {

using platform::Adapter;
using platform::Machine;

// Only the adapter is set, the rest of the configuration keeps its defaults; the machine comes
// back already powered on.
std::unique_ptr<Machine> powered_on(Adapter adapter) {
  platform::MachineConfig config;
  config.adapter = adapter;
  auto m = std::make_unique<Machine>(config);
  m->power_on();
  return m;
}

// With nothing taken there is nothing to compare with, so changed() answers true; forget() must
// bring that state back.
TEST(ScreenWatch, UntakenScreenCountsAsChanged) {
  const auto m = powered_on(Adapter::cga);
  host::ScreenWatch watch;
  EXPECT_TRUE(watch.changed(*m));
  watch.take(*m);
  EXPECT_FALSE(watch.changed(*m));
  watch.forget();
  EXPECT_TRUE(watch.changed(*m));
}

TEST(ScreenWatch, SeesAWriteAnywhereInTheShownMemoryAndNowhereElse) {
  struct Case {
    Adapter adapter;
    std::uint32_t address;
    bool seen;
  };
  constexpr std::uint32_t CGA_END = platform::Memory::CGA_BASE + platform::Memory::CGA_SIZE;
  // One past the last byte of the text page: 80 columns by 25 rows, two bytes a cell, is 4000
  // bytes.
  constexpr std::uint32_t MDA_END = platform::Display::MDA_BASE + 80 * 25 * 2;
  const Case cases[] = {
      {Adapter::cga, platform::Memory::CGA_BASE, true},
      {Adapter::cga, platform::Memory::CGA_BASE + 0x2000, true},  // the second bank of lines
      {Adapter::cga, CGA_END - 1, true},
      {Adapter::cga, platform::Memory::CGA_BASE - 1, false},
      {Adapter::cga, CGA_END, true},  // the mirror of the first byte
      {Adapter::cga, platform::Memory::CGA_BASE + platform::Memory::CGA_WINDOW, false},
      {Adapter::mda, platform::Display::MDA_BASE, true},
      {Adapter::mda, MDA_END - 1, true},
      {Adapter::mda, MDA_END, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.adapter == Adapter::cga ? "cga" : "mda") << " at " << std::hex << c.address);
    const auto m = powered_on(c.adapter);
    host::ScreenWatch watch;
    watch.take(*m);
    // XOR with a value other than zero gives a byte that differs from the one read, so the write
    // is a real change whatever power-on left there.
    m->memory().write8(c.address, static_cast<std::uint8_t>(m->memory().read8(c.address) ^ 0x5A));
    EXPECT_EQ(watch.changed(*m), c.seen);
    // A second take must settle the watch again: it compares with the latest take, not the first.
    watch.take(*m);
    EXPECT_FALSE(watch.changed(*m));
  }
}

TEST(ScreenWatch, SeesARegisterChangeWithTheMemoryAsItWas) {
  const auto m = powered_on(Adapter::cga);
  host::ScreenWatch watch;
  watch.take(*m);
  // Flipping the low four bits changes the register whatever it held; no memory is written, so
  // only the register can give the change away.
  m->out(0x3D9, static_cast<std::uint8_t>(m->display().colour_select() ^ 0x0F));  // another border colour
  EXPECT_TRUE(watch.changed(*m));
}

}  // namespace
