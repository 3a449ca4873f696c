// A session recorded as a script, and the script replayed: the recorder
// writes the machine and every key at its cycle, whole or not at all, and the
// headless runner playing it makes the session's screens, port outputs and
// sound again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "host/input/pc_keyboard.h"
#include "host/input/script.h"
#include "host/input/session_recorder.h"
#include "host/sound/sound_output.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "start_up/start_up.h"
#include "tests/bus_recorder.h"
#include "tests/cli_run.h"
#include "tests/harness.h"

namespace {

namespace fs = std::filesystem;

// The name must be one that key_for_name knows, because its result is dereferenced without a
// check. A key with no name here is built as a platform::KeyPress instead.
platform::KeyPress key(const char* name) { return *host::key_for_name(name); }

// A fault is recorded with ADD_FAILURE, which unlike the ASSERT macros may be used in a function
// that returns a value. The caller then gets an empty Script and runs on, so its later checks may
// fail as well; the first failure has the cause.
host::Script parsed(const std::string& text) {
  auto result = host::parse_script(text);
  if (const auto* e = std::get_if<host::ScriptError>(&result)) ADD_FAILURE() << "line " << e->line << ": " << e->message;
  return std::get_if<host::Script>(&result) ? std::get<host::Script>(result) : host::Script{};
}

// Gives an empty string for a script that parses, so a case that expects a fault also fails when
// the parser accepts its text.
std::string fault_of(const std::string& text) {
  auto result = host::parse_script(text);
  const auto* e = std::get_if<host::ScriptError>(&result);
  return e ? "line " + std::to_string(e->line) + ": " + e->message : "";
}

TEST(SessionRecorder, WritesTheWholeScriptAtTheStopAndNothingBefore) {
  test::RunFolder folder("recorder");
  const fs::path path = folder.work() / "session.txt";
  platform::MachineConfig config;
  config.machine_id = platform::PCJR_MACHINE_ID;
  config.timer_phase = 4321;
  host::SessionRecorder recorder(path.string(), config);
  std::string error;
  ASSERT_TRUE(recorder.open(error)) << error;
  // The recorder turns absolute cycles into waits between keys. From 0 to 1790000 is the first
  // wait, the second key adds none, and 1800001 - 1790000 gives 10001. The key at 1700000 counts
  // as at 1800001, so it adds none either, and the stop at 2000000 leaves 199999.
  recorder.press(key("space"), 1790000);
  recorder.press(key("y"), 1790000);  // two keys on one cycle: no wait between
  recorder.press(platform::KeyPress{0x00, 0x3B}, 1800001);
  recorder.press(key("#"), 1700000);  // a cycle gone by is taken as the last
  EXPECT_TRUE(folder.files().empty()) << "nothing under its name before the stop";
  ASSERT_TRUE(recorder.stop(2000000, error)) << error;
  EXPECT_FALSE(recorder.recording());
  const std::string text = test::read_file(path);
  // Each press is two hex digits of scan code and then two of character, so 3920 is scan 0x39 with
  // character 0x20. The text is compared whole, which also pins the order of waits and presses
  // that the lists below don't keep.
  EXPECT_EQ(text,
            "# bobblekin --machine pcjr --adapter cga --timer-phase 4321\n"
            "# A recorded session: every key at the cycle it was pressed. Replay it with\n"
            "#   bobblekin --headless --script THIS_FILE\n"
            "wait 1790000cycles\npress 3920\npress 1579  # y\nwait 10001cycles\npress 3b00\npress 0423  # #\n"
            "wait 199999cycles\n");
  EXPECT_EQ(folder.files(), std::set<std::string>{"session.txt"});

  // Read back: the machine from its options line, each key as it was given.
  const host::Script script = parsed(text);
  EXPECT_EQ(script.machine.machine_id, platform::PCJR_MACHINE_ID);
  EXPECT_EQ(script.machine.adapter, platform::Adapter::cga);
  EXPECT_EQ(script.machine.timer_phase, 4321);
  std::vector<std::uint64_t> waits;
  std::vector<std::pair<int, int>> keys;
  // Sorts the commands into waits and keys. Keys pressed together share one KeysCommand, so
  // keys_of is needed to get at each of them.
  for (const host::ScriptCommand& c : script.commands) {
    if (const auto* w = std::get_if<host::WaitCommand>(&c.action)) waits.push_back(w->cycles);
    if (const auto* k = std::get_if<host::KeysCommand>(&c.action))
      for (const platform::KeyPress& p : script.keys_of(*k)) keys.emplace_back(p.scan, p.character);
  }
  EXPECT_EQ(waits, (std::vector<std::uint64_t>{1790000, 10001, 199999}));
  EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{0x39, 0x20}, {0x15, 0x79}, {0x3B, 0x00}, {0x04, 0x23}}));
}

