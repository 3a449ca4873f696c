// The session kept as it is played, and going on from it: the keeping
// writes every key with its cycle and its screen, the reader takes back
// what was kept and refuses what was not, and the replay brings a new
// machine to the very screen and sound where the session stopped.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <sys/stat.h>

#include "host/input/going_on.h"
#include "host/input/kept_session.h"
#include "host/input/kept_session_file.h"
#include "host/input/pc_keyboard.h"
#include "host/sound/sound_output.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "start_up/start_up.h"
#include "tests/cli_run.h"

namespace {

namespace fs = std::filesystem;
using host::KeptSession;

platform::KeyPress key(const char* name) { return *host::key_for_name(name); }
std::uint64_t at(double seconds) { return platform::cycles_from_seconds(seconds); }

struct Planned {
  std::uint64_t cycle;
  platform::KeyPress key;
};

// The keys of a child's first minute: past the title and the questions, a
// face made, and Build's menu open again (Enter on the mouth), with the
// title tune still playing.
const std::vector<Planned> FIRST_KEYS = {
    {at(3.0), key("space")}, {at(3.2) + 7, key("y")},     {at(3.2) + 7, key("n")},  // two on one cycle
    {at(3.3), key("enter")}, {at(3.4) + 11, key("space")}, {at(3.5), key("enter")},
    {at(3.6), key("enter")}, {at(3.7) + 1, key("space")},  {at(3.8), key("enter")},
    {at(3.9), key("enter")}, {at(4.0), key("esc")},        {at(4.1) + 3, key("enter")},
    {at(4.2), key("enter")}};

// A front end as a person plays: the keys at their cycles, each kept as it
// is pressed; the sound taken as it goes; the screen looked at when the
// session stops.
class PlayingHost final : public platform::Host {
 public:
  PlayingHost(const std::vector<Planned>& plan, std::uint64_t stop, std::uint64_t off, host::KeptSessionLines& lines,
              host::SoundOutput* sound)
      : plan_(plan), stop_(stop), off_(off), lines_(lines), sound_(sound) {}
  std::uint64_t next_host_cycle() override {
    std::uint64_t next = now_ < stop_ ? stop_ : off_;
    if (next_ < plan_.size()) next = std::min(next, plan_[next_].cycle);
    return std::min(next, pulled_ + 4000);
  }
  void at_host_cycle(platform::Machine& machine) override {
    now_ = machine.now();
    pulled_ = now_;
    if (sound_) {
      machine.sync_audio();
      sound_->render_until(now_, audio);
    }
    for (; next_ < plan_.size() && plan_[next_].cycle <= now_; ++next_) {
      text += lines_.key(plan_[next_].key, now_, host::screen_check(machine));
      machine.press_key(plan_[next_].key);
    }
    if (now_ >= stop_ && !stopped_) {
      stopped_ = true;
      text += lines_.until(now_);
      screen = host::screen_check(machine);
      const std::byte* all = machine.memory().storage(0);
      memory.assign(all, all + platform::MEMORY_SIZE);
    }
    if (now_ >= off_) machine.switch_off();
  }

  std::string text;
  std::vector<std::int16_t> audio;
  std::uint32_t screen = 0;
  std::vector<std::byte> memory;

