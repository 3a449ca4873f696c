#pragma once
#include <chrono>

#include "host/sound/real_time_core.h"

namespace host {

// How the window and the page drive the real-time core, side by side: where
// they differ, it is for the device each plays to.
//
// The window's card (SDL's queue, a device buffer of 10 ms) is held still
// while it is cut, so a cut knows exactly where it plays; the window sleeps
// on the X connection and the card, and wakes itself. The page's output
// plays on the browser's audio thread, in bursts of its clock: where it
// plays is a guess from that clock, a cut crosses to that thread as a
// message, and the worklet asks for more itself; the page yields to the
// browser between moments.
inline constexpr RealTimeCore::Policy CARD_POLICY = {
    // Its first buffer and a little more.
    .start_level = std::chrono::milliseconds{12},
    // The machine keeps in step with the card, so this much waiting means
    // the card stalled or the system held it up.
    .most_queued = std::chrono::milliseconds{200},
    // The card takes whole buffers: it gathers its start level again.
    .after_stall = RealTimeCore::AfterStall::refill,
    // The lowest the queue has been (just before sound is added, just after
    // the card took its last buffer) is kept at 3 ms; a shortfall is made up
    // by at most 10 ms a step, so that a card that stops altogether cannot
    // race the machine ahead: a 2% change of pace, too small to hear.
    .in_step = {RealTimeMoments::STEADY_CYCLES, std::chrono::microseconds{3000}, std::chrono::milliseconds{10},
                RealTimeMoments::MOST_HELD_BACK},
    // Each moment wakes the computer, so once the card plays in step moments
    // come half as often, and the queue holds a period more. A key is taken
    // where virtual time stands, so it waits on average no longer than with
    // the short period (half a period more at most), and none at all behind
    // silence. A card woken from a rest starts from the short period, which
    // its short start asks for.
    .settled_period_cycles = platform::TIMER_HZ / 50,  // 20 ms
    // The card's queue is looked at by the window itself.
    .standing_excess = std::chrono::microseconds{0},
    .excess_kept = std::chrono::microseconds{0},
    .settle_cycles = 0,
    // Made ahead 250 ms at once, again once the card holds no more than
    // 100 ms, and woken for when it holds 50 ms, which leaves the thread
    // that long to be late without the card running dry: about five wakings
    // a second, and the queue at most about 250 ms, under most_queued once
    // it drains to where it is refilled.
    .ahead_cycles = platform::TIMER_HZ / 4,
    .least_ahead_cycles = 0,
    .refill_below = std::chrono::milliseconds{100},
    .refill_at = std::chrono::milliseconds{50},
    .wakes_to_refill = true,
    // A cut keeps at least this much of what waits, as the card starts
    // with: the device takes a whole buffer at once, and more must wait by
    // the time it does, while the machine makes the sound after the cut as
    // the wall clock goes on. Virtual time follows the card as far ahead.
    .follow_lead = std::chrono::milliseconds{12},
    .cut_margin = std::chrono::milliseconds{12},
    // A rest stops the card at once: a key behind silence is heard sooner.
    .rests_after_cut = true,
    .lead_after_cut = WallClockPacer::LEAD,
    // A paused SDL device still wakes a hundred times a second.
    .wakes_to_close = true,
};

inline constexpr RealTimeCore::Policy PAGE_POLICY = {
    .start_level = std::chrono::milliseconds{12},
    .most_queued = std::chrono::milliseconds{200},
    // The machine waits for the output: what it holds is the machine's own
    // sound, a key's perhaps, and a real device may take half a second to
    // wake from rest (a Bluetooth one longer).
    .after_stall = RealTimeCore::AfterStall::machine_waits,
    // The browser's output has a larger block (128 frames) and a thread of
    // its own between, so a little more is kept queued: the least left
    // waiting after a block of the output, a margin against the page's
    // thread being late.
    .in_step = {RealTimeMoments::STEADY_CYCLES, std::chrono::microseconds{4000}, std::chrono::milliseconds{5},
                RealTimeMoments::MOST_HELD_BACK},
    .settled_period_cycles = RealTimeMoments::SOUND_PERIOD_CYCLES,
    // The worklet says the least it held. More than 8 ms over the margin,
    // even at its least, is a standing excess (the page's thread stalled,
    // or the output ran dry and the audio clock went on without our
    // samples): every sound would wait behind it until the steps took it
    // away, so it goes at the next report, but for 2 ms that the
    // half-second steps settle. A correction drains the queue over as long
    // as it holds virtual time back; reports over that time, and 100 ms
    // more, still count what waited before it.
    .standing_excess = std::chrono::milliseconds{8},
    .excess_kept = std::chrono::milliseconds{2},
    .settle_cycles = platform::TIMER_HZ / 10,
    // As far as 300 ms past the machine, in one block: long enough that the
    // page wakes only a few times a second (five while the title tune
    // plays), short enough that what a key throws away costs little to
    // make. A first stretch shorter than 50 ms (the screen changes at every
    // tick, or the program is busy) is not worth a block of its own.
    .ahead_cycles = platform::TIMER_HZ * 3 / 10,
    .least_ahead_cycles = platform::TIMER_HZ / 20,
    // The worklet asks for more when it holds less than 120 ms: more than
    // the 100 ms a busy computer may hold the page's thread up for (the
    // page's figures stall it so), so that the output does not run dry
    // meanwhile; a waking for anything else makes no more until the worklet
    // would ask soon.
    .refill_below = std::chrono::milliseconds{150},
    .refill_at = std::chrono::milliseconds{120},
    .wakes_to_refill = false,
    // The machine's place is the sample the worklet is thought to play.
    .follow_lead = std::chrono::microseconds{0},
    // What the worklet plays while the cut crosses to the audio thread. The
    // audio clock the thought comes from moves in the output's bursts (four
    // blocks, 10.7 ms, in headless Chromium), so a burst that falls between
    // finds the worklet further on: with 6 ms about one cut in fifty came
    // after the worklet had played past it (by 1 to 2 ms, skipped of the
    // key's sound); 8 ms did no better, and 12 ms, which none came past in
    // fifty, added 6 ms to every key's delay. The page's figures count the
    // late cuts.
    .cut_margin = std::chrono::milliseconds{6},
    // The cut sets the worklet's place: the key's sound follows on from it.
    .rests_after_cut = false,
    // A woken output's start level, so that the output, which still plays
    // the cut's margin meanwhile, does not run dry in its bursts; keeping
    // in step takes away what is more than it needs.
    .lead_after_cut = std::chrono::milliseconds{12},
    // The page wakes for nothing while the program waits in silence.
    .wakes_to_close = false,
};

}  // namespace host