TEST(SessionRecorder, ARecorderDroppedUnstoppedKeepsTheKeysAndOneThatCannotWriteSaysSo) {
  test::RunFolder folder("dropped");
  {
    // The inner block ends the recorder's life without a stop, so the file must have been written
    // by the time the block is left.
    host::SessionRecorder recorder((folder.work() / "s.txt").string(), {});
    std::string error;
    ASSERT_TRUE(recorder.open(error)) << error;
    recorder.press(key("enter"), 5000);
  }
  // No wait closes this script: only stop() is told the cycle at which the session ended, so a
  // dropped recorder ends with its last key.
  EXPECT_EQ(test::read_file(folder.work() / "s.txt"),
            "# bobblekin --machine pc --adapter cga --timer-phase 0\n"
            "# A recorded session: every key at the cycle it was pressed. Replay it with\n"
            "#   bobblekin --headless --script THIS_FILE\n"
            "wait 5000cycles\npress 1c0d\n");

  // A machine id that isn't written as pc or pcjr goes out as --machine-id in hex, and must read
  // back as the same byte.
  platform::MachineConfig odd;
  odd.machine_id = 0xFE;
  odd.adapter = platform::Adapter::mda;
  EXPECT_EQ(host::script_options_line(odd), "# bobblekin --machine-id 0xFE --adapter mda --timer-phase 0");
  EXPECT_EQ(parsed(host::script_options_line(odd) + "\n").machine.machine_id, 0xFE);

  // The folder "missing" is never made, so open() fails and names the reason. A stop() after a
  // failed open must fail too, and must leave no new file behind.
  host::SessionRecorder nowhere((folder.work() / "missing" / "s.txt").string(), {});
  std::string error;
  EXPECT_FALSE(nowhere.open(error));
  EXPECT_NE(error.find("does not exist; create it first"), std::string::npos) << error;
  EXPECT_FALSE(nowhere.stop(10, error));
  EXPECT_EQ(folder.files(), std::set<std::string>{"s.txt"});
}

TEST(ScriptOptionsLine, GivesTheMachineOrNamesTheFault) {
  // One line tries several freedoms at once: a value after a space or after '=', the machine's
  // name in mixed case, the options in another order, and 65535, the highest count the timer phase
  // takes.
  const host::Script jr = parsed("# bobblekin --machine PCjr --timer-phase=65535 --adapter mda\nwait 1s\n");
  EXPECT_EQ(jr.machine.machine_id, platform::PCJR_MACHINE_ID);
  EXPECT_EQ(jr.machine.adapter, platform::Adapter::mda);
  EXPECT_EQ(jr.machine.timer_phase, 65535);
  // The id stands first and --machine after it, so this is precedence between the two options and
  // not the last one winning.
  EXPECT_EQ(parsed("# bobblekin --machine-id 252 --machine pcjr\n").machine.machine_id, 252) << "the id outranks";
  EXPECT_EQ(parsed("\xEF\xBB\xBF# bobblekin --timer-phase 7\n").machine.timer_phase, 7) << "after a byte-order mark";
  // Not an options line: a comment that only mentions the program, or one not at the top.
  for (const char* text : {"# bobblekin's own demo\n", "# Runs bobblekin --machine pcjr\n", "wait 1s\n# bobblekin --machine pcjr\n"}) {
    const host::Script s = parsed(text);
    // All three settings must test false: such a script says nothing about the machine it was made
    // for.
    EXPECT_FALSE(s.machine.machine_id || s.machine.adapter || s.machine.timer_phase) << text;
  }

  // Messages are compared in full, so a change of wording in the parser has to be made here too.
  // The numbers lie just outside their ranges or well past them: 0x1FF is 511 and doesn't fit a
  // byte, 70000 is above 65535. An option's name is not taken as the value of the option before
  // it, hence the case with --machine after --timer-phase.
  struct Case { const char* text; const char* fault; };
  const Case cases[] = {
      {"# bobblekin --wav out.wav\n", "line 1: the options line takes only --machine, --machine-id, --adapter and --timer-phase, not '--wav'; give the rest on the command line"},
      {"# bobblekin --machine z80\n", "line 1: --machine is pc or pcjr, not 'z80'"},
      {"# bobblekin --adapter ega\n", "line 1: --adapter is cga or mda, not 'ega'"},
      {"# bobblekin --machine-id 0x1FF\n", "line 1: --machine-id takes one byte, such as 0xFE or 252, not '0x1FF'"},
      {"# bobblekin --timer-phase 70000\n", "line 1: --timer-phase is a count from 0 to 65535, not '70000'"},
      {"# bobblekin --timer-phase\n", "line 1: --timer-phase needs a value after it"},
      {"# bobblekin --timer-phase --machine pc\n", "line 1: --timer-phase needs a value after it"},
      {"# bobblekin --machine pc --machine pcjr\n", "line 1: --machine is given twice; give it once"},
      {"# bobblekin stray\n", "line 1: the options line takes only --machine, --machine-id, --adapter and --timer-phase, not 'stray'; give the rest on the command line"},
  };
  for (const Case& c : cases) EXPECT_EQ(fault_of(c.text), c.fault) << c.text;
}