 private:
  const std::vector<Planned>& plan_;
  std::uint64_t stop_, off_;
  host::KeptSessionLines& lines_;
  host::SoundOutput* sound_;
  std::size_t next_ = 0;
  std::uint64_t now_ = 0, pulled_ = 0;
  bool stopped_ = false;
};

struct Played {
  std::string kept;  // the session's text, to its stop
  std::uint32_t screen = 0;
  std::vector<std::byte> memory;
  std::vector<std::int16_t> audio;  // from power-on to `off`
};

Played play(const platform::MachineConfig& config, const std::vector<Planned>& plan, std::uint64_t stop,
            std::uint64_t off, bool with_sound) {
  auto machine = std::make_unique<platform::Machine>(config);
  host::KeptSessionLines lines(config);
  host::SoundOutput sound(false);
  PlayingHost host(plan, stop, off, lines, with_sound ? &sound : nullptr);
  machine->power_on();
  if (with_sound) machine->attach_audio(&sound.sink());
  machine->attach_host(&host);
  bobblekin::run_program(*machine);
  return {lines.header() + host.text, host.screen, host.memory, host.audio};
}

// The front end that goes on after the replay: it looks at the screen at
// once, and takes the sound until `off`.
class GoingOnHost final : public platform::Host {
 public:
  GoingOnHost(std::uint64_t off, host::SoundOutput& sound) : off_(off), sound_(sound) {}
  std::uint64_t next_host_cycle() override { return std::min(off_, next_); }
  void at_host_cycle(platform::Machine& machine) override {
    if (!looked) {
      looked = true;
      taken_at = machine.now();
      screen = host::screen_check(machine);
      const std::byte* all = machine.memory().storage(0);
      memory.assign(all, all + platform::MEMORY_SIZE);
    }
    machine.sync_audio();
    sound_.render_until(machine.now(), audio);
    next_ = machine.now() + 4000;
    if (machine.now() >= off_) machine.switch_off();
  }
  bool looked = false;
  std::uint64_t taken_at = 0;
  std::uint32_t screen = 0;
  std::vector<std::byte> memory;
  std::vector<std::int16_t> audio;

 private:
  std::uint64_t off_, next_ = 0;
  host::SoundOutput& sound_;
};

KeptSession read(const std::string& text) {
  auto result = host::read_kept_session(text);
  if (const auto* why = std::get_if<std::string>(&result)) ADD_FAILURE() << *why << "\n" << text;
  return std::get_if<KeptSession>(&result) ? std::get<KeptSession>(result) : KeptSession{};
}

std::string refusal(const std::string& text) {
  auto result = host::read_kept_session(text);
  const auto* why = std::get_if<std::string>(&result);
  return why ? *why : "";
}

double rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(to - from));
}

}  // namespace

