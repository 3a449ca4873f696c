// Keyboard input and key dispatch: which keys reach a handler and with what
// code, which are dropped without a trace, keys 1 to 4 from every dispatch
// point, keys typed ahead, and a flow that stays at one stack depth however
// long a child goes on switching screens.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/bios_data_area.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "render/screen.h"
#include "shell/data_area.h"
#include "shell/keyboard_input.h"
#include "shell/pc.h"
#include "start_up/start_up.h"
#include "tests/harness.h"

namespace {

using bobblekin::DataArea;
using bobblekin::DispatchTable;
using bobblekin::Step;
using platform::KeyPress;
namespace bda = platform::bda;
constexpr std::uint64_t TICK = 65536;

// ------------------------------------------------ read_key_dispatch itself

// Sixteen distinct handlers, so that the step a key leads to names its entry.
template <int I>
Step entry(std::uint8_t) {
  return {nullptr, 0};
}
template <std::size_t... I>
constexpr DispatchTable make_table(std::index_sequence<I...>) {
  return {entry<static_cast<int>(I)>...};
}
constexpr DispatchTable TABLE = make_table(std::make_index_sequence<16>{});

int entry_index(const Step& step) {
  for (int i = 0; i < 16; ++i)
    if (step.run == TABLE[static_cast<std::size_t>(i)]) return i;
  return -1;
}

// Switches the machine off if a test would otherwise wait for a key forever.
class Deadline final : public platform::Host {
 public:
  explicit Deadline(std::uint64_t at) : at_(at) {}
  std::uint64_t next_host_cycle() override { return at_; }
  void at_host_cycle(platform::Machine& m) override { m.switch_off(); }

