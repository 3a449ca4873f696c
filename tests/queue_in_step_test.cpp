// Keeping virtual time in step with a sound device, on a clock of the test's
// own: what one step does with the lowest queue it saw, when steps are taken,
// a device whose clock runs fast or slow against the wall clock over a
// minute, and the machine catching up after a stall.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "host/sound/queue_in_step.h"
#include "host/sound/wall_clock.h"
#include "platform/clock.h"

namespace {

using host::QueueInStep;
using host::WallClockPacer;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using Clock = WallClockPacer::Clock;

constexpr std::uint64_t STEP_CYCLES = platform::TIMER_HZ / 2;
constexpr QueueInStep::Rule RULE{STEP_CYCLES, microseconds(3000), milliseconds(10), milliseconds(50)};
const Clock::time_point T0 = Clock::time_point(std::chrono::hours(1));

TEST(QueueInStep, AStepTakesTheWholeExcessUpToTheMostAndMakesUpAShortfallBySmallSteps) {
  struct Case { microseconds lowest; microseconds later; };  // how much later a cycle falls due after the step
  const Case cases[] = {
      {microseconds(3000), microseconds(0)},       // at the least: nothing to do
      {microseconds(10000), microseconds(7000)},   // an excess goes at once
      {microseconds(90000), microseconds(50000)},  // but no more than the most at a time
      {microseconds(1000), microseconds(-2000)},   // a shortfall is made up
      {microseconds(0), microseconds(-3000)},
  };
  for (const Case& c : cases) {
    WallClockPacer pacer;
    pacer.start(0, T0);
    QueueInStep in_step(RULE);
    in_step.restart(0);
    const Clock::time_point before = pacer.due(STEP_CYCLES);
    in_step.saw(c.lowest + microseconds(5000));
    in_step.saw(c.lowest);  // the lowest of the step counts
    ASSERT_TRUE(in_step.step(STEP_CYCLES, pacer)) << c.lowest.count();
    EXPECT_EQ(pacer.due(STEP_CYCLES) - before, c.later) << c.lowest.count();
  }
  // A device that stopped altogether, its queue at nothing step after step,
  // lets the machine ahead by no more than the small step each time.
  WallClockPacer pacer;
  pacer.start(0, T0);
  QueueInStep in_step({STEP_CYCLES, microseconds(30000), milliseconds(10), milliseconds(50)});
  in_step.restart(0);
  const Clock::time_point before = pacer.due(0);
  in_step.saw(microseconds(0));
  ASSERT_TRUE(in_step.step(STEP_CYCLES, pacer));
  EXPECT_EQ(pacer.due(0) - before, -milliseconds(10));
}

TEST(QueueInStep, AStepIsTakenOnlyOnceItsTimeHasComeAndTheQueueWasSeen) {
  WallClockPacer pacer;
  pacer.start(0, T0);
  const Clock::time_point due = pacer.due(1000);
  QueueInStep in_step(RULE);
  in_step.restart(0);
  in_step.saw(microseconds(40000));
  EXPECT_FALSE(in_step.step(STEP_CYCLES - 1, pacer)) << "too soon";
  in_step.hold(100);  // the device stopped playing: the step begins again
  EXPECT_FALSE(in_step.step(STEP_CYCLES, pacer));
  EXPECT_EQ(pacer.due(1000), due);
  in_step.restart(200);  // it woke: what it held before is forgotten
  EXPECT_FALSE(in_step.step(200 + STEP_CYCLES, pacer)) << "nothing seen since";
  EXPECT_EQ(pacer.due(1000), due);
  in_step.saw(microseconds(4000));
  EXPECT_TRUE(in_step.step(200 + STEP_CYCLES, pacer));
  EXPECT_EQ(pacer.due(1000) - due, microseconds(1000)) << "the queue seen after the wake, not before";
}

// A minute of a front end feeding a device every 10 ms of wall time, with
// sound up to where virtual time may be, while the device plays at its own
// pace: the queue, seen just before each moment's sound, settles near the
// least and stays there, never running dry and never growing, for a device
// clock off by as much as half a percent (a crystal's is off by a hundredth
// of that).
TEST(QueueInStep, TheQueueStaysAtItsLeastWithADeviceFastOrSlowAgainstTheWallClock) {
  for (const double pace : {1.0, 1.001, 0.999, 1.005, 0.995}) {
    WallClockPacer pacer;
    pacer.start(0, T0);
    QueueInStep in_step(RULE);
    in_step.restart(0);
    double produced = 0, played = 0;  // seconds of sound handed to the device, and played by it
    double lowest_late = 1e9, highest_late = -1e9;
    for (int moment = 1; moment <= 6000; ++moment) {
      const Clock::time_point wall = T0 + milliseconds(10 * moment);
      played = std::min(produced, played + pace * 0.010);  // run dry, it plays silence and owes nothing
      const double queued = produced - played;
      const std::uint64_t now = pacer.cycle_at(wall);
      in_step.saw(microseconds(static_cast<std::int64_t>(queued * 1e6)));
      in_step.step(now, pacer);
      produced = static_cast<double>(pacer.cycle_at(wall)) / platform::TIMER_HZ;
      if (moment > 3000) {
        lowest_late = std::min(lowest_late, queued);
        highest_late = std::max(highest_late, queued);
      }
    }
    // Over the last half minute the device never ran dry, its lowest was the
    // least kept but for what its pace takes or adds over a step, and the
    // queue did not grow.
    const double drift = std::abs(pace - 1.0) * 0.5;
    EXPECT_GT(lowest_late, 0.0) << "pace " << pace;
    EXPECT_NEAR(lowest_late, 0.003, drift + 0.0001) << "pace " << pace;
    EXPECT_LT(highest_late, 0.003 + 2 * drift + 0.0001) << "pace " << pace;
  }
}

TEST(WallClockPacer, AfterAStallTheMachineGoesOnFromNowInsteadOfRacing) {
  struct Case { milliseconds stall; bool starts_afresh; };
  const Case cases[] = {{milliseconds(100), false}, {milliseconds(250), false}, {milliseconds(251), true},
                        {milliseconds(5000), true}};
  for (const Case& c : cases) {
    WallClockPacer pacer;
    pacer.start(0, T0);
    const std::uint64_t cycle = platform::TIMER_HZ;  // one second on
    const Clock::time_point now = pacer.due(cycle) + c.stall;
    pacer.catch_up(cycle, now);
    if (c.starts_afresh) {
      EXPECT_EQ(pacer.due(cycle), now - WallClockPacer::LEAD) << c.stall.count();
      EXPECT_EQ(pacer.cycle_at(now - WallClockPacer::LEAD), cycle) << "the lead built up again at once";
    } else {
      EXPECT_EQ(pacer.due(cycle), now - c.stall) << "it catches up, " << c.stall.count() << " ms behind";
    }
  }
}

}  // namespace