namespace {

struct Replayed {
  bool diverged = false;
  bool took_over = false;
  std::uint64_t taken_at = 0;
  std::uint32_t screen = 0;
  std::vector<std::byte> memory;
  std::vector<std::int16_t> audio;  // from where it took over to `off`
};

Replayed replay(const KeptSession& session, std::uint64_t off) {
  auto machine = std::make_unique<platform::Machine>(session.config);
  host::SoundOutput sound(false);
  GoingOnHost live(off, sound);
  bool took_over = false;
  host::GoingOn going(session, live, [&](platform::Machine& m) {
    took_over = true;
    sound.start_at(m.now());
    m.attach_audio(&sound.sink());
  });
  machine->power_on();
  machine->attach_host(&going);
  bobblekin::run_program(*machine);
  return {going.diverged(), took_over, live.taken_at, live.screen, live.memory, live.audio};
}

struct MachineCase {
  const char* name;
  std::uint8_t id;
};
const MachineCase MACHINES[] = {{"PC", platform::PC_MACHINE_ID}, {"PCjr", platform::PCJR_MACHINE_ID}};

TEST(GoingOn, ReplaysToWhereTheSessionStoppedAndGoesOnWithTheRestOfTheTune) {
  for (const MachineCase& m : MACHINES) {
    SCOPED_TRACE(m.name);
    platform::MachineConfig config;
    config.machine_id = m.id;
    config.timer_phase = 31337;
    const std::uint64_t stop = at(4.5), off = at(6.5);
    // The session played straight through, kept to its stop and heard on after it.
    const Played played = play(config, FIRST_KEYS, stop, off, true);
    const KeptSession kept = read(played.kept);
    EXPECT_EQ(kept.config.machine_id, m.id);
    EXPECT_EQ(kept.config.timer_phase, 31337);
    EXPECT_EQ(kept.keys.size(), FIRST_KEYS.size());
    EXPECT_EQ(kept.end, stop);

    const Replayed went_on = replay(kept, off);
    ASSERT_FALSE(went_on.diverged);
    ASSERT_TRUE(went_on.took_over);
    EXPECT_EQ(went_on.taken_at, stop);
    EXPECT_EQ(went_on.screen, played.screen);
    EXPECT_TRUE(went_on.memory == played.memory) << "the whole memory as the session left it";

    // What is heard after going on is the tune the session was playing:
    // the same loudness, and on the PC, whose speaker edges are the timer's,
    // the same samples once the filters have forgotten the moment of joining.
    const std::size_t from = played.audio.size() - went_on.audio.size();
    ASSERT_GT(went_on.audio.size(), 48000u);
    const std::size_t settle = 24000, end = went_on.audio.size();
    const double straight = rms(played.audio, from + settle, from + end);
    const double joined = rms(went_on.audio, settle, end);
    EXPECT_GT(straight, 1000) << "the tune plays on after the stop";
    EXPECT_NEAR(joined, straight, straight * 0.1);
    if (m.id == platform::PC_MACHINE_ID) {
      int most = 0;
      for (std::size_t i = settle; i < end; ++i) most = std::max(most, std::abs(went_on.audio[i] - played.audio[from + i]));
      EXPECT_LE(most, 2);
    }
    // And from the first moment: a tone half played when the session
    // stopped sounds on at once, each stretch as loud as it was.
    for (std::size_t w = 0; w < 10; ++w) {
      const std::size_t n = 960;
      const double then = rms(played.audio, from + w * n, from + (w + 1) * n);
      EXPECT_NEAR(rms(went_on.audio, w * n, (w + 1) * n), then, then * 0.15 + 100) << "stretch " << w;
    }
  }
}

TEST(GoingOn, AKeyThatFindsAnotherScreenStopsTheReplay) {
  const Played played = play({}, FIRST_KEYS, at(4.5), at(4.5), false);
  KeptSession kept = read(played.kept);
  ASSERT_GT(kept.keys.size(), 5u);
  *kept.keys[5].screen ^= 1;  // as a build whose program draws differently would find it
  const Replayed went_on = replay(kept, at(5));
  EXPECT_TRUE(went_on.diverged);
  EXPECT_FALSE(went_on.took_over);

  // A session sent on names only its last key's screen, and replays the same.
  const KeptSession sent = read(host::kept_session_to_send(read(played.kept)));
  ASSERT_EQ(sent.keys.size(), FIRST_KEYS.size());
  EXPECT_FALSE(sent.keys.front().screen);
  EXPECT_TRUE(sent.keys.back().screen);
  EXPECT_EQ(sent.end, at(4.5));
  const Replayed from_sent = replay(sent, at(4.6));
  EXPECT_TRUE(from_sent.took_over);
  EXPECT_EQ(from_sent.screen, played.screen);
}

TEST(KeptSessionText, IsAScriptAndReadsBackWhatWasKept) {
  platform::MachineConfig jr;
  jr.machine_id = platform::PCJR_MACHINE_ID;
  jr.timer_phase = 4321;
  host::KeptSessionLines lines(jr);
  std::string text = lines.header();
  text += lines.key(key("space"), 1790000, 0x1234abcd);
  text += lines.key(key("y"), 1790000, 0xffffffff);  // two on one cycle: no wait between
  text += lines.key(key("enter"), 1700000, 0);         // a cycle gone by is taken as the last
  text += lines.until(1790000);                        // nothing: no time went by
  text += lines.until(2000000);
  EXPECT_EQ(text,
            "# bobblekin --machine pcjr --adapter cga --timer-phase 4321\n"
            "# A kept session, to go on from: replay it with bobblekin --headless --script THIS_FILE\n"
            "wait 1790000cycles\n"
            "press 3920  # screen 1234abcd\n"
            "press 1579  # screen ffffffff\n"
            "press 1c0d  # screen 00000000\n"
            "wait 210000cycles\n");
  const KeptSession kept = read(text);
  EXPECT_EQ(kept.config.machine_id, platform::PCJR_MACHINE_ID);
  EXPECT_EQ(kept.config.timer_phase, 4321);
  EXPECT_EQ(kept.end, 2000000u);
  EXPECT_EQ(kept.length, text.size());
  ASSERT_EQ(kept.keys.size(), 3u);
  EXPECT_EQ(kept.keys[1].cycle, 1790000u);
  EXPECT_EQ(kept.keys[1].key.scan, 0x15);
  EXPECT_EQ(kept.keys[1].key.character, 'y');
  EXPECT_EQ(kept.keys[2].screen, 0u);

  // Going on from it: the next lines follow on from its end.
  host::KeptSessionLines more(kept.config, kept.end);
  EXPECT_EQ(more.key(key("esc"), 2000100, 7), "wait 100cycles\npress 011b  # screen 00000007\n");

  // What the power leaves of a last line being written is left out, and
  // the rest is read; the length read is where the next line goes.
  for (const std::string& torn : std::vector<std::string>{"press 1c", "wait 12", std::string("press 1c0d  # scr\0\0\0\0", 21), std::string(512, '\0')}) {
    const KeptSession cut = read(text + torn);
    EXPECT_EQ(cut.keys.size(), 3u);
    EXPECT_EQ(cut.length, text.size());
  }
}

TEST(KeptSessionText, RefusesWhatTheKeepingDidNotWrite) {
  const std::string head =
      "# bobblekin --machine pc --adapter cga --timer-phase 9\n"
      "# A kept session, to go on from: replay it with bobblekin --headless --script THIS_FILE\n";
  struct Case {
    std::string text;
    const char* why;
  };
  const Case cases[] = {
      {"", "it is empty"},
      {"\n", "it does not begin with the machine's line"},
      {"wait 5cycles\n", "it does not begin with the machine's line"},
      {"# bobblekin --machine pc\n# A kept session, to go on from: replay it with bobblekin --headless --script THIS_FILE\n",
       "its first line does not name the whole machine"},
      {"# bobblekin --machine z80 --adapter cga --timer-phase 9\n", "its first line does not name the whole machine"},
      {"# bobblekin --machine pc --adapter cga --timer-phase 9\n# A recorded session\n", "it is not a kept session"},
      {head + "wait 5s\n", "line 3 is not a wait as kept"},
      {head + "wait 0cycles\n", "line 3 is not a wait as kept"},
      {head + "wait -5cycles\n", "line 3 is not a wait as kept"},
      {head + "wait 99999999999999999999cycles\n", "line 3 is not a wait as kept"},
      {head + "wait 9000000000000000000cycles\nwait 9000000000000000000cycles\n", "line 4 is not a wait as kept"},
      {head + "press 1c0g\n", "line 3 is not a key as kept"},
      {head + "press 1c\n", "line 3 is not a key as kept"},
      {head + "press 1c0d  # screen 1234\n", "line 3 is not a key as kept"},
      {head + "press 1c0d  # a\n", "line 3 is not a key as kept"},
      {head + "press 1c0d\nkey enter\n", "line 4 is neither a wait nor a key"},
      {head + "\n", "line 3 is neither a wait nor a key"},
      {head + std::string("press 1c\0d\n", 11), "line 3 is not a key as kept"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.text), c.why) << c.text;
}

// The file in the user's state folder, for a window.
class KeptFile : public ::testing::Test {
 protected:
  test::RunFolder folder{"kept"};
  fs::path path = folder.work() / "state" / "bobblekin" / "session.txt";
  std::ostringstream err;

  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(path.parent_path())) out.insert(e.path().filename().string());
    return out;
  }
};