 private:
  std::uint64_t at_;
};

std::optional<Step> dispatch(test::ProgramFixture& fixture) {
  Deadline deadline(fixture.machine().now() + 20 * platform::TIMER_HZ);
  fixture.machine().attach_host(&deadline);
  std::optional<Step> step;
  try {
    step = bobblekin::read_key_dispatch(TABLE);
  } catch (const platform::PowerOff&) {
  }
  fixture.machine().attach_host(nullptr);
  return step;
}

bool buffer_empty(platform::Machine& m) {
  return m.memory().read16(bda::SEGMENT, bda::KEYBOARD_HEAD) == m.memory().read16(bda::SEGMENT, bda::KEYBOARD_TAIL);
}

// The sixteen keys, in the order that picks the handler.
constexpr std::uint8_t ACCEPTED[16] = {'Y', 'N', ' ', 0x0D, '1', '2', '3', '4', 'W', 'C', 'S', 'F', 'T', 'E', '-', 0x1B};

// A key typed reaches the handler at the place its name gives it, so that a
// screen that sets t[key_index(Key::Esc)] hears Esc.
TEST(KeyTable, EachNamedKeyTypedReachesTheHandlerAtItsName) {
  using bobblekin::Key;
  struct Case { Key name; std::uint8_t typed; };
  const Case cases[] = {{Key::Y, 'y'},      {Key::N, 'N'},      {Key::Space, ' '},  {Key::Enter, 0x0D},
                        {Key::Digit1, '1'}, {Key::Digit2, '2'}, {Key::Digit3, '3'}, {Key::Digit4, '4'},
                        {Key::W, 'w'},      {Key::C, 'C'},      {Key::S, 's'},      {Key::F, 'F'},
                        {Key::T, 't'},      {Key::E, 'E'},      {Key::Dash, '-'},   {Key::Esc, 0x1B}};
  test::ProgramFixture fixture;
  for (const Case& c : cases) {
    fixture.machine().press_key({c.typed, 0x1E});
    const auto step = dispatch(fixture);
    ASSERT_TRUE(step.has_value()) << "no dispatch for " << int(c.typed);
    EXPECT_EQ(entry_index(*step), static_cast<int>(bobblekin::key_index(c.name))) << "key " << int(c.typed);
  }
  std::string letters;
  for (const Key k : bobblekin::EXPRESSION_KEYS) letters += static_cast<char>(bobblekin::KEY_TABLE[bobblekin::key_index(k)]);
  EXPECT_EQ(letters, "WCSFTE") << "the expression letters, in the order the game draws them";
}

TEST(ReadKeyDispatch, EachAcceptedKeyPicksItsEntryWithTheFoldedCode) {
  struct Case { KeyPress key; int index; std::uint8_t handed; };
  std::vector<Case> cases;
  for (int i = 0; i < 16; ++i) cases.push_back({{ACCEPTED[i], 0x1E}, i, ACCEPTED[i]});
  // Lower case acts as upper case.
  const char lower[] = "ynwcsfte";
  const int lower_index[] = {0, 1, 8, 9, 10, 11, 12, 13};
  for (int i = 0; i < 8; ++i)
    cases.push_back({{static_cast<std::uint8_t>(lower[i]), 0x1E}, lower_index[i], static_cast<std::uint8_t>(lower[i] - 0x20)});
  // Ctrl+M is a carriage return, Ctrl+[ an escape, whatever their scan codes.
  cases.push_back({{0x0D, 0x32}, 3, 0x0D});
  cases.push_back({{0x1B, 0x1A}, 15, 0x1B});

  test::ProgramFixture fixture;
  for (const Case& c : cases) {
    fixture.machine().press_key(c.key);
    const auto step = dispatch(fixture);
    ASSERT_TRUE(step.has_value()) << "no dispatch for " << int(c.key.character);
    EXPECT_EQ(entry_index(*step), c.index) << "key " << int(c.key.character);
    EXPECT_EQ(step->key, c.handed) << "key " << int(c.key.character);
  }
}

TEST(ReadKeyDispatch, EveryOtherCodeIsDroppedWithoutATrace) {
  std::set<int> accepted(std::begin(ACCEPTED), std::end(ACCEPTED));
  for (char c : std::string("ynwcsfte")) accepted.insert(c);
  test::ProgramFixture fixture;
  platform::Machine& m = fixture.machine();
  bobblekin::clear_screen();
  const auto video_before = fixture.video();
  std::vector<std::uint8_t> variables_before(bobblekin::MESSAGE_BLOCK_OFFSET);
  for (std::size_t i = 0; i < variables_before.size(); ++i) variables_before[i] = bobblekin::data_byte(static_cast<std::uint16_t>(i));

  // Function and cursor keys (character 00h), control codes, digits 0 and 5
  // to 9, the other letters, punctuation, and every code from 7Bh up.
  int dropped = 0;
  for (int code = 0; code < 256; ++code)
    if (!accepted.count(code)) {
      m.press_key({static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code == 0 ? 0x3B : 0x1E)});
      ++dropped;
    }
  for (std::uint8_t scan : {0x48, 0x50, 0x4B, 0x4D, 0x44}) m.press_key({0x00, scan});
  EXPECT_EQ(dropped, 256 - 24);
  m.press_key({'3', 0x04});

  const auto step = dispatch(fixture);
  ASSERT_TRUE(step.has_value());
  EXPECT_EQ(entry_index(*step), 6);
  EXPECT_EQ(step->key, '3');
  // Every key was read and none left a mark: not on the screen, not in a variable.
  EXPECT_TRUE(buffer_empty(m));
  EXPECT_EQ(m.keyboard().next_delivery(), UINT64_MAX);
  EXPECT_EQ(fixture.video(), video_before);
  for (std::size_t i = 0; i < variables_before.size(); ++i)
    EXPECT_EQ(bobblekin::data_byte(static_cast<std::uint16_t>(i)), variables_before[i]) << "data area byte " << i;
}

TEST(ReadKeyDispatch, KeysTypedAheadStayInTheBufferAndComeOneByOne) {
  test::ProgramFixture fixture;
  platform::Machine& m = fixture.machine();
  const std::string typed = "w1x 4e";
  for (char c : typed) m.press_key({static_cast<std::uint8_t>(c), 0x11});
  m.spin(4 * 20 * platform::Keyboard::SEND_CYCLES);
  std::vector<int> picked;
  for (int i = 0; i < 5; ++i) {
    const auto step = dispatch(fixture);
    ASSERT_TRUE(step.has_value());
    picked.push_back(entry_index(*step));
    // Dispatch takes one key; the rest wait where the BIOS keeps them.
    if (i == 0) {
      EXPECT_EQ(m.memory().read16(bda::SEGMENT, bda::KEYBOARD_TAIL) - m.memory().read16(bda::SEGMENT, bda::KEYBOARD_HEAD),
                2 * 5);
    }
  }
  EXPECT_EQ(picked, (std::vector<int>{8, 4, 2, 7, 13}));
  EXPECT_TRUE(buffer_empty(m));
}