TEST(ScriptPress, TakesAnyKeyByScanCodeAndCharacter) {
  // Three lines hold four keys, and all become one command because no wait parts them. Hex digits
  // are taken in either case, and a trailing comment is dropped.
  const host::Script s = parsed("press 1c0d\npress 3b00 4800  # F1, then up\npress FF01\n");
  ASSERT_EQ(s.commands.size(), 1u) << "keys with no wait between are pressed together";
  const auto keys = s.keys_of(std::get<host::KeysCommand>(s.commands[0].action));
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0].scan, 0x1C);
  EXPECT_EQ(keys[1].scan, 0x3B);
  EXPECT_EQ(keys[1].character, 0x00);
  EXPECT_EQ(keys[2].scan, 0x48);
  EXPECT_EQ(keys[3].scan, 0xFF);
  EXPECT_EQ(keys[3].character, 0x01);
  // In turn: no key at all, three digits, five digits, a key's name, and a digit that isn't hex.
  for (const char* bad : {"press\n", "press 1c0\n", "press 1c0d0\n", "press enter\n", "press 1c0g\n"})
    EXPECT_NE(fault_of(bad).find("'press' needs"), std::string::npos) << bad << fault_of(bad);
}

// A front end as a person's hands make it: keys at odd moments (two on one
// cycle, one while the last is still on the wire), the sound taken at moments
// of its own, the session recorded.
class HandsHost final : public platform::Host {
 public:
  // A plan must be sorted by cycle, because the host looks only at the first key not yet pressed.
  // Equal cycles are allowed.
  struct Planned { std::uint64_t cycle; platform::KeyPress key; };
  // The recorder and the sound output are held by reference and must outlive the host.
  HandsHost(std::vector<Planned> plan, std::uint64_t end, host::SessionRecorder& recorder, host::SoundOutput& sound)
      : plan_(std::move(plan)), end_(end), recorder_(recorder), sound_(sound) {}
  // Asks to be called at the earliest of three moments: the end, the next taking of sound and the
  // next planned key. Once the plan is used up, only the first two count.
  std::uint64_t next_host_cycle() override {
    std::uint64_t next = std::min(end_, next_pull_);
    if (next_ < plan_.size()) next = std::min(next, plan_[next_].cycle);
    return next;
  }
  void at_host_cycle(platform::Machine& machine) override {
    // The sound is brought up to the present before it is rendered, and before any key is pressed
    // at this cycle.
    machine.sync_audio();
    sound_.render_until(machine.now(), audio);
    next_pull_ = machine.now() + 3917;
    // A loop and not a single test, since two keys may share a cycle. The recorder is given the
    // machine's own time, so the script holds the cycle at which the key really went in.
    while (next_ < plan_.size() && plan_[next_].cycle <= machine.now()) {
      machine.press_key(plan_[next_].key);
      recorder_.press(plan_[next_].key, machine.now());
      ++next_;
    }
    // The last screen is drawn at the end cycle, before the switch-off, to match the screenshot
    // that the replay takes after its closing wait.
    if (machine.now() >= end_) {
      machine.display().render(machine.memory(), last_screen);
      machine.switch_off();
    }
  }
  // Gathers every piece of sound taken during the session; the test renders into it once more
  // after the program has returned.
  std::vector<std::int16_t> audio;
  platform::Frame last_screen;