TEST_F(KeptFile, KeepsEveryKeyAsItComesAndGoesOnFromWhereItStopped) {
  platform::MachineConfig pc;
  pc.timer_phase = 77;
  std::string error;
  {
    host::KeptSessionFile file(path);
    ASSERT_TRUE(file.claim(error)) << error;
    EXPECT_FALSE(file.load(pc, err)) << "none kept yet";
    ASSERT_TRUE(file.start(pc, error)) << error;
    file.key(key("space"), 5000, 1);
    // On the disk as it is pressed: a kill now would lose nothing.
    const KeptSession now = read(test::read_file(path));
    ASSERT_EQ(now.keys.size(), 1u);
    EXPECT_EQ(now.end, 5000u);
    // Another window keeps none while this one keeps it.
    host::KeptSessionFile other(path);
    EXPECT_FALSE(other.claim(error));
    EXPECT_NE(error.find("another bobblekin window"), std::string::npos) << error;
    file.key(key("y"), 6000, 2);
    file.stop(9000);
  }
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The power went as a key was being written: going on leaves the half line out.
  {
    std::ofstream(path, std::ios::app) << "wait 10";
    host::KeptSessionFile file(path);
    ASSERT_TRUE(file.claim(error)) << error;
    const std::optional<KeptSession> kept = file.load(pc, err);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->keys.size(), 2u);
    EXPECT_EQ(kept->end, 9000u);
    ASSERT_TRUE(file.go_on(*kept, error)) << error;
    file.key(key("n"), 9500, 3);
  }
  const KeptSession after = read(test::read_file(path));
  ASSERT_EQ(after.keys.size(), 3u);
  EXPECT_EQ(after.keys[2].cycle, 9500u);
  EXPECT_EQ(after.keys[2].screen, 3u);
  EXPECT_EQ(err.str(), "");

  // Starting afresh replaces it whole; forgetting it leaves none.
  {
    host::KeptSessionFile file(path);
    ASSERT_TRUE(file.claim(error)) << error;
    ASSERT_TRUE(file.start(pc, error)) << error;
    EXPECT_TRUE(read(test::read_file(path)).keys.empty());
    file.forget();
  }
  EXPECT_EQ(names(), std::set<std::string>{});
}