// ------------------------------------------------ wait_key_timed, flush

TEST(WaitKeyTimed, ReturnsAKeyTypedDuringTheWaitAtTheNextTick) {
  test::ProgramFixture fixture;
  platform::Machine& m = fixture.machine();
  m.keyboard().press({'k', 0x25}, 7 * TICK / 2);
  const auto key = bobblekin::wait_key_timed(50);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(*key, 0x256B);  // scan code and character, as the BIOS gives them
  EXPECT_EQ(m.now(), 4 * TICK);
  EXPECT_TRUE(buffer_empty(m));
  EXPECT_EQ(bobblekin::data().last_tick, m.memory().read16(bda::SEGMENT, bda::TICK_COUNT));

  // With no key the count runs out; the first pass starts from the tick
  // just stored, so all five passes are whole ticks.
  EXPECT_FALSE(bobblekin::wait_key_timed(5).has_value());
  EXPECT_EQ(m.now(), 9 * TICK);
}

TEST(FlushKeyboard, EmptiesTheBufferAndLaterKeysComeInOrder) {
  test::ProgramFixture fixture;
  platform::Machine& m = fixture.machine();
  for (char c : std::string("abcde")) m.press_key({static_cast<std::uint8_t>(c), 0x1E});
  m.spin(4 * 10 * platform::Keyboard::SEND_CYCLES);
  ASSERT_FALSE(buffer_empty(m));
  bobblekin::flush_keyboard();
  EXPECT_EQ(m.memory().read16(bda::SEGMENT, bda::KEYBOARD_HEAD), bda::KEYBOARD_BUFFER);
  EXPECT_EQ(m.memory().read16(bda::SEGMENT, bda::KEYBOARD_TAIL), bda::KEYBOARD_BUFFER);
  EXPECT_TRUE(m.interrupts_enabled());
  for (char c : std::string("NY")) m.press_key({static_cast<std::uint8_t>(c), 0x1E});
  const auto first = dispatch(fixture);
  const auto second = dispatch(fixture);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(entry_index(*first), 1);
  EXPECT_EQ(entry_index(*second), 0);
}

// ------------------------------------------------ the program's dispatch points

const std::string CHOICES = "wait 1s\nkey space\nwait 100ms\n";  // the title cut short
const std::string BACKGROUND = CHOICES + "key y\nwait 20ms\n";
const std::string BUILD = BACKGROUND + "key n\nwait 20ms\n";
const std::string PICKER = BUILD + "key enter\nwait 20ms\nkey space\nwait 20ms\n";
const std::string EDITOR = BUILD + "key 2\nwait 20ms\n";
// Every feature given its first variant, then Program mode: the letters have a face to act on.
const std::string FACE_EDITOR = [] {
  std::string s = BUILD;
  for (int feature = 0; feature < 5; ++feature) s += "key enter\nwait 20ms\nkey enter\nwait 20ms\n";
  return s + "key 2\nwait 20ms\n";
}();
const std::string EDITOR_WRITING = EDITOR + "key space\nwait 20ms\ntype WS\nwait 20ms\n";
const std::string INTRO = BUILD + "key 3\nwait 20ms\n";
// Enter starts the game: a pause, the first letter acted out, then the child's turn.
const std::string REPEAT = INTRO + "key enter\nwait 3s\n";

struct DispatchPoint {
  const char* name;
  const std::string& script;
};
const DispatchPoint POINTS[] = {
    {"Build: feature menu", BUILD},        {"Build: variant picker", PICKER},
    {"Program: editor", EDITOR_WRITING},   {"Follow me: waiting for Enter", INTRO},
    {"Follow me: repeating", REPEAT},      {"Choices: sound question", CHOICES},
    {"Choices: background question", BACKGROUND},
};

bool same_trace(const std::vector<test::TraceLine>& a, const std::vector<test::TraceLine>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].cycle != b[i].cycle || a[i].irq != b[i].irq || a[i].port != b[i].port || a[i].value != b[i].value) return false;
  return true;
}