 private:
  std::vector<Planned> plan_;
  std::size_t next_ = 0;
  std::uint64_t end_;
  // Zero makes the host ask for its first call at once; after that, each call sets the next one
  // 3917 cycles on.
  std::uint64_t next_pull_ = 0;
  host::SessionRecorder& recorder_;
  host::SoundOutput& sound_;
};

TEST(SessionReplay, TheRecordedScriptReplaysToTheSameScreensPortsAndSound) {
  using P = HandsHost::Planned;
  // The small odd numbers added to these times in the plan keep the keys off round moments.
  const auto s = [](double seconds) { return platform::cycles_from_seconds(seconds); };
  const std::vector<P> plan = {
      {s(1.5) + 17, key("space")}, {s(1.7) + 3, key("y")}, {s(1.7) + 104, key("n")},  // n while y is on the wire
      {s(1.8) + 1, key("enter")}, {s(1.85) + 999, key("space")}, {s(1.9) + 5, key("enter")},
      {s(1.9) + 5, key("enter")}, {s(1.95) + 7, key("enter")}, {s(2.0) + 11, key("esc")},  // two on one cycle
      {s(2.1) + 13, key("2")}, {s(2.2) + 19, key("w")}, {s(3.5) + 23, key("c")},
      {s(6.5) + 29, key("3")}, {s(6.6) + 31, key("enter")}, {s(7.3) + 37, platform::KeyPress{0x00, 0x3B}}};
  const std::uint64_t end = s(9.0) + 41;
  // Each machine gets a timer phase of its own and not 0, so a replay that lost the phase from the
  // options line would start its timer differently.
  for (const bool pcjr : {false, true}) {
    SCOPED_TRACE(pcjr ? "PCjr" : "PC");
    platform::MachineConfig config;
    if (pcjr) config.machine_id = platform::PCJR_MACHINE_ID;
    config.timer_phase = pcjr ? 4321 : 777;
    test::RunFolder folder(pcjr ? "replay-jr" : "replay-pc");

    // The session, recorded.
    {
      const auto machine = std::make_unique<platform::Machine>(config);
      host::SessionRecorder recorder((folder.work() / "session.txt").string(), config);
      std::string error;
      ASSERT_TRUE(recorder.open(error)) << error;
      host::SoundOutput sound(false);
      HandsHost hands(plan, end, recorder, sound);
      test::BusRecorder trace;
      machine->power_on();
      machine->attach_host(&hands);
      machine->attach_observer(&trace);
      machine->attach_audio(&sound.sink());
      bobblekin::run_program(*machine);
      machine->sync_audio();
      sound.render_until(machine->now(), hands.audio);
      // Shows that the run lasted until the host switched the machine off, so the recorded script
      // and the replay have the same length.
      ASSERT_EQ(machine->now(), end);
      ASSERT_TRUE(recorder.stop(machine->now(), error)) << error;
      // The session's own results go to the folder's root, apart from the work folder that holds
      // the script and the replay's output. Sound and pixels are kept as raw bytes, two to a
      // sample and four to a pixel, for an exact comparison.
      test::write_file(folder.root() / "trace", trace.trace_text());
      test::write_file(folder.root() / "audio",
                       std::string(reinterpret_cast<const char*>(hands.audio.data()), hands.audio.size() * 2));
      test::write_file(folder.root() / "screen",
                       std::string(reinterpret_cast<const char*>(hands.last_screen.pixels.data()),
                                   hands.last_screen.pixels.size() * 4));
    }

    // Replayed by the headless runner, the machine from the script alone.
    const std::string recorded = test::read_file(folder.work() / "session.txt");
    // The recording ends with a wait up to the stop, so a screenshot added after it falls on the
    // session's last cycle.
    test::write_file(folder.work() / "session.txt", recorded + "screenshot last.png\n");
    const test::RunResult r =
        test::run_bobblekin(folder, "--headless --script session.txt --wav out.wav --trace out.trace");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string trace = test::read_file(folder.work() / "out.trace");
    // Guards the comparison below, which two empty traces would also pass.
    EXPECT_GT(trace.size(), 10000u);
    // EXPECT_TRUE on the comparison, and not EXPECT_EQ, keeps a failure from printing both long
    // traces.
    EXPECT_TRUE(trace == test::read_file(folder.root() / "trace")) << "the port trace differs";
    const auto samples = test::wav_samples_of(test::read_file(folder.work() / "out.wav"));
    // Nine seconds at 48000 samples a second is about 432000 samples; the margin of 2 allows for
    // rounding at the ends. The samples themselves must then match exactly.
    EXPECT_NEAR(static_cast<double>(samples.size()), static_cast<double>(end) * 48000 / platform::TIMER_HZ, 2.0);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2) ==
                test::read_file(folder.root() / "audio"))
        << "the sound differs";
    int width = 0, height = 0;
    const auto pixels = test::read_png(folder.work() / "last.png", width, height);
    ASSERT_EQ(width * height, 320 * 200);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(pixels.data()), pixels.size() * 4) ==
                test::read_file(folder.root() / "screen"))
        << "the last screen differs";

    // The keys mattered: without them, or with one a cycle late, the run is another.
    const test::Session idle = test::run_session("wait " + std::to_string(end) + "cycles\nscreenshot s\n", config);
    // The idle run has the same length and machine but no keys, so an equal picture would mean
    // that the comparison above proves nothing about them.
    EXPECT_NE(idle.shots.at("s").pixels, pixels);
    const std::string late_script = [&] {
      // Skips the five characters of "wait " to reach the number and writes it back one higher. In
      // the plan y and n are 104 - 3 = 101 cycles apart, so 101 becomes 102. Later waits stay as
      // they are, which moves every later key and the end by one cycle as well.
      std::string text = recorded;
      const auto at = text.find("wait ", text.find("press 1579"));  // the wait after y: n comes a cycle later
      const auto digits = text.find("cycles", at);
      const auto cycles = std::stoull(text.substr(at + 5, digits - at - 5));
      return text.replace(at + 5, digits - at - 5, std::to_string(cycles + 1));
    }();
    const test::Session late = test::run_session(late_script, config);
    std::string late_trace;
    // Writes the in-process trace in the line form of the runner's file. The two must agree in
    // form, or they would differ even when the machines did the same.
    for (const test::TraceLine& t : late.trace) {
      char line[64];
      if (t.irq) std::snprintf(line, sizeof line, "%llu irq 0\n", static_cast<unsigned long long>(t.cycle));
      else std::snprintf(line, sizeof line, "%llu out %x %x\n", static_cast<unsigned long long>(t.cycle), t.port, t.value);
      late_trace += line;
    }
    EXPECT_NE(late_trace, trace) << "a key a cycle late changes what the machine does";
  }
}