TEST_F(KeptFile, OneThatCannotBeUsedIsSetAsideNamedAndTheRunStartsAfresh) {
  platform::MachineConfig pc, jr;
  jr.machine_id = platform::PCJR_MACHINE_ID;
  std::string error;
  struct Case {
    std::string text;
    const platform::MachineConfig& wanted;
    const char* says;
    const char* kept_as;
  };
  const std::string jr_session = host::KeptSessionLines(jr).header() + "wait 5cycles\n";
  const Case cases[] = {
      {"{ not a session }\n", pc, "is damaged (it does not begin with the machine's line)", "session.txt.damaged-"},
      {jr_session, pc, "was played on the PCjr, not the PC", "session.txt.pcjr-"},
      {host::KeptSessionLines(pc).header(), jr, "was played on the PC, not the PCjr", "session.txt.pc-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    fs::remove_all(path.parent_path());
    host::KeptSessionFile file(path);
    ASSERT_TRUE(file.claim(error)) << error;
    std::ofstream(path) << c.text;
    err.str("");
    EXPECT_FALSE(file.load(c.wanted, err));
    const std::set<std::string> left = names();
    ASSERT_EQ(left.size(), 1u);
    const std::string aside = *left.begin();
    EXPECT_EQ(aside.rfind(c.kept_as, 0), 0u) << aside;
    EXPECT_EQ(test::read_file(path.parent_path() / aside), c.text) << "nothing lost";
    EXPECT_EQ(err.str(), "bobblekin: the kept session " + path.string() + " " + c.says +
                             "; starting afresh, the session kept as " + (path.parent_path() / aside).string() + ".\n");
  }

  // One this build replays differently, found out as it is replayed.
  fs::remove_all(path.parent_path());
  host::KeptSessionFile file(path);
  ASSERT_TRUE(file.claim(error)) << error;
  ASSERT_TRUE(file.start(pc, error)) << error;
  err.str("");
  file.refuse_replay(err);
  ASSERT_EQ(names().size(), 1u);
  EXPECT_EQ(names().begin()->rfind("session.txt.other-build-", 0), 0u);
  EXPECT_NE(err.str().find("replays differently in this build of bobblekin; starting afresh"), std::string::npos);
}

}  // namespace