std::vector<std::uint8_t> variables(const test::Session& s) {
  std::vector<std::uint8_t> v(bobblekin::MESSAGE_BLOCK_OFFSET);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = s.byte(static_cast<std::uint16_t>(i));
  return v;
}

TEST(KeyDispatchPoints, EachScriptReachesItsDispatchPoint) {
  struct Expect { const DispatchPoint& point; int row, column; std::string text; };
  const Expect expected[] = {
      {POINTS[0], 0, 0, "Press SPACE BAR for feature."},
      {POINTS[1], 9, 8, ">"},  // the picker's arrow, moved on to the second slot
      {POINTS[2], 4, 0, "WS" + std::string(28, '_')},
      {POINTS[3], 0, 0, "Follow me."},
      {POINTS[4], 4, 0, std::string(30, '_') + " HIGH:00"},
      {POINTS[5], 0, 0, "Sound ? (Yes/No)"},
      {POINTS[6], 2, 0, "White background ? (Yes/No)"},
  };
  for (const Expect& e : expected) {
    const test::Session s = test::run_session(e.point.script + "dump-video at\n");
    const std::string row = test::text_row(s.dump("at"), e.row) + std::string(40, ' ');
    EXPECT_EQ(row.substr(static_cast<std::size_t>(e.column), e.text.size()), e.text) << e.point.name;
  }
}

TEST(KeyDispatchPoints, KeysOneToFourStartTheirScreenFromEveryDispatchPoint) {
  struct Screen { const char* key; const char* top_line; };
  const Screen screens[] = {{"1", "Press SPACE BAR for feature."},
                            {"2", "Press SPACE BAR to write program."},
                            {"3", "Follow me."},
                            {"4", "Sound ? (Yes/No)"}};
  for (const Screen& screen : screens) {
    const std::string press = std::string("key ") + screen.key + "\nwait 100ms\ndump-video after\n";
    const test::Session reference = test::run_session(CHOICES + press);
    ASSERT_EQ(test::text_row(reference.dump("after"), 0), screen.top_line) << screen.key;
    ASSERT_EQ(test::text_row(reference.dump("after"), 24), " 1 BUILD 2 PROGRAM 3 GAME 4 CHOICES") << screen.key;
    for (const DispatchPoint& point : POINTS) {
      const test::Session s = test::run_session(point.script + press);
      // The screen drawn from its beginning, whatever was under way.
      EXPECT_EQ(s.dump("after"), reference.dump("after")) << "key " << screen.key << " at " << point.name;
    }
  }
}

TEST(KeyDispatchPoints, KeysOutsideTheTableChangeNothingAnywhere) {
  const std::string junk =
      "key f1\nkey f10\nkey up\nkey down\nkey left\nkey right\nkey backspace\nkey tab\n"
      "key ctrl+a\nkey ctrl+h\nkey ctrl+j\nkey ctrl+z\n"
      "type abdgxz0567890=[]{}|~`_,./;'\"!@#$%^&*()+:<>?ABDGXZqQ\n";
  // A port write the keyboard interrupt makes for itself.
  auto effects = [](const test::Session& s) {
    std::vector<test::TraceLine> r;
    for (const test::TraceLine& t : s.trace)
      if (t.irq || t.port != 0x20) r.push_back(t);
    return r;
  };
  for (const DispatchPoint& point : POINTS) {
    const test::Session quiet = test::run_session(point.script + "wait 300ms\ndump-video end\n");
    const test::Session typed = test::run_session(point.script + junk + "wait 300ms\ndump-video end\n");
    EXPECT_EQ(typed.dump("end"), quiet.dump("end")) << point.name;
    EXPECT_EQ(variables(typed), variables(quiet)) << point.name;
    EXPECT_TRUE(same_trace(effects(quiet), effects(typed))) << point.name;
  }
}

