// The child lock's decisions, with no SDL and a clock of the test's own:
// which keys still reach the program, and how a grown-up's held Ctrl+Alt+Q
// lets the lock go, and a child's hands do not.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "host/window/child_lock.h"
#include "platform/keyboard.h"

namespace {

using host::ChildLock;
using namespace std::chrono_literals;

constexpr std::uint16_t A = 0x04, Q = 0x14, W = 0x1A, LEFT_CTRL = 0xE0, LEFT_SHIFT = 0xE1, LEFT_ALT = 0xE2,
                        RIGHT_CTRL = 0xE4, RIGHT_ALT = 0xE6;

TEST(ChildLock, OnlyTheProgramsKeysWithoutCtrlAltOrTheSystemKeyReachIt) {
  struct Case {
    platform::KeyPress key;
    bool ctrl, alt, system;
    bool reaches;
  };
  const Case cases[] = {
      {{'w', 0x11}, false, false, false, true},   {{'W', 0x11}, false, false, false, true},
      {{'y', 0x15}, false, false, false, true},   {{'4', 0x05}, false, false, false, true},
      {{'-', 0x0C}, false, false, false, true},   {{' ', 0x39}, false, false, false, true},
      {{0x0D, 0x1C}, false, false, false, true},  {{0x1B, 0x01}, false, false, false, true},
      {{'5', 0x06}, false, false, false, false},  {{'q', 0x10}, false, false, false, false},
      {{'a', 0x1E}, false, false, false, false},  {{0, 0x3B}, false, false, false, false},   // F1
      {{0, 0x47}, false, false, false, false},    // Home
      {{0x0D, 0x1C}, true, false, false, false},  // Ctrl+M types Enter's character
      {{0x1B, 0x1A}, true, false, false, false},  // and Ctrl+[ Esc's
      {{'w', 0x11}, false, true, false, false},   {{'w', 0x11}, false, false, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChildLock::reaches_program(c.key, c.ctrl, c.alt, c.system), c.reaches)
        << "character " << int(c.key.character) << " ctrl " << c.ctrl << " alt " << c.alt << " system " << c.system;
}

class HoldTest : public ::testing::Test {
 protected:
  void SetUp() override { lock_.turn_on(); }
  void down(std::uint16_t usage, bool q = false) { lock_.key_down(usage, q || usage == Q, now_); }
  void up(std::uint16_t usage) { lock_.key_up(usage, now_); }
  void hold_ctrl_alt_q() {
    down(LEFT_CTRL);
    down(LEFT_ALT);
    down(Q);
  }
  // Whether the lock has opened after `wait` more.
  bool opened_after(ChildLock::Clock::duration wait) {
    now_ += wait;
    return lock_.open_if_held(now_);
  }
  ChildLock lock_;
  ChildLock::Clock::time_point now_{};
};

TEST_F(HoldTest, CtrlAltQHeldTwoSecondsOpensTheLockAndNotAMomentSooner) {
  hold_ctrl_alt_q();
  EXPECT_FALSE(opened_after(1s));
  ASSERT_TRUE(lock_.hold_left(now_));
  EXPECT_EQ(*lock_.hold_left(now_), 1s);
  EXPECT_FALSE(opened_after(999ms));
  EXPECT_TRUE(lock_.on());
  EXPECT_TRUE(opened_after(1ms));
  EXPECT_FALSE(lock_.on());
  // Off, the same keys count for nothing until it is on again.
  up(Q);
  down(Q);
  EXPECT_FALSE(lock_.hold_left(now_));
  EXPECT_FALSE(opened_after(5s));
}

TEST_F(HoldTest, LettingGoOfAnyOfTheThreeStartsTheCountAgain) {
  for (const std::uint16_t let_go : {LEFT_CTRL, LEFT_ALT, Q}) {
    hold_ctrl_alt_q();
    EXPECT_FALSE(opened_after(1900ms));
    up(let_go);
    EXPECT_FALSE(lock_.hold_left(now_));
    EXPECT_FALSE(opened_after(1s));
    down(let_go);
    EXPECT_FALSE(opened_after(1900ms)) << "after letting go of " << let_go;
    EXPECT_TRUE(opened_after(100ms));
    lock_.turn_on();
    for (const std::uint16_t usage : {LEFT_CTRL, LEFT_ALT, Q}) up(usage);
  }
}

TEST_F(HoldTest, AHandFlatOnTheKeyboardHoldsMoreThanTheThreeAndOpensNothing) {
  for (const std::uint16_t more : {W, LEFT_SHIFT}) {
    down(more);
    hold_ctrl_alt_q();
    EXPECT_FALSE(lock_.hold_left(now_));
    EXPECT_FALSE(opened_after(10s)) << "with " << more << " held too";
    up(more);  // the hold starts once only the three are held
    EXPECT_FALSE(opened_after(1999ms));
    EXPECT_TRUE(opened_after(1ms));
    lock_.turn_on();
    for (const std::uint16_t usage : {LEFT_CTRL, LEFT_ALT, Q}) up(usage);
  }
}

TEST_F(HoldTest, EitherCtrlEitherAltInAnyOrderAndTheQAsLabelled) {
  down(A, true);  // a layout with its Q where others have their A
  down(RIGHT_ALT);
  down(RIGHT_CTRL);
  EXPECT_TRUE(opened_after(2s));
  lock_.turn_on();
  for (const std::uint16_t usage : {A, RIGHT_ALT, RIGHT_CTRL}) up(usage);
  // Q's place, where the layout makes something else of it, is not Q.
  down(LEFT_CTRL);
  down(LEFT_ALT);
  lock_.key_down(Q, false, now_);
  EXPECT_FALSE(opened_after(3s));
  // The window losing the keyboard lets go of all.
  lock_.all_up();
  hold_ctrl_alt_q();
  lock_.all_up();
  EXPECT_FALSE(opened_after(3s));
}

TEST_F(HoldTest, TheCountdownChangesEachTenthAndSaysTheTimeLeftRoundedUp) {
  EXPECT_EQ(lock_.next_change(now_), ChildLock::Clock::time_point::max());
  const auto start = now_;
  hold_ctrl_alt_q();
  EXPECT_EQ(lock_.next_change(now_), start + 100ms);
  now_ += 30ms;
  EXPECT_EQ(lock_.next_change(now_), start + 100ms);
  now_ = start + 1950ms;
  EXPECT_EQ(lock_.next_change(now_), start + 2s);
  now_ = start + 2s;
  EXPECT_EQ(lock_.next_change(now_), now_);  // due now: the lock opens
  struct Case {
    ChildLock::Clock::duration left;
    const char* said;
  };
  const Case cases[] = {{2s, "2.0"}, {1901ms, "2.0"}, {1900ms, "1.9"}, {1ns, "0.1"}, {0ns, "0.0"}};
  for (const Case& c : cases) EXPECT_EQ(host::countdown_words(c.left), c.said);
}

}  // namespace
