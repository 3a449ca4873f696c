// The headless runner as a person uses it: the real binary, started with a
// command line and a script file. Faults end it with status 2, one message
// and no files; a good run writes the same bytes every time, and what it
// writes is what the machine did.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <png.h>

#include "host/files/wav_file.h"
#include "host/input/script.h"
#include "host/settings/options.h"
#include "platform/clock.h"
#include "tests/audio_measure.h"
#include "tests/cli_run.h"
#include "tests/harness.h"

namespace {

namespace fs = std::filesystem;

using test::read_file;
using test::write_file;
using Folder = test::RunFolder;
using Result = test::RunResult;

// A closing newline adds no empty line, a last line without one still counts, and empty text gives
// no lines at all. The tests rely on this when they count the messages on stderr.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// `shell` goes before the binary's start: a limit to set, say.
Result run(const Folder& folder, const std::string& arguments, const std::string& shell = "") {
  // Only the binary's path is quoted. The arguments reach the shell as they are, so a test can
  // pass quotes, redirections or further commands in them.
  return test::run_in(folder, shell + "'" BOBBLEKIN_BINARY "' " + arguments);
}

// Asks for two files of its own, so a run that should have been refused but went ahead would show
// up in the folder listing.
const std::string GOOD_SCRIPT = "wait 2s\nscreenshot shot.png\ndump-video screen.bin\n";

// Each command line has one thing wrong with it. The message must name that thing, whether it is
// the option, its value, a missing file or an option that was left out.
TEST(HeadlessCli, BadOptionEndsWithStatus2AndOneMessageAndWritesNothing) {
  struct Case { const char* arguments; const char* named; };
  const Case cases[] = {
      {"--headless --script script.txt --frobnicate", "--frobnicate"},
      {"--headless --script script.txt --machine z80", "z80"},
      {"--headless --script script.txt --adapter ega", "ega"},
      {"--headless --script script.txt --timer-phase 70000", "--timer-phase"},
      {"--headless --script script.txt --timer-phase", "--timer-phase"},
      {"--headless --script script.txt --machine-id 0x1FF", "0x1FF"},
      {"--headless --script missing.txt", "missing.txt"},
      {"--headless", "--script"},
      {"--script script.txt", "--headless"},
      {"--headless --script script.txt stray", "stray"},
  };
  for (const Case& c : cases) {
    Folder folder("option");
    write_file(folder.work() / "script.txt", GOOD_SCRIPT);
    // Both outputs come before the faulty part, so they are already on the command line when the
    // fault is met. If either were opened too early, the folder check below would find it.
    const Result r = run(folder, std::string("--wav out.wav --trace out.trace ") + c.arguments);
    EXPECT_EQ(r.status, 2) << c.arguments;
    EXPECT_EQ(r.out, "") << c.arguments;
    const auto lines = lines_of(r.err);
    // An ASSERT leaves the whole test function, so lines[0] is not read when stderr was empty, and
    // the remaining cases are then not run.
    ASSERT_FALSE(lines.empty()) << c.arguments;
    // rfind with position 0 can match only at the start, so this asks whether the line begins with
    // the program's name.
    EXPECT_EQ(lines[0].rfind("bobblekin: ", 0), 0u) << r.err;
    EXPECT_NE(lines[0].find(c.named), std::string::npos) << r.err;
    // The fault, and at most one line saying where to look for the options.
    EXPECT_LE(lines.size(), 2u) << r.err;
    if (lines.size() == 2) {
      EXPECT_NE(lines[1].find("--help"), std::string::npos) << r.err;
    }
    EXPECT_EQ(folder.files(), std::set<std::string>{"script.txt"}) << c.arguments;
  }
}

// Options written wrongly: each is named, with the fix, and nothing is written.
TEST(HeadlessCli, MisusedOptionIsRefusedNamingItAndTheFix) {
  struct Case { const char* arguments; const char* named; const char* fix; };
  const Case cases[] = {
      {"--headless --script script.txt --wav --trace", "--wav", "'--trace' is the next option, not a value"},
      {"--headless --script script.txt --trace --wav out.wav", "--trace", "'--wav' is the next option, not a value"},
      {"--headless --script script.txt --wav ''", "--wav", "its value is empty"},
      {"--headless --script script.txt --trace=", "--trace", "its value is empty"},
      {"--headless --script script.txt --wav", "--wav", "needs a value after it"},
      {"--headless --script script.txt --scale 2", "--scale", "belongs to the window; drop it, or drop --headless"},
      {"--headless --script script.txt --fullscreen --no-aspect", "--fullscreen and --no-aspect",
       "belong to the window; drop them, or drop --headless"},
      {"--headless --script script.txt --machine pc --machine pcjr", "--machine", "is given twice; give it once"},
      {"--headless --script script.txt --machine=pc --machine=pc", "--machine", "is given twice; give it once"},
      {"--headless --headless --script script.txt", "--headless", "is given twice; give it once"},
      {"--headless --script missing.txt", "--script missing.txt", "no such file; name a script file that exists"},
      {"--headless --script .", "--script . is a folder", "name a script file in it"},
  };
  for (const Case& c : cases) {
    Folder folder("misused");
    write_file(folder.work() / "script.txt", GOOD_SCRIPT);
    const Result r = run(folder, c.arguments);
    EXPECT_EQ(r.status, 2) << c.arguments;
    EXPECT_EQ(r.out, "") << c.arguments;
    const auto lines = lines_of(r.err);
    ASSERT_FALSE(lines.empty()) << c.arguments;
    EXPECT_EQ(lines[0].rfind(std::string("bobblekin: ") + c.named, 0), 0u) << r.err;
    EXPECT_NE(lines[0].find(c.fix), std::string::npos) << r.err;
    EXPECT_EQ(folder.files(), std::set<std::string>{"script.txt"}) << c.arguments;
  }
}

// --help shows each option's value in words, never the parser's own names
// for its types and checks.
TEST(HeadlessCli, HelpNamesEveryValueInWords) {
  Folder folder("help");
  const Result r = run(folder, "--help");
  EXPECT_EQ(r.status, 0);
  const std::string options = r.out.substr(0, r.out.find("Keys of the program"));
  for (const char* parser_word : {"TEXT", "INT", ":{", " - 16]"})
    EXPECT_EQ(options.find(parser_word), std::string::npos) << parser_word;
  for (const char* shown : {"--timer-phase N ", "--machine-id BYTE ", "--capture-dir DIR ", "--script FILE "})
    EXPECT_NE(options.find(shown), std::string::npos) << shown;
}

// The machine's numbers read alike on the command line and in a script's
// options line: decimal unless after 0x or 0X (a leading 0 is no octal),
// and refused with the same words.
TEST(HeadlessCli, MachineNumbersReadTheSameOnTheCommandLineAndInAScript) {
  // The limits are tried from both sides: 65535 is taken and 65536 refused for the phase. "010" is
  // 10, not 8, while "0x10" is 16. A bare "0x", a sign and an exponent are refused.
  struct Case { const char* option; const char* value; int expected; };  // -1: refused
  const Case cases[] = {
      {"--timer-phase", "010", 10},      {"--timer-phase", "0x10", 16},   {"--timer-phase", "0X10", 16},
      {"--timer-phase", "65535", 65535}, {"--timer-phase", "65536", -1},  {"--timer-phase", "0x", -1},
      {"--timer-phase", "-1", -1},       {"--timer-phase", "1e3", -1},    {"--machine-id", "0xfd", 0xFD},
      {"--machine-id", "0253", 253},     {"--machine-id", "0x1FF", -1},   {"--machine-id", "+3", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.value);
    const bool phase = std::string(c.option) == "--timer-phase";
    // The program's name fills slot 0, as in a real argument list, so the count passed below is 3.
    // The const_cast only fits the char** parameter type.
    const std::vector<const char*> argv = {"bobblekin", c.option, c.value};
    int exit_code = -1;
    // Parsing runs inside the test process here, so its stderr has to be caught. The capture is
    // ended right after the call, before any check that might leave the function.
    testing::internal::CaptureStderr();
    const auto options = host::parse_options(3, const_cast<char**>(argv.data()), exit_code);
    const std::string said = testing::internal::GetCapturedStderr();
    // The same option and value, written as the options line of a script that holds nothing else.
    const auto parsed = host::parse_script(std::string("# bobblekin ") + c.option + " " + c.value + "\n");
    if (c.expected < 0) {
      ASSERT_FALSE(options.has_value());
      EXPECT_EQ(exit_code, 2);
      ASSERT_TRUE(std::holds_alternative<host::ScriptError>(parsed));
      const std::string fault = std::get<host::ScriptError>(parsed).message;
      // The script's fault message, with the program's name before it, must be the whole first
      // line of what the command line printed. Further lines may follow, such as the one pointing
      // to the help.
      EXPECT_EQ(said.rfind("bobblekin: " + fault + "\n", 0), 0u) << said << " | " << fault;
      // Neither parse gave a result in a refused case, so the value checks below must be skipped.
      continue;
    }
    ASSERT_TRUE(options.has_value()) << said;
    ASSERT_TRUE(std::holds_alternative<host::Script>(parsed));
    const host::ScriptMachine& m = std::get<host::Script>(parsed).machine;
    if (phase) {
      EXPECT_EQ(options->machine.timer_phase, c.expected);
      EXPECT_EQ(m.timer_phase, c.expected);
    } else {
      EXPECT_EQ(options->machine.machine_id, c.expected);
      EXPECT_EQ(m.machine_id, c.expected);
    }
  }
}

// Names are taken in any case; --version says which build this is, and
// under which licence.
TEST(HeadlessCli, OptionsAreTakenInAnyCaseAndVersionIsPrinted) {
  struct Case { std::vector<const char*> args; std::uint8_t id; platform::Adapter adapter; };
  const Case cases[] = {
      {{"--machine", "PCjr"}, platform::PCJR_MACHINE_ID, platform::Adapter::cga},
      {{"--machine=PCJR", "--adapter", "CGA"}, platform::PCJR_MACHINE_ID, platform::Adapter::cga},
      {{"--machine", "Pc", "--adapter=Mda"}, platform::PC_MACHINE_ID, platform::Adapter::mda},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"bobblekin"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    int exit_code = -1;
    const auto options = host::parse_options(static_cast<int>(argv.size()), const_cast<char**>(argv.data()), exit_code);
    ASSERT_TRUE(options.has_value()) << c.args[1];
    EXPECT_EQ(options->machine.machine_id, c.id) << c.args[1];
    EXPECT_EQ(options->machine.adapter, c.adapter) << c.args[1];
  }
  Folder folder("version");
  const Result r = run(folder, "--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "bobblekin " BOBBLEKIN_VERSION "\nCopyright (c) the bobblekin developers\n"
                   "Free software under the MIT licence; there is NO WARRANTY.\n");
  EXPECT_EQ(r.err, "");
}

TEST(HeadlessCli, BadScriptLineEndsWithStatus2NamingFileLineAndFix) {
  struct Case { std::string script; int line; const char* fix; };
  const Case cases[] = {
      {"wait 1s\nscreenshot shot.png\nwiat 2s\n", 3, "use wait, key, type, press, screenshot or dump-video"},
      {"screenshot shot.png\nwait 2 parsecs\n", 2, "such as 2s, 150ms or 5000cycles"},
      {"dump-video screen.bin\n# a comment\n\nkey f11\n", 4, "f1..f10"},
      {"screenshot shot.png\ntype\n", 2, "needs the text to type"},
      {"wait 1s\ntype caf\xC3\xA9\n", 2, "printable ASCII"},
      {"screenshot shot.png\nscreenshot\n", 2, "needs the file to write"},
      {"screenshot shot.png\nwait 1s\ndump-video nofolder/screen.bin\n", 3, "create it first"},
      {"wait 1s\nscreenshot .\n", 2, "name a file"},
      {"wait 18446744073709551615cycles\n", 1, "'wait' is at most 10000000s (11931820000000cycles)"},
      {"wait 1s\nwait 10000001s\n", 2,
       "'wait' is at most 10000000s (11931820000000cycles), and so is the whole script's waiting in all; shorten it"},
      {"wait 10000000s\nwait 1s\n", 2, "a script waits at most 10000000s (11931820000000cycles) in all"},
      {"key a b\n", 1, "'key' takes one key"},
      {"wait 1s\n\x1b]0;owned\x07\x1b[2J\n", 2, "unknown command '\\x1B]0;owned\\x07\\x1B[2J'"},
      {"wait 1s\nwait 10000000001ms\n", 2, "'wait' is at most 10000000s"},
      {"wait 1s\n" + std::string(65536, 'x') + "\n", 2, "unknown command 'xxxxxxxxxx"},
      {"wait 1s\n" + std::string(10'000'000, 'x') + "\n", 2, "the line is longer than 64 KiB"},
      {"wait 1s\nscreenshot a.png\ndump-video a.png\n", 3, "a.png is also written by script.txt, line 2"},
      {"wait 1s\nscreenshot a.png\nscreenshot ./a.png\n", 3, "./a.png is also written by script.txt, line 2"},
  };
  for (const Case& c : cases) {
    Folder folder("script");
    write_file(folder.work() / "script.txt", c.script);
    const Result r = run(folder, "--headless --script script.txt --wav out.wav --trace out.trace");
    EXPECT_EQ(r.status, 2) << c.script.substr(0, 80);
    const auto lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err.substr(0, 300);
    EXPECT_EQ(lines[0].rfind("bobblekin: script.txt, line " + std::to_string(c.line) + ": ", 0), 0u) << r.err.substr(0, 300);
    EXPECT_NE(lines[0].find(c.fix), std::string::npos) << r.err.substr(0, 300);
    // A message a terminal shows whole: plain printable ASCII, one short line.
    for (char ch : lines[0]) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << r.err;
    EXPECT_LT(lines[0].size(), 300u);
    EXPECT_EQ(folder.files(), std::set<std::string>{"script.txt"}) << c.script.substr(0, 80);
  }
}

// Scripts as editors write them: a byte-order mark first, comments after
// commands. A # after a blank starts a comment, except on a `type` line.
TEST(HeadlessCli, ScriptWithAByteOrderMarkAndTrailingCommentsRuns) {
  Folder folder("comments");
  write_file(folder.work() / "script.txt",
             "\xEF\xBB\xBFwait 1500ms  # the title\nkey space\t# on\nwait 200ms # then\nkey # # the hash key, dropped\n"
             "dump-video screen.bin # the buffer\nscreenshot shot.png\t# a picture\n");
  const Result r = run(folder, "--headless --script script.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(folder.files(), (std::set<std::string>{"script.txt", "screen.bin", "shot.png"}));

  // Keys with no wait between are one command, pressed together; waits
  // with nothing between are one wait.
  const auto parsed =
      host::parse_script("key # # a comment\ntype a # b\nwait 2 s # c\nkey b\nwait 9999990000ms\n");
  ASSERT_TRUE(std::holds_alternative<host::Script>(parsed));
  const auto& commands = std::get<host::Script>(parsed).commands;
  ASSERT_EQ(commands.size(), 4u);
  const auto keys = std::get<host::Script>(parsed).keys_of(std::get<host::KeysCommand>(commands[0].action));
  ASSERT_EQ(keys.size(), 6u) << "the # key, and 'type' types its # too";
  EXPECT_EQ(keys[0].character, '#');
  EXPECT_EQ(keys[5].character, 'b');
  EXPECT_EQ(std::get<host::WaitCommand>(commands[1].action).cycles, platform::cycles_from_seconds(2));
  EXPECT_EQ(std::get<host::WaitCommand>(commands[3].action).cycles, platform::cycles_from_seconds(9'999'990))
      << "the longest wait, in milliseconds";
  const auto waits = host::parse_script("wait 1s\nwait 1500ms # more\n\nwait 500ms\n");
  ASSERT_TRUE(std::holds_alternative<host::Script>(waits));
  ASSERT_EQ(std::get<host::Script>(waits).commands.size(), 1u);
  EXPECT_EQ(std::get<host::WaitCommand>(std::get<host::Script>(waits).commands[0].action).cycles,
            platform::cycles_from_seconds(3));
}

// A script file too large is refused by its size, before it is read; one
// read is held in little more room than its own size, however many
// commands it has. (Peak memory as the kernel counts it for the child.)
TEST(HeadlessCli, ALargeScriptIsRefusedByItsSizeAndAReadOneHeldSmall) {
  Folder folder("large");
  const fs::path sparse = folder.work() / "huge.txt";
  write_file(sparse, "");
  fs::resize_file(sparse, (host::LARGEST_SCRIPT) + 1);
  const Result r = run(folder, "--headless --script huge.txt");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "bobblekin: huge.txt: the script is larger than 256 MiB; split it into shorter runs\n");

#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer's own memory hides what the script takes";
#endif
  // Waits alone, and keys and waits in turn (each key taken before the next).
  for (const char* lines : {"wait 1cycles\n", "wait 1ms\nkey a\n"}) {
    SCOPED_TRACE(lines);
    std::string script;
    while (script.size() < 24u << 20) script += lines;
    write_file(folder.work() / "long.txt", script);
    const pid_t child = ::fork();
    if (child == 0) {
      if (::chdir(folder.work().c_str()) != 0) ::_exit(127);
      ::execl(BOBBLEKIN_BINARY, BOBBLEKIN_BINARY, "--headless", "--script", "long.txt", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int raw = 0;
    rusage used {};
    ASSERT_EQ(::wait4(child, &raw, 0, &used), child);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    const long script_kib = static_cast<long>(script.size() / 1024);
    EXPECT_LT(used.ru_maxrss, 64 * 1024 + 2 * script_kib) << "KiB at the peak, for a script of " << script_kib << " KiB";
  }
}

// A file that is no script, or never ends, is refused once it passes a
// line's or a script's limit, read as it comes and never held whole.
TEST(HeadlessCli, AScriptWithoutEndIsRefusedAtItsLimit) {
  struct Case { const char* command; std::string message; };
  // Must be the same text that yes repeats in the second case, since its length is used to work
  // out the expected line number.
  const std::string comment = "# a comment, for ever";
  const Case cases[] = {
      {"'" BOBBLEKIN_BINARY "' --headless --script /dev/zero",
       "bobblekin: /dev/zero, line 1: the line is longer than 64 KiB"},
      {"yes '# a comment, for ever' | '" BOBBLEKIN_BINARY "' --headless --script /dev/stdin",
       "bobblekin: /dev/stdin, line " + std::to_string(host::LARGEST_SCRIPT / (comment.size() + 1) + 1) +
           ": the script is larger than 256 MiB"},
  };
  for (const Case& c : cases) {
    Folder folder("endless");
    // Keeps a runner that never stops reading from hanging the tests. In the first case the limit
    // ends the runner itself, with a status other than 2. In the pipe it ends yes, which closes
    // the runner's input; the status seen is still the runner's, as the last command of the pipe.
    const Result r = test::run_in(folder, std::string("timeout 120 ") + c.command);
    EXPECT_EQ(r.status, 2) << c.command << "\n" << r.err.substr(0, 300);
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err.substr(0, 300);
  }
}

// In each case one output is good and the other is not, in both orders. The good one must not be
// created either, so all outputs have to be checked before one is opened.
TEST(HeadlessCli, OutputFileThatCannotBeWrittenIsRefusedBeforeTheRun) {
  struct Case { const char* arguments; const char* option; const char* fix; };
  const Case cases[] = {
      {"--wav nofolder/out.wav --trace out.trace", "--wav", "the folder nofolder does not exist; create it first"},
      {"--trace nofolder/out.trace --wav out.wav", "--trace", "the folder nofolder does not exist; create it first"},
      {"--wav . --trace out.trace", "--wav", "is a folder; name a file to write"},
  };
  for (const Case& c : cases) {
    Folder folder("output");
    write_file(folder.work() / "script.txt", GOOD_SCRIPT);
    const Result r = run(folder, std::string("--headless --script script.txt ") + c.arguments);
    EXPECT_EQ(r.status, 2) << c.arguments;
    const auto lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_EQ(lines[0].rfind(std::string("bobblekin: ") + c.option + " ", 0), 0u) << r.err;
    EXPECT_NE(lines[0].find(c.fix), std::string::npos) << r.err;
    EXPECT_EQ(folder.files(), std::set<std::string>{"script.txt"}) << c.arguments;
  }
}

// Where outputs go: a link to its target, a device or a FIFO in place; a
// write that fails ends the run with status 1 naming what failed, and two
// outputs in one file, or one over the script, are refused before the run.
TEST(HeadlessCli, OutputPathsGoWhereTheyNameOrAreRefused) {
  struct Case {
    const char* arguments;
    std::string script;
    int status;
    const char* message;                // the start of the one line on stderr, empty for none
    std::set<std::string> files;        // what the folder holds after
  };
  const std::set<std::string> made = {"script.txt", "real.wav", "link.wav", "dangling.trace", "fifo"};
  auto with = [&](std::initializer_list<const char*> more) {
    std::set<std::string> f = made;
    f.insert(more.begin(), more.end());
    return f;
  };
  const Case cases[] = {
      {"--wav link.wav --trace dangling.trace", GOOD_SCRIPT, 0, "", with({"shot.png", "screen.bin", "elsewhere.trace"})},
      {"--wav /dev/null --trace /dev/null", "wait 1s\nscreenshot /dev/null\ndump-video /dev/null\n", 0, "", made},
      {"--wav /dev/full", GOOD_SCRIPT, 1, "bobblekin: --wav: cannot write /dev/full: No space left on device",
       with({"shot.png", "screen.bin"})},
      // The trace fails at its first lines: the run stops there, before the pictures.
      {"--trace /dev/full", GOOD_SCRIPT, 1, "bobblekin: --trace: cannot write /dev/full: No space left on device", made},
      {"--wav out.wav", "wait 1s\nscreenshot shot.png\ndump-video /dev/full\nwait 1s\n", 1,
       "bobblekin: script.txt, line 3: cannot write /dev/full: No space left on device", with({"shot.png"})},
      {"--wav out --trace out", GOOD_SCRIPT, 2, "bobblekin: --trace out: out is also written by --wav out", made},
      {"--wav real.wav --trace link.wav", GOOD_SCRIPT, 2, "bobblekin: --trace link.wav: link.wav is also written by --wav", made},
      {"--wav out.wav", "wait 1s\nscreenshot out.wav\n", 2, "bobblekin: script.txt, line 2: out.wav is also written by --wav", made},
      {"--trace script.txt", GOOD_SCRIPT, 2, "bobblekin: --trace script.txt: script.txt is the script itself", made},
      {"", "wait 1s\ndump-video ./script.txt\n", 2, "bobblekin: script.txt, line 2: ./script.txt is the script itself", made},
      // Not pictures either: the later would replace the earlier.
      {"", "wait 1s\nscreenshot a.bin\ndump-video a.bin\n", 2,
       "bobblekin: script.txt, line 3: a.bin is also written by script.txt, line 2", made},
  };
  for (const Case& c : cases) {
    Folder folder("paths");
    write_file(folder.work() / "script.txt", c.script);
    write_file(folder.work() / "real.wav", "old");
    fs::create_symlink("real.wav", folder.work() / "link.wav");
    fs::create_symlink("elsewhere.trace", folder.work() / "dangling.trace");
    ASSERT_EQ(::mkfifo((folder.work() / "fifo").c_str(), 0600), 0);
    const Result r = run(folder, std::string("--headless --script script.txt ") + c.arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.err;
    if (*c.message) {
      const auto lines = lines_of(r.err);
      ASSERT_EQ(lines.size(), 1u) << r.err;
      EXPECT_EQ(lines[0].rfind(c.message, 0), 0u) << r.err;
    } else {
      EXPECT_EQ(r.err, "") << c.arguments;
    }
    EXPECT_EQ(folder.files(), c.files) << c.arguments << "\n" << r.err;
    EXPECT_TRUE(fs::is_symlink(folder.work() / "link.wav")) << c.arguments;
    if (c.status == 0 && std::string(c.arguments).find("link.wav") != std::string::npos) {
      EXPECT_EQ(read_file(folder.work() / "real.wav").substr(0, 4), "RIFF") << "the link's target is written";
      EXPECT_NE(read_file(folder.work() / "elsewhere.trace").find("0 out 3d8 2a\n"), std::string::npos);
    }
  }

  // A FIFO is written in place, to whoever reads it.
  Folder folder("fifo");
  write_file(folder.work() / "script.txt", "wait 1s\n");
  ASSERT_EQ(::mkfifo((folder.work() / "sound").c_str(), 0600), 0);
  const std::string fifo = (folder.work() / "sound").string(), heard_path = (folder.root() / "heard").string();
  const Result r = run(folder, "--headless --script script.txt --wav sound & cat '" + fifo + "' > '" + heard_path + "'; wait $! #");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string heard = read_file(folder.root() / "heard");
  EXPECT_EQ(heard.size(), 44u + 2 * 48000) << "one second of sound and its header";
  EXPECT_EQ(heard.substr(0, 4), "RIFF");
  EXPECT_EQ(folder.files(), (std::set<std::string>{"script.txt", "sound"}));
}

struct stat stat_of(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}

// An output file is treated as the shell's > treats it, but written whole: a
// file the user may not write is refused before the run and left as it was;
// a file replaced keeps its mode, owner and group; a file with other hard
// links is refused, rather than part it from them. The refusals are tested
// as an ordinary user, for root may write anything.
TEST(HeadlessCli, AnOutputFileIsTreatedAsTheShellWouldTreatIt) {
  const bool root = ::geteuid() == 0;
  const std::string as_user = root ? "setpriv --reuid 65534 --regid 65534 --clear-groups " : "";
  if (root && std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "setpriv is needed to run as a user";
  struct Case {
    const char* file;
    mode_t mode;
    const char* arguments;
    int status;
    const char* message;  // the start of stderr's one line, empty for none
  };
  const Case cases[] = {
      {"prot.wav", 0444, "--wav prot.wav", 2,
       "bobblekin: --wav prot.wav: prot.wav may not be written (Permission denied); change its permissions"},
      {"private.trace", 0600, "--trace private.trace", 0, ""},
      {"shared.wav", 0664, "--wav shared.wav", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Folder folder("shell");
    write_file(folder.work() / "script.txt", "wait 200ms\n");
    write_file(folder.work() / c.file, "old");
    ASSERT_EQ(::chmod((folder.work() / c.file).c_str(), c.mode), 0);
    if (root) {
      ASSERT_EQ(::chown(folder.work().c_str(), 65534, 65534), 0);
      ASSERT_EQ(::chown((folder.work() / c.file).c_str(), 65534, 65534), 0);
    }
    const Result r = run(folder, "--headless --script script.txt " + std::string(c.arguments), as_user);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (*c.message) EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    else EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(folder.work() / c.file) == "old", c.status != 0);
    EXPECT_EQ(stat_of(folder.work() / c.file).st_mode & 07777, c.mode);
    EXPECT_EQ(folder.files(), (std::set<std::string>{"script.txt", c.file}));
  }

  // Another user's file that root replaces stays that user's.
  if (root) {
    Folder folder("owner");
    write_file(folder.work() / "script.txt", "wait 200ms\n");
    write_file(folder.work() / "theirs.trace", "old");
    ASSERT_EQ(::chown((folder.work() / "theirs.trace").c_str(), 65534, 65534), 0);
    ASSERT_EQ(run(folder, "--headless --script script.txt --trace theirs.trace").status, 0);
    const struct stat st = stat_of(folder.work() / "theirs.trace");
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }

  // A file with a second hard link: refused, both names left as they were.
  Folder folder("hard-link");
  write_file(folder.work() / "script.txt", "wait 200ms\n");
  write_file(folder.work() / "a.wav", "old");
  ASSERT_EQ(::link((folder.work() / "a.wav").c_str(), (folder.work() / "b.wav").c_str()), 0);
  const Result r = run(folder, "--headless --script script.txt --wav a.wav");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("bobblekin: --wav a.wav: a.wav has other hard links, which would keep the old content; "
                        "remove it first or name another file", 0), 0u) << r.err;
  EXPECT_EQ(read_file(folder.work() / "a.wav"), "old");
  EXPECT_EQ(stat_of(folder.work() / "b.wav").st_nlink, 2u);
}

// A descriptor the caller hands over is written through, where the caller
// has it: after what is already in the file, appending when it was opened
// to append, and what the caller writes after the run follows. Never is a
// new file put in place of the one behind it.
TEST(HeadlessCli, ADescriptorIsWrittenWhereTheCallerHasIt) {
  Folder reference("descriptor-reference");
  write_file(reference.work() / "script.txt", "wait 200ms\n");
  ASSERT_EQ(run(reference, "--headless --script script.txt --trace t").status, 0);
  const std::string trace = read_file(reference.work() / "t");
  ASSERT_FALSE(trace.empty());

  const std::string bin = "'" BOBBLEKIN_BINARY "' --headless --script script.txt";
  struct Case { std::string command; std::string expected; };
  const Case cases[] = {
      {"echo kept > k; " + bin + " --trace /dev/stdout >> k; echo after >> k", "kept\n" + trace + "after\n"},
      {"{ echo before; " + bin + " --trace /dev/stdout; echo after; } > k", "before\n" + trace + "after\n"},
      {"echo kept > k; " + bin + " --trace /dev/fd/3 3>> k", "kept\n" + trace},
      {"echo kept > k; " + bin + " --trace /proc/self/fd/2 2>> k", "kept\n" + trace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Folder folder("descriptor");
    write_file(folder.work() / "script.txt", "wait 200ms\n");
    const ino_t before = [&] {
      write_file(folder.work() / "k", "");
      struct stat st {};
      ::stat((folder.work() / "k").c_str(), &st);
      return st.st_ino;
    }();
    write_file(folder.root() / "case.sh", c.command + "\n");
    const Result r = test::run_in(folder, "sh ../case.sh");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_file(folder.work() / "k") == c.expected) << read_file(folder.work() / "k").substr(0, 200);
    struct stat st {};
    ASSERT_EQ(::stat((folder.work() / "k").c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, before) << "the file behind the descriptor was replaced";
    EXPECT_EQ(folder.files(), (std::set<std::string>{"script.txt", "k"}));
  }

  // A descriptor that cannot take the output is refused before the run.
  struct Refused { const char* arguments; const char* message; };
  const Refused refused[] = {
      {"--trace /dev/fd/7", "bobblekin: --trace /dev/fd/7: /dev/fd/7 is a descriptor that is not open"},
      {"--wav /dev/fd/3 3</dev/null", "bobblekin: --wav /dev/fd/3: /dev/fd/3 is a descriptor open for reading only"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.arguments);
    Folder folder("descriptor-refused");
    write_file(folder.work() / "script.txt", "wait 200ms\nscreenshot shot.png\n");
    const Result r = run(folder, std::string("--headless --script script.txt ") + c.arguments);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(folder.files(), (std::set<std::string>{"script.txt"}));
  }
}

// A run whose script fixes a WAV too large for the disk is refused before
// it starts; one whose output fails to write stops at the failure, keeping
// nothing; an MP4, which must go back to its start, is refused where it
// cannot. (The file size limit keeps a run that would fill the disk small.)
TEST(HeadlessCli, OutputsThatCannotFitOrGoBackAreRefusedAndAFailedWriteStopsTheRun) {
  struct Case {
    const char* script;
    const char* arguments;
    int status;
    const char* message;  // the start of stderr's one line
  };
  const Case cases[] = {
      {"wait 10000000s\n", "--wav x.wav", 1, "bobblekin: --wav x.wav: this script's sound takes 894.1 GiB, and only "},
      {"wait 3000s\n", "--wav /dev/full --trace trace.txt", 1,
       "bobblekin: --wav: cannot write /dev/full: No space left on device"},
      {"wait 1s\n", "--video fifo.mp4", 2,
       "bobblekin: --video fifo.mp4: an MP4 must go back to its start once it ends, which a pipe, a FIFO or a device "
       "cannot; write a WebM (a name ending .webm) there, or name a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Folder folder("cannot-fit");
    write_file(folder.work() / "script.txt", c.script);
    ASSERT_EQ(::mkfifo((folder.work() / "fifo.mp4").c_str(), 0600), 0);
    const Result r = run(folder, "--headless --script script.txt " + std::string(c.arguments), "ulimit -f 4096; ");
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(folder.files(), (std::set<std::string>{"script.txt", "fifo.mp4"}));
  }

  // The failed write stops the run there: its trace, through a descriptor,
  // goes no further than some seconds into the script's 3,000.
  Folder folder("stops");
  write_file(folder.work() / "script.txt", "wait 3000s\n");
  const Result r = run(folder, "--headless --script script.txt --wav /dev/full --trace /dev/stdout");
  EXPECT_EQ(r.status, 1) << r.err;
  const auto lines = lines_of(r.out);
  ASSERT_FALSE(lines.empty());
  const std::uint64_t last_cycle = std::stoull(lines.back());
  EXPECT_LT(last_cycle, 60 * platform::TIMER_HZ) << "the run went on past its failed write";
}

// A WAV through a descriptor on a file gets its real sizes, written where
// the caller's file stood; through a pipe, the sizes say "to the end".
TEST(HeadlessCli, AWavThroughADescriptorOnAFileGetsItsRealSizes) {
  const std::string bin = "'" BOBBLEKIN_BINARY "' --headless --script script.txt --wav /dev/stdout";
  const auto u32 = [](const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
  };
  struct Case { std::string command; bool sized; };
  const Case cases[] = {
      {"{ printf before; " + bin + "; printf after; } > k", true},
      {bin + " | cat > k; printf after >> k; sed -i '1s/^/before/' k", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Folder folder("wav-descriptor");
    write_file(folder.work() / "script.txt", "wait 1s\n");
    write_file(folder.root() / "case.sh", c.command + "\n");
    const Result r = test::run_in(folder, "sh ../case.sh");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string k = read_file(folder.work() / "k");
    ASSERT_EQ(k.size(), 6 + 44 + 2 * 48000 + 5);
    EXPECT_EQ(k.substr(0, 10), "beforeRIFF");
    EXPECT_EQ(k.substr(k.size() - 5), "after");
    const std::string wav = k.substr(6, k.size() - 11);
    EXPECT_EQ(u32(wav, 4), c.sized ? 36u + 2 * 48000 : 0xFFFFFFFFu);
    EXPECT_EQ(u32(wav, 40), c.sized ? 2u * 48000 : 0xFFFFFFFFu);
  }
}

// Each fault named by its own cause, in the program's words.
TEST(HeadlessCli, MessagesNameTheRealCause) {
  const bool root = ::geteuid() == 0;
  const std::string as_user = root ? "setpriv --reuid 65534 --regid 65534 --clear-groups " : "";
  const std::string deep = std::string(200, 'd') + "/" + std::string(4000, 'e') + ".txt";
  struct Case {
    std::string arguments;
    std::string shell;    // before the binary
    std::string after;    // after its arguments
    int status;
    std::string message;  // the start of stderr
  };
  const Case cases[] = {
      {"--headless --script script.txt --trace /dev/stdout", "(exec >&-; ", ")", 2,
       "bobblekin: --trace /dev/stdout: /dev/stdout is a descriptor that is not open"},
      {"--headless --script script.txt --trace " + deep, "", "", 2, "bobblekin: --trace "},
      {"--headless --script loop", "", "", 2, "bobblekin: --script: cannot read loop: Too many levels of symbolic links"},
      {"--headless --script private.txt", as_user, "", 2,
       "bobblekin: cannot read the script private.txt: Permission denied"},
      {"--version", "(", " > /dev/full)", 1, "bobblekin: cannot write to standard output: No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments + c.after);
    Folder folder("causes");
    write_file(folder.work() / "script.txt", "wait 100ms\n");
    write_file(folder.work() / "private.txt", "wait 100ms\n");
    ASSERT_EQ(::chmod((folder.work() / "private.txt").c_str(), 0600), 0);
    fs::create_symlink("loop", folder.work() / "loop");
    const Result r = test::run_in(folder, c.shell + "'" BOBBLEKIN_BINARY "' " + c.arguments + c.after);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    if (c.arguments.find(deep) != std::string::npos) {
      EXPECT_NE(r.err.find("is longer than the 4096 bytes a path may be; shorten it"), std::string::npos) << r.err;
    }
  }

  // `-` is standard output, as /dev/stdout is.
  Folder folder("dash");
  write_file(folder.work() / "script.txt", "wait 1s\n");
  const Result r = run(folder, "--headless --script script.txt --wav -");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 4), "RIFF");
  EXPECT_EQ(folder.files(), std::set<std::string>{"script.txt"});
}

// A picture's name in double quotes is what is between them, blanks and #
// included; a quote left open, or more after it, is refused.
TEST(HeadlessCli, APicturesNameMayBeQuoted) {
  Folder folder("quoted");
  write_file(folder.work() / "script.txt",
             "wait 1s\nscreenshot \"d.png\"\nscreenshot \"my #1 .png\"  # a comment\ndump-video plain \"q\".bin\n");
  const Result r = run(folder, "--headless --script script.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(folder.files(), (std::set<std::string>{"script.txt", "d.png", "my #1 .png", "plain \"q\".bin"}));
  struct Case { const char* line; const char* message; };
  const Case cases[] = {
      {"screenshot \"d.png\n", "line 2: the name's closing \" is missing"},
      {"screenshot \"d.png\" e.png\n", "line 2: only a comment may follow the name in quotes"},
      {"screenshot \"\"\n", "line 2: 'screenshot' needs the file to write"},
  };
  for (const Case& c : cases) {
    write_file(folder.work() / "bad.txt", std::string("wait 1s\n") + c.line);
    const Result bad = run(folder, "--headless --script bad.txt");
    EXPECT_EQ(bad.status, 2) << c.line;
    EXPECT_NE(bad.err.find(c.message), std::string::npos) << bad.err;
  }
}

// Any name the file system takes can be written, however little room it
// leaves a temporary name beside it; a longer one is refused before the run.
TEST(HeadlessCli, TheLongestNameCanBeWrittenAndALongerOneIsRefusedFirst) {
  Folder folder("long-name");
  // 251 letters and ".png" make 255 bytes, the longest name the folder takes. The picture is tried
  // as well as the trace, since both are written as files with names of their own.
  write_file(folder.work() / "script.txt", "wait 200ms\nscreenshot " + std::string(251, 's') + ".png\n");
  const std::string longest = std::string(251, 't') + ".txt";
  Result r = run(folder, "--headless --script script.txt --trace " + longest);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(folder.files(), (std::set<std::string>{"script.txt", longest, std::string(251, 's') + ".png"}));
  EXPECT_FALSE(read_file(folder.work() / longest).empty());

  // One letter more, 256 bytes in all.
  const std::string longer = std::string(252, 'u') + ".txt";
  r = run(folder, "--headless --script script.txt --trace " + longer);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("is longer than the 255 bytes its folder takes; shorten it"), std::string::npos) << r.err;
}

// A run ended by a signal leaves no temporary file behind, nor a half-written
// output; where the file system has unnamed files, not even SIGKILL does.
// Where it has none (BOBBLEKIN_NO_UNNAMED_FILES makes it so for the run), the
// named temporary beside the output is removed as the signal comes.
TEST(HeadlessCli, ARunEndedByASignalLeavesNoFile) {
  Folder probe("probe");
  const int unnamed = ::open(probe.work().c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (unnamed >= 0) ::close(unnamed);
  for (const bool named_temporary : {unnamed < 0, true}) {
    for (const int signal_number :
         {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGKILL}) {
      if (signal_number == SIGKILL && named_temporary) continue;
      SCOPED_TRACE(std::string(named_temporary ? "a named temporary" : "an unnamed file") + ", signal " +
                   std::to_string(signal_number));
      Folder folder("signal");
      write_file(folder.work() / "script.txt", "wait 2s\nscreenshot shot.png\n");
      if (named_temporary) ::setenv("BOBBLEKIN_NO_UNNAMED_FILES", "1", 1);
      const pid_t child = test::start_held_run(folder, "--wav", "out.wav");
      ::unsetenv("BOBBLEKIN_NO_UNNAMED_FILES");
      ASSERT_GE(child, 0);
      const bool holding = test::holds_a_file(child, folder);
      EXPECT_TRUE(holding) << "the run never opened its WAV";
      const std::set<std::string> held = folder.files();
      EXPECT_EQ(held.size(), named_temporary ? 3u : 2u) << "the temporary is named only where it must be";
      ::kill(child, signal_number);
      int raw = 0;
      ASSERT_EQ(::waitpid(child, &raw, 0), child);
      EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == signal_number);
      EXPECT_EQ(folder.files(), (std::set<std::string>{"script.txt", "held"}));
    }
  }
}

// A headless run loads only the libraries it uses: FFmpeg's (many, and slow
// to load) with the video module when it writes a video, else none of them,
// and never SDL. Seen in the run's own memory map while it is held.
TEST(HeadlessCli, OnlyARunThatWritesAVideoLoadsFfmpegAndNoneLoadsSdl) {
  struct Case { const char* option; const char* output; bool video; };
  for (const Case& c : {Case{"--wav", "out.wav", false}, Case{"--video", "out.gif", true}}) {
    SCOPED_TRACE(c.option);
    Folder folder("loaded");
    write_file(folder.work() / "script.txt", "wait 1s\n");
    const pid_t child = test::start_held_run(folder, c.option, c.output);
    ASSERT_GE(child, 0);
    const bool holding = test::holds_a_file(child, folder);
    // Read before the kill, because the map goes away with the process.
    const std::string maps = read_file("/proc/" + std::to_string(child) + "/maps");
    ::kill(child, SIGTERM);
    int raw = 0;
    ASSERT_EQ(::waitpid(child, &raw, 0), child);
    // Checked only after the child has been collected, so a failure here leaves no held process
    // running.
    ASSERT_TRUE(holding) << "the run never opened its output";
    // Guards the checks that follow: an empty map would hold no SDL and no FFmpeg either, and the
    // WAV case would pass without having looked at anything. The C library is there in a run that
    // was really read.
    ASSERT_NE(maps.find("libc.so"), std::string::npos) << "no memory map was read:\n" << maps;
    EXPECT_EQ(maps.find("libSDL"), std::string::npos) << maps;
    // The answer must match in both directions: each of the six is there for the video and absent
    // for the WAV. The slash before each name ties the match to the start of a file name.
    for (const char* library : {"/bobblekin-video.so", "/libavcodec.so", "/libavformat.so", "/libavutil.so",
                                "/libswscale.so", "/libswresample.so"})
      EXPECT_EQ(maps.find(library) != std::string::npos, c.video) << library;
  }
}

// A WAV past 4 GiB is RF64, its sizes in 64 bits; under that, a plain WAV.
TEST(HeadlessCli, SoundPastFourGibibytesIsWrittenAsRf64) {
  struct Case { std::uint64_t expected_samples; bool rf64; };
  // At 2 bytes a sample, 2,000,000,000 samples are 4.0 billion bytes, below the 4,294,967,296 of 4
  // GiB; 2,200,000,000 are 4.4 billion and go past it.
  const Case cases[] = {{48000, false}, {2'000'000'000, false}, {2'200'000'000, true}, {30'000'000'000, true}};
  for (const Case& c : cases) {
    Folder folder("rf64");
    const fs::path path = folder.work() / "out.wav";
    // The format follows from the expected length given here, before there is any sound. That lets
    // the test reach the large format without writing gigabytes.
    host::WavFile wav(path.string(), 48000, c.expected_samples);
    std::string error;
    ASSERT_TRUE(wav.open(error)) << error;
    // Just 1,000 samples, 2,000 bytes, whatever length was announced. The sizes checked below must
    // therefore come from what was written and not from the announcement.
    wav.append(std::vector<std::int16_t>(1000, 7));
    ASSERT_TRUE(wav.finish(error)) << error;
    EXPECT_EQ(wav.rf64(), c.rf64) << c.expected_samples;
    const std::string w = read_file(path);
    // Puts a little-endian number together from its highest byte down. The cast keeps a byte of
    // 0x80 or more from being widened as a negative char.
    auto u32 = [&](std::size_t at) {
      std::uint32_t v = 0;
      for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(w[at + static_cast<std::size_t>(i)]);
      return v;
    };
    // The low half comes first in the file.
    auto u64 = [&](std::size_t at) { return static_cast<std::uint64_t>(u32(at + 4)) << 32 | u32(at); };
    if (!c.rf64) {
      EXPECT_EQ(w.substr(0, 4), "RIFF");
      EXPECT_EQ(w.size(), 44u + 2000u);
      continue;
    }
    // The 44 bytes of a plain header and 36 more for the ds64 chunk, which has an 8-byte head and
    // 28 bytes of content.
    ASSERT_EQ(w.size(), 80u + 2000u) << c.expected_samples;
    EXPECT_EQ(w.substr(0, 4), "RF64");
    // All ones in a 32-bit size field says that the real size is in the ds64 chunk. The data
    // chunk's size at 76 does the same.
    EXPECT_EQ(u32(4), 0xFFFFFFFFu);
    EXPECT_EQ(w.substr(8, 8), "WAVEds64");
    EXPECT_EQ(u32(16), 28u);
    // 2,080 bytes in the file less the first 8, so 2,072. After it come the bytes of sound and
    // then the number of samples.
    EXPECT_EQ(u64(20), w.size() - 8);
    EXPECT_EQ(u64(28), 2000u);
    EXPECT_EQ(u64(36), 1000u);
    EXPECT_EQ(u32(44), 0u);
    EXPECT_EQ(w.substr(48, 4), "fmt ");
    EXPECT_EQ(u32(52), 16u);
    // Two 16-bit fields read as one number, the first in the low half. The check at 68 is built in
    // the same way.
    EXPECT_EQ(u32(56), 1u | 1u << 16) << "PCM, mono";
    EXPECT_EQ(u32(60), 48000u);
    EXPECT_EQ(u32(64), 96000u);
    EXPECT_EQ(u32(68), 2u | 16u << 16) << "2 bytes a sample frame, 16 bits a sample";
    EXPECT_EQ(w.substr(72, 4), "data");
    EXPECT_EQ(u32(76), 0xFFFFFFFFu);
    // The low byte of the first sample, which shows that the sound starts directly after the
    // header.
    EXPECT_EQ(w[80], 7);
  }
}

// Builds a face, answers the choices, lets the face wink and cry with sound,
// and plays one turn of the game, taking pictures along the way.
const std::string FULL_SCRIPT =
    "wait 1500ms\nkey space\nwait 200ms\nkey y\nwait 50ms\nkey n\nwait 100ms\n"
    "key enter\nwait 50ms\nkey space\nwait 50ms\nkey enter\nwait 50ms\n"
    "key enter\nwait 50ms\nkey enter\nwait 50ms\nkey esc\nwait 50ms\n"
    "screenshot build.png\n"
    "key 2\nwait 100ms\nkey w\nwait 300ms\nscreenshot wink.png\ndump-video wink.bin\nwait 1s\n"
    "key c\nwait 3s\n"
    "key 3\nwait 100ms\nkey enter\nwait 3s\nscreenshot game.png\ndump-video game.bin\n";

// The five files FULL_SCRIPT names, with the sound and the trace from the command line. The list
// has to change along with the script, because the folder is compared with it exactly.
const char* const OUTPUTS[] = {"build.png", "wink.png", "wink.bin", "game.png", "game.bin", "out.wav", "out.trace"};

// Runs the default machine and then a PCjr with a timer phase of its own, each twice and in
// separate folders, so nothing left by the first run can help or disturb the second.
TEST(HeadlessCli, SameScriptTwiceWritesTheSameBytes) {
  for (const char* machine : {"", "--machine pcjr --timer-phase 4321"}) {
    Folder first("first"), second("second");
    for (const Folder* f : {&first, &second}) {
      write_file(f->work() / "script.txt", FULL_SCRIPT);
      const Result r = run(*f, std::string("--headless --script script.txt --wav out.wav --trace out.trace ") + machine);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
    }
    for (const char* name : OUTPUTS) {
      const std::string a = read_file(first.work() / name), b = read_file(second.work() / name);
      // Two empty files would be equal too, so each one must hold something first.
      EXPECT_FALSE(a.empty()) << name;
      EXPECT_TRUE(a == b) << name << " differs between two runs " << machine;
    }
    // Nothing else is left behind, no temporary file among them.
    std::set<std::string> expected(std::begin(OUTPUTS), std::end(OUTPUTS));
    expected.insert("script.txt");
    EXPECT_EQ(first.files(), expected);
  }
}

// The machine is over 1 MiB: a run, through every screen, still fits a
// 512 KiB stack.
TEST(HeadlessCli, AWholeRunFitsASmallStack) {
  for (const char* machine : {"", " --machine pcjr"}) {
    Folder folder("stack");
    write_file(folder.work() / "script.txt", FULL_SCRIPT);
    // The limit is set in the shell and passed on to the binary it starts. The unit is KiB, so a
    // machine placed on the stack would overrun it.
    const Result r = run(folder, std::string("--headless --script script.txt --wav out.wav") + machine, "ulimit -s 512 && ");
    EXPECT_EQ(r.status, 0) << machine << r.err;
    EXPECT_EQ(r.err, "") << machine;
    for (const char* name : {"build.png", "wink.png", "game.png", "out.wav"})
      EXPECT_TRUE(fs::exists(folder.work() / name)) << name << machine;
  }
}

// Capitals are refused, and so is a 0x prefix, because x is not in the set. An empty field is
// refused as well.
bool is_hex(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789abcdef") == std::string::npos; }

// Runs the script twice, once through the binary and once inside the test process, and holds each
// file against what the second run collected in memory.
TEST(HeadlessCli, FilesHoldWhatTheMachineDid) {
  Folder folder("files");
  write_file(folder.work() / "script.txt", FULL_SCRIPT);
  const Result r = run(folder, "--headless --script script.txt --wav out.wav --trace out.trace");
  ASSERT_EQ(r.status, 0) << r.err;
  // The configuration is the default one, as on the command line above, and sound is switched on;
  // otherwise s.audio would stay empty.
  const test::Session s = test::run_session(FULL_SCRIPT, {}, true);

  // The trace: "<cycle> out <port> <value>" in lower-case hex without a
  // prefix, and "<cycle> irq 0", one line for each event, in time order.
  const auto lines = lines_of(read_file(folder.work() / "out.trace"));
  // Equal counts are needed before the loop may use one index for both lists.
  ASSERT_EQ(lines.size(), s.trace.size());
  std::uint64_t last = 0;
  std::size_t irqs = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    // Fields that a line lacks stay empty, and extra catches a fifth one. An interrupt line fills
    // only three and is compared whole below.
    std::string cycle, kind, a, b, extra;
    in >> cycle >> kind >> a >> b >> extra;
    // Digits are checked first because stoull throws on text and would also take a leading sign.
    ASSERT_FALSE(cycle.empty() || cycle.find_first_not_of("0123456789") != std::string::npos) << lines[i];
    const std::uint64_t at = std::stoull(cycle);
    // Equal times are allowed, since several events can fall on one cycle.
    EXPECT_GE(at, last) << lines[i];
    last = at;
    EXPECT_EQ(at, s.trace[i].cycle) << lines[i];
    if (s.trace[i].irq) {
      EXPECT_EQ(lines[i], cycle + " irq 0");
      ++irqs;
    } else {
      ASSERT_EQ(kind, "out") << lines[i];
      ASSERT_TRUE(is_hex(a) && is_hex(b) && extra.empty()) << lines[i];
      EXPECT_EQ(std::stoul(a, nullptr, 16), s.trace[i].port) << lines[i];
      EXPECT_EQ(std::stoul(b, nullptr, 16), s.trace[i].value) << lines[i];
    }
  }
  // Without a count, a trace that had lost its interrupts in both runs would still pass the loop.
  EXPECT_GT(irqs, 100u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "0 out 3d8 2a"), lines.end()) << "mode 4 set at power-on time";

  // The WAV: 16-bit mono PCM at 48 kHz holding the run's sound.
  const std::string wav = read_file(folder.work() / "out.wav");
  ASSERT_GE(wav.size(), 44u);
  // Low byte first, each widened without a sign. The shift binds tighter than the |, so only the
  // second byte is moved up.
  auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(wav[at]) | static_cast<std::uint8_t>(wav[at + 1]) << 8); };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(u32(4), wav.size() - 8);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(16), 16u);     // the format chunk's size
  EXPECT_EQ(u16(20), 1u);      // PCM
  EXPECT_EQ(u16(22), 1u);      // mono
  EXPECT_EQ(u32(24), 48000u);
  EXPECT_EQ(u32(28), 96000u);  // bytes a second
  EXPECT_EQ(u16(32), 2u);      // bytes a sample frame
  EXPECT_EQ(u16(34), 16u);
  EXPECT_EQ(wav.substr(36, 4), "data");
  ASSERT_EQ(u32(40), wav.size() - 44);
  // Keeps the loop below within both buffers. The script's waits add up to 9.65 seconds, which is
  // about 463,200 samples.
  ASSERT_EQ((wav.size() - 44) / 2, s.audio.size());
  std::size_t loud = 0;
  for (std::size_t i = 0; i < s.audio.size(); ++i) {
    // Narrowing to 16 bits brings the sign back: 0xFFFF is read as -1.
    const auto sample = static_cast<std::int16_t>(u16(44 + 2 * i));
    ASSERT_EQ(sample, s.audio[i]) << "sample " << i;
    loud += sample != 0;
  }
  // Comparing the two runs would not notice if both were silent, so at least half a second of
  // samples other than zero is asked for.
  EXPECT_GT(loud, 48000u / 2) << "the wink and the cry sound for seconds";
  // As long as the script: 9.65 seconds.
  EXPECT_NEAR(static_cast<double>(s.audio.size()) / 48000.0, 9.65, 0.01);

  // The dumps and the pictures.
  for (const char* name : {"wink", "game"}) {
    const std::string dump = read_file(folder.work() / (std::string(name) + ".bin"));
    // The comparison below takes its length from this dump alone, so a longer one would read past
    // the end of the session's copy.
    ASSERT_EQ(dump.size(), 16384u) << name;
    EXPECT_TRUE(std::equal(dump.begin(), dump.end(), s.dump(std::string(name) + ".bin").begin(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
        << name;
  }
  for (const char* name : {"build.png", "wink.png", "game.png"}) {
    int width = 0, height = 0;
    const auto pixels = test::read_png(folder.work() / name, width, height);
    EXPECT_EQ(width, 320) << name;
    EXPECT_EQ(height, 200) << name;
    // The session keeps its frames under the file names used in the script, and at() throws if one
    // was never taken.
    EXPECT_TRUE(pixels == s.shots.at(name).pixels) << name;
  }
}

// Above 7 kHz, a square wave's upper harmonics; a share of the sound's energy in dB.
double share_above_7khz_db(const std::vector<std::int16_t>& x) {
  double above = 0, total = 0;
  // Sums the squared amplitudes at 100 Hz steps from 100 to 19,900 Hz, and those from 7,100 Hz up
  // once more. This is a sample of the spectrum, good for comparing two sounds and not an exact
  // energy.
  for (double hz = 100; hz < 20000; hz += 100) {
    const double a = test::amplitude_at(x, 0, x.size(), hz);
    total += a * a;
    if (hz > 7000) above += a * a;
  }
  // A hundredth of the energy gives -20 dB, a half about -3 dB. The sound must not be silent, or
  // this divides zero by zero.
  return 10 * std::log10(above / total);
}

// The wink's G#7, C7 and the cry, on both machines: the default WAV has the
// small speakers' sound, --raw-sound the lines' own, and each is exactly what
// a run of the same script makes.
TEST(HeadlessCli, RawSoundWritesTheUnfilteredLines) {
  const std::string script = "wait 1500ms\nkey space\nwait 200ms\nkey y\nwait 50ms\nkey n\nwait 100ms\n"
                             "key 2\nwait 100ms\nkey w\nwait 1s\n";
  for (const char* machine : {"", " --machine pcjr"}) {
    platform::MachineConfig config;
    // An empty name means the default machine. The session in this process must get the same
    // machine as the command line, or the samples could not agree.
    if (*machine) config.machine_id = platform::PCJR_MACHINE_ID;
    // Indexed by the raw flag: 0 holds the filtered sound and 1 the raw sound.
    std::vector<std::int16_t> samples[2];
    for (const bool raw : {false, true}) {
      Folder folder(raw ? "raw" : "filtered");
      write_file(folder.work() / "script.txt", script);
      const Result r = run(folder, std::string("--headless --script script.txt --wav out.wav") + machine + (raw ? " --raw-sound" : ""));
      ASSERT_EQ(r.status, 0) << r.err;
      samples[raw] = test::wav_samples_of(read_file(folder.work() / "out.wav"));
      // Exact equality, so the runner and the session must apply the same filter, or none, to the
      // same lines.
      EXPECT_EQ(samples[raw], test::run_session(script, config, true, raw).audio) << machine << (raw ? " raw" : "");
    }
    // The wink: its last second.
    auto wink = [](const std::vector<std::int16_t>& x) { return std::vector<std::int16_t>(x.end() - 48000, x.end()); };
    // The script waits one second after the wink's key and then ends, so the last 48,000 samples
    // hold the wink. Earlier parts would blur the comparison.
    const double filtered_db = share_above_7khz_db(wink(samples[0])), raw_db = share_above_7khz_db(wink(samples[1]));
    std::printf("energy above 7 kHz%s: filtered %.1f dB, raw %.1f dB\n", machine, filtered_db, raw_db);
    // Measured: raw -17.4 dB on both (G#7's harmonics from the third up),
    // filtered -29.4 dB on the PC and -27.7 dB on the PCjr.
    EXPECT_GT(raw_db, -20.0) << machine;
    // The measured gaps are 12.0 dB on the PC and 10.3 dB on the PCjr, so 8 leaves some room on
    // both.
    EXPECT_LT(filtered_db, raw_db - 8.0) << machine;
  }
}

TEST(HeadlessCli, RawSoundIsAnOptionOfTheWindowToo) {
  // The last list needs a script file that exists. A build file will do, because reading the
  // options does not parse what is in it.
  for (const std::vector<const char*>& args : {std::vector<const char*>{"bobblekin", "--raw-sound"},
                                               std::vector<const char*>{"bobblekin", "--raw-sound", "--machine", "pcjr"},
                                               std::vector<const char*>{"bobblekin", "--headless", "--script",
                                                                        BOBBLEKIN_SOURCE_DIR "/CMakeLists.txt", "--raw-sound"}}) {
    int exit_code = -1;
    const auto options = host::parse_options(static_cast<int>(args.size()), const_cast<char**>(args.data()), exit_code);
    ASSERT_TRUE(options.has_value()) << args.size();
    EXPECT_TRUE(options->raw_sound);
  }
  const char* plain[] = {"bobblekin"};
  int exit_code = -1;
  EXPECT_FALSE(host::parse_options(1, const_cast<char**>(plain), exit_code)->raw_sound) << "filtered by default";
}

}  // namespace