TEST(KeyDispatchPoints, KeysThatFoldOrSpellTheSameCodeActIdentically) {
  struct Case { const std::string& at; const char* one; const char* other; };
  const Case cases[] = {
      {CHOICES, "y", "Y"},      {CHOICES, "n", "N"},      {FACE_EDITOR, "w", "W"}, {FACE_EDITOR, "c", "C"},
      {FACE_EDITOR, "s", "S"},  {FACE_EDITOR, "f", "F"},  {FACE_EDITOR, "t", "T"}, {FACE_EDITOR, "e", "E"},
      {BUILD, "ctrl+m", "enter"},   {BUILD, "ctrl+[", "esc"},   {PICKER, "ctrl+[", "esc"}, {INTRO, "ctrl+m", "enter"},
  };
  for (const Case& c : cases) {
    auto run = [&](const std::string& key) {
      return test::run_session(c.at + (key.empty() ? "" : "key " + key + "\n") +
                               "wait 200ms\ndump-video during\nwait 3s\ndump-video after\n");
    };
    const test::Session a = run(c.one), b = run(c.other), idle = run("");
    const std::string what = std::string(c.one) + " / " + c.other;
    EXPECT_EQ(a.dump("during"), b.dump("during")) << what;
    EXPECT_EQ(a.dump("after"), b.dump("after")) << what;
    EXPECT_EQ(variables(a), variables(b)) << what;
    EXPECT_TRUE(same_trace(a.trace, b.trace)) << what;
    // And the key did act.
    EXPECT_TRUE(a.dump("during") != idle.dump("during") || variables(a) != variables(idle)) << what;
  }
  // The handler is given the folded code: the sound answer is stored in capitals.
  EXPECT_EQ(test::run_session(CHOICES + "key n\nwait 50ms\n").byte(offsetof(DataArea, sound_switch)), 'N');
  EXPECT_EQ(test::run_session(CHOICES + "key y\nwait 50ms\n").byte(offsetof(DataArea, sound_switch)), 'Y');
}

TEST(KeyDispatchPoints, KeysTypedWhileAnExpressionPlaysWaitForTheNextDispatchPoint) {
  // "w" winks for about 0.8 s; what is typed meanwhile is read afterwards, in order.
  const test::Session s = test::run_session(EDITOR + "key w\nwait 10ms\ntype  s\nwait 300ms\ndump-video during\n"
                                                     "wait 1s\ndump-video after\n");
  EXPECT_EQ(test::text_row(s.dump("during"), 0), "Press SPACE BAR to write program.");
  EXPECT_EQ(test::text_row(s.dump("after"), 0), "Press ENTER to run program.");
  EXPECT_EQ(test::text_row(s.dump("after"), 4), "S" + std::string(29, '_'));

  // The BIOS keeps fifteen of them: the space and fourteen letters.
  const test::Session full = test::run_session(EDITOR + "key w\nwait 10ms\ntype  WWWWWWWWWWWWWWWWWWWW\nwait 1500ms\n"
                                                        "dump-video after\n");
  EXPECT_EQ(test::text_row(full.dump("after"), 4), std::string(14, 'W') + std::string(16, '_'));

  // Follow me empties the buffer before the child's turn: a 4 typed while the
  // first letter is shown does not leave the game.
  const test::Session game = test::run_session(INTRO + "key enter\nwait 1200ms\nkey 4\nwait 2s\ndump-video after\n");
  EXPECT_EQ(test::text_row(game.dump("after"), 0), "");
  EXPECT_EQ(test::text_row(game.dump("after"), 4), std::string(30, '_') + " HIGH:00");
}

// ------------------------------------------------ a bounded stack

// Presses keys every few milliseconds of virtual time, switching screens and
// moving within them, and notes how deep the program's stack is each time it
// hands over: the frame the machine calls this host in.
class SwitchingChild final : public platform::Host {
 public:
  enum Point { Sound, Background, Menu, Picker, Editor, Intro, Repeat };
  static constexpr int POINT_COUNT = 7;

  explicit SwitchingChild(int switches) : wanted_(switches) {}

  std::uint64_t next_host_cycle() override { return next_; }

  void at_host_cycle(platform::Machine& m) override {
    if (started_) {
      frames_.insert(__builtin_frame_address(0));
      if (++keys_ % 61 == 0 || switches_ == wanted_) check_screen(m);
      if (switches_ >= 50 && frames_first_50_.empty()) {
        frames_first_50_ = frames_;
        points_first_50_ = points_;
      }
    }
    if (switches_ == wanted_) {
      m.switch_off();
      return;
    }
    std::uint64_t delay_ms = 4;
    if (!started_) {
      m.press_key({' ', 0x39});  // ends the title
      started_ = true;
      delay_ms = 100;
    } else {
      delay_ms = press_next(m);
    }
    points_.insert(at_);
    next_ = m.now() + platform::cycles_from_seconds(static_cast<double>(delay_ms) / 1000.0);
  }