TEST(SessionReplay, TheCommandLineOutranksTheOptionsLine) {
  test::RunFolder folder("outrank");
  test::write_file(folder.work() / "script.txt",
                   "# bobblekin --machine pcjr --timer-phase 4321\nwait 100ms\n");
  // The three runs part in one setting at a time: the first takes both from the script, the second
  // changes only the machine and the third only the timer phase.
  const test::RunResult jr = test::run_bobblekin(folder, "--headless --script script.txt --trace jr.trace");
  const test::RunResult pc =
      test::run_bobblekin(folder, "--headless --script script.txt --trace pc.trace --machine pc --timer-phase 4321");
  const test::RunResult phase =
      test::run_bobblekin(folder, "--headless --script script.txt --trace phase.trace --timer-phase 1");
  ASSERT_EQ(jr.status + pc.status + phase.status, 0) << jr.err << pc.err << phase.err;
  platform::MachineConfig config;
  config.machine_id = platform::PCJR_MACHINE_ID;
  config.timer_phase = 4321;
  const std::string jr_trace = test::read_file(folder.work() / "jr.trace");
  // The same machine run in process must give as many trace entries as the file has lines, which
  // ties the first run to the script's settings and not to the defaults.
  EXPECT_EQ(test::run_session("wait 100ms\n", config).trace.size(),
            static_cast<std::size_t>(std::count(jr_trace.begin(), jr_trace.end(), '\n')));
  EXPECT_NE(jr_trace, test::read_file(folder.work() / "pc.trace"));
  EXPECT_NE(jr_trace, test::read_file(folder.work() / "phase.trace"));
  EXPECT_NE(test::read_file(folder.work() / "pc.trace"), test::read_file(folder.work() / "phase.trace"));

  // An option that belongs on the command line is refused in a script: the runner ends with status
  // 2 and puts its own name and the script's before the parser's message.
  test::write_file(folder.work() / "bad.txt", "# bobblekin --trace t.trace\nwait 1s\n");
  const test::RunResult bad = test::run_bobblekin(folder, "--headless --script bad.txt");
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "bobblekin: bad.txt, line 1: the options line takes only --machine, --machine-id, --adapter and "
                     "--timer-phase, not '--trace'; give the rest on the command line\n");
}

}  // namespace
