// The Follow-me game: its random letters, and whole games played from
// power-on by a host that watches the show and types the answers.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "activities/follow_me.h"
#include "data/face_pictures.h"
#include "host/input/pc_keyboard.h"
#include "platform/bios_data_area.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "shell/data_area.h"
#include "shell/pc.h"
#include "shell/program_image.h"
#include "start_up/start_up.h"
#include "tests/harness.h"

namespace {

using bobblekin::DataArea;
using Video = std::vector<std::uint8_t>;

constexpr std::uint16_t DATA_SEGMENT =
    bobblekin::PROGRAM_SEGMENT + (bobblekin::INITIAL_STACK_POINTER + 15) / 16;
constexpr const char* LETTERS = "WCSFTE";  // the KeyTable's action keys, in draw order

std::uint64_t cycles(double seconds) { return platform::cycles_from_seconds(seconds); }

std::string turn_line(int best) {
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02d", best);
  return std::string(30, '_') + " HIGH:" + digits;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A letter of the game other than this one.
char wrong_for(char right) { return right == 'W' ? 'C' : 'W'; }

// ---- random_below ------------------------------------------------------------

TEST(RandomBelow, FollowsTheWorkedExampleFromSeedOne) {
  test::ProgramFixture fixture;
  bobblekin::DataArea& d = bobblekin::data();
  d.random_seed = 0x0001;
  const std::uint16_t seeds[] = {0x0103, 0x0609, 0x1B1B, 0x6C51, 0x95F3, 0xB4D9, 0xF78B, 0x71A1};
  const std::uint16_t results[] = {0, 0, 0, 2, 3, 4, 5, 2};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(bobblekin::random_below(6), results[i]) << i;
    EXPECT_EQ(d.random_seed, seeds[i]) << i;
  }
}

TEST(RandomBelow, KeepsEveryOddSeedOddAndStaysBelowN) {
  test::ProgramFixture fixture;
  bobblekin::DataArea& d = bobblekin::data();
  for (const std::uint16_t n : {std::uint16_t{1}, std::uint16_t{6}, std::uint16_t{255}, std::uint16_t{65535}})
    for (std::uint32_t seed = 1; seed < 0x10000; seed += 2) {
      d.random_seed = static_cast<std::uint16_t>(seed);
      const std::uint16_t r = bobblekin::random_below(n);
      ASSERT_LT(r, n) << "seed " << seed;
      ASSERT_EQ(d.random_seed & 1, 1) << "seed " << seed;
    }
  d.random_seed = 0x0001;
  EXPECT_EQ(bobblekin::random_below(0), 0);
  EXPECT_EQ(d.random_seed, 0x0103) << "n = 0 still advances the seed";
}

// ---- The game screen from a script ------------------------------------------

TEST(FollowMe, IntroThenTheFirstTurnLine) {
  const test::Session s = test::run_session(
      "wait 1s\nkey space\nwait 200ms\ntype yn\nwait 200ms\nkey 3\nwait 1s\ndump-video intro\n"
      // Every key but Enter and 1 to 4 prints the intro again.
      "type wcsfte-yn \nkey esc\nkey backspace\nwait 1s\ndump-video again\n"
      "key enter\nwait 500ms\ndump-video turn\n");
  const Video& intro = s.dump("intro");
  EXPECT_EQ(test::text_row(intro, 0), "Follow me.");
  EXPECT_EQ(test::text_row(intro, 2), "Press ENTER when ready.");
  EXPECT_EQ(test::text_row(intro, 4), "");
  const char* legend[] = {"W WINK", "C CRY", "S SMILE", "F FROWN", "T TONGUE", "E EAR WIGGLE"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(test::left_text(intro, 8 + 2 * i), legend[i]);
  EXPECT_EQ(test::left_text(intro, 20), "") << "no delay in the game";
  EXPECT_EQ(test::text_row(intro, 24), " 1 BUILD 2 PROGRAM 3 GAME 4 CHOICES");
  EXPECT_EQ(s.dump("again"), intro);
  const Video& turn = s.dump("turn");
  EXPECT_EQ(test::text_row(turn, 0), "");
  EXPECT_EQ(test::text_row(turn, 2), "");
  EXPECT_EQ(test::text_row(turn, 4), turn_line(0));
  EXPECT_EQ(test::text_row(turn, 24), " 1 BUILD 2 PROGRAM 3 GAME 4 CHOICES");
}

// ---- A child at the keyboard ----------------------------------------------------

struct Show {
  std::string sequence;  // the ProgramLine's letters as the show began
  std::uint64_t start = 0, end = 0;
  Video screen;           // as the first tone began
  std::uint16_t seed = 0;  // random_seed then: the one that drew the last letter
};

struct Tone {
  std::uint16_t divisor = 0;
  std::uint64_t start = 0, end = 0;
  Video screen;
  std::uint8_t palette = 0;  // the colour register (port 3D9h) meanwhile
};

struct PaletteWrite {
  std::uint64_t cycle;
  std::uint8_t value;
};

// Runs the program from power-on and plays the game: past the title, sound on,
// the background answer and any Build keys, then key 3; at 120 s, once the
// title tune is surely over, Enter starts a game. From then on it follows the
// speaker: a tone that begins while row 4 shows a fresh turn line starts a
// show, whose length the ProgramLine tells, and when the show's last tone ends
// (the moment the game empties the keyboard buffer and waits) the test's
// on_show_end says what to type.
class Child final : public platform::Host, public platform::BusObserver {
 public:
  using Batch = std::pair<double, std::string>;  // seconds from now, keys
  std::function<std::vector<Batch>(const Show&, Child&)> on_show_end;
  std::function<std::string(const Show&, Child&)> on_show_start;
  std::function<void(const PaletteWrite&, Child&)> on_palette;

  static constexpr double GAME_START = 120.0;

  explicit Child(char background = 'n', std::string build_keys = "") {
    at(cycles(1.0), [this] { press(" "); });  // ends the title
    at(cycles(1.3), [this, background] { press(std::string("y") + background); });
    at(cycles(1.6), [this, build_keys] { press(build_keys); });
    at(cycles(2.0), [this] { press("3"); });
    at(cycles(100.0), [this] { snapshots["intro"] = screen(); });
    at(cycles(GAME_START), [this] {
      watching_ = true;
      press("\r");
    });
  }

  platform::MachineConfig config;  // the machine run() powers on

  void run(double longest_seconds = 900) {
    at(cycles(longest_seconds), [this] { machine_->switch_off(); });
    machine_ = std::make_unique<platform::Machine>(config);
    machine_->power_on();
    machine_->attach_host(this);
    machine_->attach_observer(this);
    bobblekin::run_program(*machine_);
    machine_->attach_host(nullptr);
    machine_->attach_observer(nullptr);
  }

  // For the callbacks: things to do later, counted from now.
  void type(double after, const std::string& keys) {
    at(now() + cycles(after), [this, keys] { press(keys); });
  }
  void snapshot(double after, const std::string& name) {
    at(now() + cycles(after), [this, name] { snapshots[name] = screen(); });
  }
  void finish(double after) {
    at(now() + cycles(after), [this] { machine_->switch_off(); });
  }

  std::uint64_t now() const { return machine_->now(); }
  std::uint16_t word(std::size_t offset) const {
    return machine_->memory().read16(DATA_SEGMENT, static_cast<std::uint16_t>(offset));
  }
  std::string slots(int count) const {
    std::string r;
    for (int i = 0; i < count; ++i)
      r += static_cast<char>(
          machine_->memory().read8(DATA_SEGMENT, static_cast<std::uint16_t>(offsetof(DataArea, program_line.slots) + i)));
    return r;
  }
  Video screen() const {
    const auto* b = reinterpret_cast<const std::uint8_t*>(machine_->memory().video_buffer());
    return {b, b + 0x4000};
  }
  const platform::Machine& machine() const { return *machine_; }

  // The divisors of the tones that began within [from, to].
  std::vector<std::uint16_t> divisors(std::uint64_t from, std::uint64_t to) const {
    std::vector<std::uint16_t> d;
    for (const Tone& t : tones)
      if (t.start >= from && t.start <= to) d.push_back(t.divisor);
    return d;
  }

  std::vector<Show> shows;
  std::vector<Tone> tones;  // from the game's start on
  std::vector<PaletteWrite> palette_writes;
  std::map<std::string, Video> snapshots;
  std::uint8_t palette_before_game = 0;
  std::uint64_t enter_cycle = 0;

  // platform::Host
  std::uint64_t next_host_cycle() override {
    return events_.empty() ? std::numeric_limits<std::uint64_t>::max() : events_.begin()->first;
  }
  void at_host_cycle(platform::Machine& machine) override {
    while (!events_.empty() && events_.begin()->first <= machine.now()) {
      auto event = std::move(events_.begin()->second);
      events_.erase(events_.begin());
      event();
    }
  }

  // platform::BusObserver
  void port_out(std::uint64_t cycle, std::uint16_t port, std::uint8_t value) override {
    if (port == 0x3D9) {
      palette_ = value;
      if (!watching_) return;
      palette_writes.push_back({cycle, value});
      if (on_palette) {
        const PaletteWrite w = palette_writes.back();
        at(cycle, [this, w] { on_palette(w, *this); });
      }
    }
    if (!watching_) return;
    if (port == 0x43) {
      tones.push_back({0, cycle, 0, screen(), palette_});
      low_next_ = true;
      if (!in_show_ && fresh_turn_line()) begin_show(cycle);
    } else if (port == 0x42 && !tones.empty()) {
      Tone& t = tones.back();
      t.divisor = low_next_ ? value : static_cast<std::uint16_t>(t.divisor | value << 8);
      low_next_ = false;
    } else if (port == 0x61 && !(value & 0x02) && !tones.empty() && tones.back().end == 0) {
      tones.back().end = cycle;
      if (in_show_ && --show_tones_left_ == 0) end_show(cycle);
    }
  }
  void irq(std::uint64_t, int) override {}

 private:
  void at(std::uint64_t cycle, std::function<void()> event) { events_.emplace(cycle, std::move(event)); }

  void press(const std::string& keys) {
    if (keys == "\r" && enter_cycle == 0) {
      enter_cycle = now();
      palette_before_game = palette_;
    }
    for (char c : keys) {
      const auto key = c == '\r' ? host::key_for_name("enter") : c == '\x1b' ? host::key_for_name("esc")
                                                                              : host::key_for_character(c);
      ASSERT_TRUE(key.has_value()) << int(c);
      machine_->press_key(*key);
    }
  }

  bool fresh_turn_line() const {
    const std::string row = test::text_row(screen(), 4);
    return row.size() == 38 && row.compare(0, 36, turn_line(0).substr(0, 36)) == 0 && std::isdigit(row[36]) &&
           std::isdigit(row[37]);
  }

  void begin_show(std::uint64_t cycle) {
    const int length = static_cast<std::int16_t>(word(offsetof(DataArea, program_length)));
    Show show;
    show.sequence = slots(length);
    show.start = cycle;
    show.screen = tones.back().screen;
    show.seed = word(offsetof(DataArea, random_seed));
    show_tones_left_ = static_cast<int>(test::letter_tones(show.sequence).size());
    in_show_ = show_tones_left_ > 0;
    shows.push_back(show);
    if (on_show_start) at(cycle, [this] { type(0, on_show_start(shows.back(), *this)); });
  }

  void end_show(std::uint64_t cycle) {
    in_show_ = false;
    shows.back().end = cycle;
    if (on_show_end)
      at(cycle, [this] {
        for (const Batch& b : on_show_end(shows.back(), *this)) type(b.first, b.second);
      });
  }

  std::unique_ptr<platform::Machine> machine_;
  std::multimap<std::uint64_t, std::function<void()>> events_;
  bool watching_ = false;
  bool in_show_ = false;
  int show_tones_left_ = 0;
  bool low_next_ = false;
  std::uint8_t palette_ = 0;
};

// The keys that repeat a show, typed as a child would, in lower case.
std::vector<Child::Batch> repeat(const Show& show) { return {{0.0, lower(show.sequence)}}; }

TEST(FollowMe, ARightRepetitionRaisesTheBestAndShowsTheSequenceGrownByOne) {
  Child child;
  child.on_show_end = [](const Show& show, Child& c) -> std::vector<Child::Batch> {
    if (show.sequence.size() == 1) return repeat(show);
    c.finish(0.5);
    return {};
  };
  child.run();
  ASSERT_EQ(child.shows.size(), 2u);
  const Show& first = child.shows[0];
  const Show& second = child.shows[1];
  EXPECT_EQ(test::text_row(first.screen, 4), turn_line(0));
  EXPECT_EQ(test::text_row(second.screen, 4), turn_line(1));
  ASSERT_EQ(first.sequence.size(), 1u);
  ASSERT_EQ(second.sequence.size(), 2u);
  EXPECT_EQ(second.sequence[0], first.sequence[0]);
  // Each new letter is the draw of random_below(6) that made the seed shown.
  EXPECT_EQ(first.sequence[0], LETTERS[(6u * first.seed) >> 16]);
  EXPECT_EQ(second.sequence[1], LETTERS[(6u * second.seed) >> 16]);
  EXPECT_EQ(second.seed, static_cast<std::uint16_t>(first.seed * 259u));
  // Each show acts out the whole sequence, in order.
  for (const Show& s : child.shows) EXPECT_EQ(child.divisors(s.start, s.end), test::letter_tones(s.sequence)) << s.sequence;
  EXPECT_EQ(child.word(offsetof(DataArea, best_length)), 1);
  // The pause before the first show: 262,144 passes, close to a second.
  const double pause = static_cast<double>(first.start - child.enter_cycle) / platform::TIMER_HZ;
  EXPECT_GT(pause, 0.85);
  EXPECT_LT(pause, 1.05);
}

// The pause is a counted loop: 262,144 passes at what a pass costs the
// machine's processor, 17 cycles on the PC and 38 on the PCjr.
TEST(FollowMe, ThePauseBeforeAShowTakesWhatTheMachinesPassesCost) {
  struct Case { std::uint8_t id; double seconds; };
  const Case cases[] = {{platform::PC_MACHINE_ID, 262144.0 * 17 / 4 / platform::TIMER_HZ},
                        {platform::PCJR_MACHINE_ID, 262144.0 * 38 / 4 / platform::TIMER_HZ}};
  for (const Case& c : cases) {
    Child child;
    child.config.machine_id = c.id;
    child.on_show_end = [](const Show&, Child& ch) -> std::vector<Child::Batch> {
      ch.finish(0.5);
      return {};
    };
    child.run();
    ASSERT_EQ(child.shows.size(), 1u) << std::hex << int(c.id);
    const double pause = static_cast<double>(child.shows[0].start - child.enter_cycle) / platform::TIMER_HZ;
    std::printf("the pause before the first show, machine %02X: %.4f s\n", c.id, pause);
    // The pause, and the turn line printed before it: a few milliseconds more.
    EXPECT_GE(pause, c.seconds) << std::hex << int(c.id);
    EXPECT_LT(pause, c.seconds + 0.05) << std::hex << int(c.id);
  }
}

TEST(FollowMe, TheSuccessFlashIsBlueWithAWinkAndASmileThenTheBackgroundComesBack) {
  struct Case { char background; const char* build; std::uint8_t chosen, flash; };
  const Case cases[] = {
      {'n', "", 0x30, 0x21},          // palette 1, background 10h; the flash keeps the palette
      {'y', "", 0x07, 0x01},          // palette 0, background 7
      {'n', "\r\r\r\r", 0x30, 0x21},  // the first mouth and the first eyes on the face
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("background ") + c.background + (c.build[0] ? " with a face" : " no face"));
    Child child(c.background, c.build);
    child.on_show_end = [](const Show& show, Child& ch) -> std::vector<Child::Batch> {
      if (show.sequence.size() == 1) return repeat(show);
      ch.finish(0.5);
      return {};
    };
    child.run();
    ASSERT_EQ(child.shows.size(), 2u);
    EXPECT_EQ(child.palette_before_game, c.chosen);
    ASSERT_EQ(child.palette_writes.size(), 2u);
    const PaletteWrite flash = child.palette_writes[0], back = child.palette_writes[1];
    EXPECT_EQ(flash.value, c.flash);
    EXPECT_EQ(back.value, c.chosen);
    EXPECT_GT(flash.cycle, child.shows[0].end);
    // Between the two: the wink's and the smile's tones, all on blue.
    EXPECT_EQ(child.divisors(flash.cycle, back.cycle), test::letter_tones("WS"));
    std::vector<const Tone*> flash_tones;
    for (const Tone& t : child.tones)
      if (t.start >= flash.cycle && t.start <= back.cycle) flash_tones.push_back(&t);
    ASSERT_EQ(flash_tones.size(), 4u);
    for (const Tone* t : flash_tones) {
      EXPECT_EQ(t->palette, c.flash);
      EXPECT_LE(t->end, back.cycle);
    }
    EXPECT_LT(back.cycle, child.shows[1].start);
    // The frames: the right eye winks and the mouth smiles, drawn solid; with
    // no face the screen does not change.
    const Video& face = child.snapshots.at("intro");
    auto eye_box_differs = [&](const Video& v, int left) {
      for (int y = 86; y < 102; ++y)
        for (int x = left; x < left + 24; ++x)
          if (test::pixel_of(v, x, y) != test::pixel_of(face, x, y)) return true;
      return false;
    };
    auto mouth_box_differs = [&](const Video& v) {
      for (int y = 118; y < 134; ++y)
        for (int x = 220; x < 268; ++x)
          if (test::pixel_of(v, x, y) != test::pixel_of(face, x, y)) return true;
      return false;
    };
    const bool with_face = c.build[0] != '\0';
    EXPECT_EQ(eye_box_differs(flash_tones[0]->screen, 252), with_face);
    EXPECT_FALSE(eye_box_differs(flash_tones[0]->screen, 212)) << "the left eye never winks";
    EXPECT_FALSE(mouth_box_differs(flash_tones[0]->screen));
    EXPECT_EQ(mouth_box_differs(flash_tones[2]->screen), with_face);
    EXPECT_FALSE(eye_box_differs(flash_tones[2]->screen, 252));
  }
}

TEST(FollowMe, AWrongKeyIsPrintedTheTongueShowsTwiceAndTheIntroReturns) {
  Child child('n', "\r\r");  // a mouth, so that the tongue shows
  child.on_show_end = [](const Show& show, Child& c) -> std::vector<Child::Batch> {
    c.snapshot(3.5, "after");
    c.finish(6);
    return {{0.0, std::string(1, static_cast<char>(std::tolower(wrong_for(show.sequence[0]))))}};
  };
  child.run();
  ASSERT_EQ(child.shows.size(), 1u);
  const Show& show = child.shows[0];
  const std::uint64_t after_show = show.end + 1;
  EXPECT_EQ(child.divisors(after_show, child.now()), test::letter_tones("TT"));
  const Tone* first_tongue = nullptr;
  for (const Tone& t : child.tones)
    if (t.start > show.end) {
      first_tongue = &t;
      break;
    }
  ASSERT_NE(first_tongue, nullptr);
  std::string printed = turn_line(0);
  printed[0] = wrong_for(show.sequence[0]);
  EXPECT_EQ(test::text_row(first_tongue->screen, 4), printed);
  const Video& after = child.snapshots.at("after");
  EXPECT_EQ(test::text_row(after, 0), "Follow me.");
  EXPECT_EQ(test::text_row(after, 2), "Press ENTER when ready.");
  EXPECT_EQ(test::text_row(after, 4), "");
  EXPECT_TRUE(child.palette_writes.empty()) << "no flash";
  EXPECT_EQ(child.word(offsetof(DataArea, best_length)), 0);
}

TEST(FollowMe, TheBestSurvivesAFailureAndIsNotRaisedByTheFailingTurn) {
  Child child;
  child.on_show_end = [](const Show& show, Child& c) -> std::vector<Child::Batch> {
    const std::size_t shown = c.shows.size();
    if (shown <= 2) return repeat(show);  // lengths 1 and 2 repeated
    if (shown == 3) {                      // length 3: the last key wrong, then a new game
      std::string keys = lower(show.sequence);
      keys.back() = static_cast<char>(std::tolower(wrong_for(show.sequence.back())));
      return {{0.0, keys}, {4.0, "\r"}};
    }
    if (shown == 4) return repeat(show);  // the new game's first letter, repeated
    c.finish(0.5);
    return {};
  };
  child.run();
  ASSERT_EQ(child.shows.size(), 5u);
  EXPECT_EQ(test::text_row(child.shows[2].screen, 4), turn_line(2));
  EXPECT_EQ(child.shows[3].sequence.size(), 1u) << "a new game starts from one letter";
  EXPECT_EQ(test::text_row(child.shows[3].screen, 4), turn_line(2));
  // A shorter length repeated in the new game leaves the best where it was.
  EXPECT_EQ(child.shows[4].sequence.size(), 2u);
  EXPECT_EQ(test::text_row(child.shows[4].screen, 4), turn_line(2));
  EXPECT_EQ(child.word(offsetof(DataArea, best_length)), 2);
}

TEST(FollowMe, KeysTypedDuringTheShowAreThrownAway) {
  Child child;
  std::uint16_t head = 0, tail = 0;
  child.on_show_start = [](const Show& show, Child&) {
    return show.sequence.size() == 1 ? lower(show.sequence) : std::string();
  };
  child.on_show_end = [&](const Show& show, Child& c) -> std::vector<Child::Batch> {
    if (show.sequence.size() == 1) {
      head = c.machine().memory().read16(platform::bda::SEGMENT, platform::bda::KEYBOARD_HEAD);
      tail = c.machine().memory().read16(platform::bda::SEGMENT, platform::bda::KEYBOARD_TAIL);
      c.snapshot(2.5, "waiting");
      return {{3.0, lower(show.sequence)}};
    }
    c.finish(0.5);
    return {};
  };
  child.run();
  EXPECT_EQ(head, 0x001E);
  EXPECT_EQ(tail, 0x001E);
  // The letter typed during the show neither printed nor counted.
  EXPECT_EQ(test::text_row(child.snapshots.at("waiting"), 4), turn_line(0));
  ASSERT_EQ(child.shows.size(), 2u);
  ASSERT_FALSE(child.palette_writes.empty());
  EXPECT_GE(child.palette_writes[0].cycle, child.shows[0].end + cycles(3.0)) << "success only after the late key";
  EXPECT_EQ(test::text_row(child.shows[1].screen, 4), turn_line(1));
}

TEST(FollowMe, KeysTypedDuringTheFailureAreReadByTheIntro) {
  Child child;
  child.on_show_end = [](const Show& show, Child& c) -> std::vector<Child::Batch> {
    if (c.shows.size() == 1) {
      // The wrong key, then W (the intro again) and Enter while the tongue shows.
      const std::string wrong(1, static_cast<char>(std::tolower(wrong_for(show.sequence[0]))));
      return {{0.0, wrong}, {0.3, "w\r"}};
    }
    c.finish(0.5);
    return {};
  };
  child.run();
  ASSERT_EQ(child.shows.size(), 2u) << "a new game started without another key";
  EXPECT_EQ(child.shows[1].sequence.size(), 1u);
  EXPECT_EQ(test::text_row(child.shows[1].screen, 4), turn_line(0));
  // Four tongue tones, then straight on to the pause before the new show.
  const std::vector<std::uint16_t> between = child.divisors(child.shows[0].end + 1, child.shows[1].start - 1);
  EXPECT_EQ(between, test::letter_tones("TT"));
  std::uint64_t last_tongue_end = 0;
  for (const Tone& t : child.tones)
    if (t.start > child.shows[0].end && t.start < child.shows[1].start) last_tongue_end = t.end;
  EXPECT_LT(child.shows[1].start - last_tongue_end, cycles(1.05));
}

TEST(FollowMe, OnlyTheSixLettersCountWhileRepeating) {
  Child child;
  child.on_show_end = [](const Show& show, Child& c) -> std::vector<Child::Batch> {
    if (c.shows.size() == 1) return repeat(show);
    if (c.shows.size() == 2) {
      const std::string s = lower(show.sequence);
      // Y, the first letter, -, Space, Enter, Esc, N, then the second in upper case.
      return {{0.0, std::string("y") + s[0] + "- \r\x1bn" + show.sequence[1]}};
    }
    c.finish(0.5);
    return {};
  };
  child.run();
  ASSERT_EQ(child.shows.size(), 3u);
  ASSERT_EQ(child.palette_writes.size(), 4u);
  // As the second flash starts, row 4 shows just the two letters.
  std::string typed = turn_line(1);
  typed.replace(0, 2, child.shows[1].sequence);
  const Tone* flash_tone = nullptr;
  for (const Tone& t : child.tones)
    if (t.start >= child.palette_writes[2].cycle) {
      flash_tone = &t;
      break;
    }
  ASSERT_NE(flash_tone, nullptr);
  EXPECT_EQ(test::text_row(flash_tone->screen, 4), typed);
  EXPECT_EQ(test::text_row(child.shows[2].screen, 4), turn_line(2));
}

TEST(FollowMe, AScreenKeyDuringTheRepetitionLeavesTheBest) {
  struct Case { const char* what; std::string keys; };
  const Case cases[] = {{"key 3 starts the game screen again", "3"},
                        {"key 2 goes to Program mode, key 3 comes back", "2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Child child;
    const bool via_program = c.keys == "2";
    child.on_show_end = [&](const Show& show, Child& ch) -> std::vector<Child::Batch> {
      const std::size_t shown = ch.shows.size();
      if (shown <= 2) return repeat(show);
      if (shown == 3) {
        ch.snapshot(1.0, "left");
        std::vector<Child::Batch> b = {{0.0, lower(show.sequence.substr(0, 1)) + c.keys}};
        if (via_program) b.push_back({1.5, "3"});
        b.push_back({2.5, "\r"});
        return b;
      }
      ch.finish(0.5);
      return {};
    };
    child.run();
    const Video& left = child.snapshots.at("left");
    if (via_program) {
      EXPECT_EQ(test::text_row(left, 0), "Press SPACE BAR to write program.");
    } else {
      EXPECT_EQ(left, child.snapshots.at("intro")) << "the screen drawn again from its entry";
    }
    ASSERT_EQ(child.shows.size(), 4u);
    EXPECT_EQ(child.shows[3].sequence.size(), 1u);
    EXPECT_EQ(test::text_row(child.shows[3].screen, 4), turn_line(2));
    EXPECT_EQ(child.word(offsetof(DataArea, best_length)), 2);
  }
}

TEST(FollowMe, AfterThirtyLettersTheGameEndsByItself) {
  Child child;
  std::uint64_t last_restore = 0;
  child.on_show_end = [](const Show& show, Child&) { return repeat(show); };
  child.on_palette = [&](const PaletteWrite& w, Child& c) {
    if (c.shows.size() == 30 && w.value == c.palette_before_game) {
      last_restore = w.cycle;
      c.snapshot(0.5, "last turn");
      c.snapshot(3.0, "end");
      c.finish(8.0);
    }
  };
  child.run();
  ASSERT_EQ(child.shows.size(), 30u);
  for (std::size_t i = 0; i < child.shows.size(); ++i) {
    const Show& s = child.shows[i];
    ASSERT_EQ(s.sequence.size(), i + 1);
    if (i > 0) {
      EXPECT_EQ(s.sequence.substr(0, i), child.shows[i - 1].sequence) << "turn " << i + 1;
      EXPECT_EQ(s.seed, static_cast<std::uint16_t>(child.shows[i - 1].seed * 259u)) << "turn " << i + 1;
    }
    EXPECT_EQ(s.sequence[i], LETTERS[(6u * s.seed) >> 16]) << "turn " << i + 1;
    EXPECT_EQ(test::text_row(s.screen, 4), turn_line(static_cast<int>(i))) << "turn " << i + 1;
    EXPECT_EQ(child.divisors(s.start, s.end), test::letter_tones(s.sequence)) << "turn " << i + 1;
  }
  ASSERT_NE(last_restore, 0u) << "the thirtieth repetition was flashed";
  EXPECT_EQ(test::text_row(child.snapshots.at("last turn"), 4), turn_line(30));
  const Video& end = child.snapshots.at("end");
  EXPECT_EQ(test::text_row(end, 0), "Follow me.");
  EXPECT_EQ(test::text_row(end, 2), "Press ENTER when ready.");
  EXPECT_EQ(test::text_row(end, 4), "");
  // No letter added, nothing shown: no tone after the flash.
  EXPECT_TRUE(child.divisors(last_restore, child.now()).empty());
  EXPECT_EQ(child.word(offsetof(DataArea, best_length)), 30);
  EXPECT_EQ(static_cast<std::int16_t>(child.word(offsetof(DataArea, program_length))), 30);
  EXPECT_EQ(child.slots(30), child.shows[29].sequence);
  // The last turn still drew its letter before finding the line full.
  EXPECT_EQ(child.word(offsetof(DataArea, random_seed)), static_cast<std::uint16_t>(child.shows[29].seed * 259u));
}

}  // namespace