  int switches() const { return switches_; }
  const std::set<const void*>& frames() const { return frames_; }
  const std::set<const void*>& frames_first_50() const { return frames_first_50_; }
  std::size_t points_seen_in_first_50() const { return points_first_50_.size(); }
  int screen_mismatches() const { return mismatches_; }

 private:
  std::uint32_t random() {
    seed_ = seed_ * 1103515245u + 12345u;
    return seed_ >> 16;
  }

  std::uint64_t press_next(platform::Machine& m) {
    const std::uint32_t r = random() % 8;
    auto press = [&](std::uint8_t character, std::uint8_t scan) { m.press_key({character, scan}); };
    if (r < 4 || at_ == Repeat || (at_ == Editor && !writing_ && r >= 6)) {
      const auto digit = static_cast<std::uint8_t>('1' + random() % 4);
      press(digit, static_cast<std::uint8_t>(digit - '1' + 2));
      ++switches_;
      writing_ = false;
      at_ = digit == '1' ? Menu : digit == '2' ? Editor : digit == '3' ? Intro : Sound;
      return 4;
    }
    switch (at_) {
      case Sound: press('y', 0x15); at_ = Background; break;
      case Background: r % 2 ? press('n', 0x31) : press('Y', 0x15); at_ = Menu; break;
      case Menu:
        if (r == 4) { press(0x0D, 0x1C); at_ = Picker; }
        else if (r == 5) press(0x1B, 0x01);
        else press(' ', 0x39);
        break;
      case Picker:
        if (r == 4) { press(0x0D, 0x1C); at_ = Menu; }
        else if (r == 5) press(0x1B, 0x01);
        else press(' ', 0x39);
        break;
      case Editor:
        if (writing_ && r != 4) press('w', 0x11);
        else { press(' ', 0x39); writing_ = !writing_; }
        break;
      case Intro: press(0x0D, 0x1C); at_ = Repeat; return 2600;
      case Repeat: break;
    }
    return 4;
  }

  void check_screen(platform::Machine& m) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(m.memory().video_buffer());
    const std::vector<std::uint8_t> video(bytes, bytes + 0x4000);
    std::string expected;
    int row = 0;
    switch (at_) {
      case Sound: expected = "Sound ? (Yes/No)"; break;
      case Background: expected = "White background ? (Yes/No)"; row = 2; break;
      case Menu: case Picker: expected = "Press SPACE BAR for feature."; break;
      case Editor: expected = writing_ ? "Press ENTER to run program." : "Press SPACE BAR to write program."; break;
      case Intro: expected = "Follow me."; break;
      case Repeat: expected = std::string(30, '_') + " HIGH:"; row = 4; break;
    }
    if (test::text_row(video, row).substr(0, expected.size()) != expected) ++mismatches_;
  }

  const int wanted_;
  std::uint64_t next_ = platform::TIMER_HZ;
  std::uint32_t seed_ = 2024;
  bool started_ = false;
  bool writing_ = false;
  Point at_ = Sound;
  int switches_ = 0;
  int keys_ = 0;
  int mismatches_ = 0;
  std::set<const void*> frames_, frames_first_50_;
  std::set<int> points_, points_first_50_;
};

TEST(BoundedStack, ThousandsOfScreenSwitchesRunAtTheSameDepth) {
  auto machine = std::make_unique<platform::Machine>(platform::MachineConfig{});
  SwitchingChild child(5000);
  machine->power_on();
  machine->attach_host(&child);
  bobblekin::run_program(*machine);
  machine->attach_host(nullptr);

  ASSERT_EQ(child.switches(), 5000);
  EXPECT_EQ(child.screen_mismatches(), 0) << "the keys did not land where the test thought";
  EXPECT_EQ(child.points_seen_in_first_50(), static_cast<std::size_t>(SwitchingChild::POINT_COUNT));
  EXPECT_EQ(child.frames().count(nullptr), 0u);
  EXPECT_TRUE(child.frames() == child.frames_first_50())
      << child.frames().size() << " frame addresses in all, " << child.frames_first_50().size() << " after 50 switches";
}

}  // namespace
