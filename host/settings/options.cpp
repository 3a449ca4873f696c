#include "host/settings/options.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <utility>

#include <CLI/CLI.hpp>

#include "host/files/output_file.h"
#include "host/files/shown_text.h"
#include "host/settings/help_text.h"
#include "host/settings/machine_numbers.h"
#include "host/settings/settings.h"

namespace host {

namespace {
// What --version says below the version.
constexpr const char* LICENCE_LINES =
    "Copyright (c) the bobblekin developers\n"
    "Free software under the MIT licence; there is NO WARRANTY.";

// What keeps a script from being read, in the system's words (a chain of
// links that loops, no permission); "" for one that is there, and for a
// missing name or a folder, said with their fixes once the options are read.
std::string script_fault(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return "";
    return "cannot read " + shown_text(path) + ": " + std::strerror(errno);
  }
  return "";
}

// What every option's value must be: something, and not the next option
// (`--wav --trace` leaves --wav without its file).
std::string value_fault(const std::string& value) {
  // CLI11 takes an empty string from a validator as good and other text as the fault. Only a
  // double dash is refused here, so a value such as -5 goes on to the option's own check.
  if (value.empty()) return "its value is empty; give it one";
  if (value.rfind("--", 0) == 0) return "'" + value + "' is the next option, not a value; give the value right after";
  return "";
}

bool takes_value(const CLI::Option& option) { return option.get_items_expected_max() > 0; }

// The options that pick the machine, named alike on the command line and on a
// script's options line; their values are read after the parse.
struct MachineWords {
  std::string machine, machine_id, adapter, timer_phase;
};
struct MachineOptions {
  CLI::Option *machine, *machine_id, *adapter, *timer_phase;
};
MachineOptions add_machine_options(CLI::App& app, MachineWords& words) {
  return {app.add_option("--machine", words.machine, "pc or pcjr, in any case")->type_name("pc|pcjr"),
          app.add_option("--machine-id", words.machine_id,
                         "Any machine identification byte, such as 0xFE; given with --machine, the byte wins")
              ->type_name("BYTE"),
          app.add_option("--adapter", words.adapter, "cga, or mda for a machine without a colour adapter")
              ->type_name("cga|mda"),
          app.add_option("--timer-phase", words.timer_phase, "Timer channel 0's count at power-on (0 to 65535)")
              ->type_name("N")};
}

// Each option is named once: the parser keeps every time it was named, and
// the first one named twice is the fault.
std::string named_twice(const CLI::App& app) {
  // A count above one gets this far only under the TakeLast policy, which both callers set on
  // their options; by default the parser itself throws when a single-value option is repeated.
  for (const CLI::Option* option : app.get_options())
    if (option->count() > 1) return option->get_name() + " is given twice; give it once";
  return "";
}

// The option a parse fault names first, as the parser words it: "--wav: ...".
const CLI::Option* option_of(const CLI::App& app, const CLI::Error& e) {
  const std::string what = e.what();
  // The colon ends the name, so a fault in --machine-id is not laid to --machine. The result is
  // null where the text starts with no option's name.
  for (const CLI::Option* option : app.get_options())
    if (what.rfind(option->get_name() + ":", 0) == 0) return option;
  return nullptr;
}

// Parses the command line: the fault, as a person reads it, or "". --help
// and --version are answered here, and `ended` set with the exit code.
std::string parse_fault(CLI::App& app, int argc, char** argv, bool& ended, int& exit_code) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    exit_code = app.exit(e);
    ended = true;
    // The version or the help, printed: a standard output that could not
    // take it is an error too.
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0) {
      std::cerr << "bobblekin: cannot write to standard output: " << std::strerror(errno) << "\n";
      exit_code = 1;
    }
    return "";
  } catch (const CLI::ArgumentMismatch& e) {
    // An option left without its value: the last word, or written --option=.
    const CLI::Option* option = option_of(app, e);
    if (!option || !takes_value(*option)) return e.what();
    const std::string name = option->get_name();
    if (argc > 1 && argv[argc - 1] == name) return name + " needs a value after it";
    return name + ": its value is empty; give it one";
  } catch (const CLI::ParseError& e) {
    return e.what();
  }
  return named_twice(app);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The options of a headless run: the script it follows and what it writes.
void add_headless_options(CLI::App& app, Options& o) {
  app.add_flag("--headless", o.headless, "Run with no window and no sound device, driven by --script");
  app.add_option("--script", o.script, "The script a headless run follows")
      ->type_name("FILE")
      ->check(CLI::Validator(script_fault, ""));
  app.add_option("--wav", o.wav, "Headless: write the sound to this WAV file")->type_name("FILE");
  app.add_option("--trace", o.trace, "Headless: write every port output and timer interrupt to this file")
      ->type_name("FILE");
}

// The window's options, and --raw-sound, which the window and a headless
// run both take. --no-aspect sets `no_aspect`, turned round into Options'
// aspect once parsed.
void add_window_options(CLI::App& app, Options& o, bool& no_aspect) {
  app.add_option("--scale", o.scale, "Window: whole-pixel scale of the 320 x 200 screen, 1 to 16")
      ->type_name("N")
      ->check(CLI::Range(1, 16).description(""));
  app.add_flag("--fullscreen", o.fullscreen, "Window: start in full screen (Alt+Enter toggles)");
  app.add_flag("--raw-sound", o.raw_sound,
               "Sound the speaker line and sound chip as they are, without the small speakers' filter");
  app.add_flag("--no-aspect", no_aspect, "Window: square pixels instead of the monitor's 4:3 picture");
  app.add_option("--capture-dir", o.capture_dir,
                 "Window: the folder for screenshots (Ctrl+F5), sound recordings (Ctrl+F6), videos (Ctrl+Shift+F5) "
                 "and sessions (Ctrl+Shift+F6)")
      ->type_name("DIR");
  app.add_flag("--pause-unfocused", o.pause_unfocused, "Window: pause the machine while the window is not in focus");
  app.add_flag("--child-lock", o.child_lock,
               "Window: start with the child lock on (full screen, only the program's keys; "
               "hold Ctrl+Alt+Q for 2 s to leave)");
  app.add_option("--record", o.record,
                 "Window: record the session from power-on into this file, a script the headless runner replays")
      ->type_name("FILE");
  app.add_flag("--go-on", o.go_on,
               "Window: go on from where the last session stopped, as the setting go_on = true does always");
  app.add_flag("--fresh", o.fresh, "Window: start afresh this once, though the setting go_on = true is set");
}

// Every option's value, before its own check; each option may be named more
// than once as far as the parser goes, and is refused after it (named_twice).
void check_every_value(CLI::App& app) {
  const CLI::Validator proper_value(value_fault, "");
  for (CLI::Option* option : app.get_options()) {
    option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    if (takes_value(*option)) option->transform(proper_value);
  }
}

// Which settings the command line named, to win over the settings file.
void note_given(const CLI::App& app, Options& o) {
  o.given.machine = app.count("--machine") > 0 || app.count("--machine-id") > 0;
  o.given.adapter = app.count("--adapter") > 0;
  o.given.scale = app.count("--scale") > 0;
  o.given.fullscreen = app.count("--fullscreen") > 0;
  o.given.aspect = app.count("--no-aspect") > 0;
  o.given.raw_sound = app.count("--raw-sound") > 0;
  o.given.capture_dir = app.count("--capture-dir") > 0;
  o.given.go_on = o.go_on || o.fresh;
}

// The machine the words name, into o.machine: the fault, or "".
std::string take_machine(const CLI::App& app, const MachineWords& words, Options& o) {
  o.machine.machine_id = lower(words.machine) == "pcjr" ? platform::PCJR_MACHINE_ID : platform::PC_MACHINE_ID;
  std::string fault;
  if (!words.machine_id.empty()) {
    const auto id = parse_machine_id(words.machine_id, fault);
    if (!id) return fault;
    o.machine.machine_id = *id;
  }
  o.machine.adapter = lower(words.adapter) == "mda" ? platform::Adapter::mda : platform::Adapter::cga;
  o.timer_phase_given = app.count("--timer-phase") > 0;
  if (o.timer_phase_given) {
    const auto count = parse_timer_phase(words.timer_phase, fault);
    if (!count) return fault;
    o.machine.timer_phase = *count;
  }
  return "";
}

// The script a headless run needs, there and no folder: the fault, or "".
// A pipe is a script too (--script <(printf ...)).
std::string script_named_fault(const Options& o) {
  if (o.headless && o.script.empty()) return "--headless needs --script FILE, the keys and pictures to take";
  if (std::error_code ec; !o.script.empty()) {
    const std::string named = "--script " + shown_text(o.script);
    if (!std::filesystem::exists(o.script, ec)) return named + ": no such file; name a script file that exists";
    if (std::filesystem::is_directory(o.script, ec)) return named + " is a folder; name a script file in it";
  }
  return "";
}

// Options given to the run they do not belong to: the fault, or "".
std::string wrong_run_fault(const CLI::App& app, const Options& o) {
  if (!o.headless && (!o.script.empty() || !o.wav.empty() || !o.trace.empty() || !o.video.empty()))
    return "--script, --wav, --trace and --video belong to a headless run; add --headless";
  if (!o.headless) return "";
  std::string given;
  const std::vector<std::string> window_only = {"--scale", "--fullscreen", "--no-aspect", "--capture-dir",
                                                "--pause-unfocused", "--record", "--child-lock", "--go-on", "--fresh"};
  std::size_t count = 0;
  for (const std::string& name : window_only) {
    if (app.count(name) == 0) continue;
    given += (given.empty() ? "" : " and ") + name;
    ++count;
  }
  if (count == 1) return given + " belongs to the window; drop it, or drop --headless";
  if (count > 1) return given + " belong to the window; drop them, or drop --headless";
  return "";
}

// What the options, read, say that cannot be done: the first fault, in the
// order a person fixes them, or "". Fills in what the words name.
std::string options_fault(const CLI::App& app, const MachineWords& words, Options& o) {
  if (o.go_on && o.fresh) return "--go-on and --fresh say opposite things; give one of them";
  if (std::error_code ec; !o.capture_dir.empty() && std::filesystem::exists(o.capture_dir, ec) &&
                          !std::filesystem::is_directory(o.capture_dir, ec))
    return "--capture-dir " + o.capture_dir + " is a file, not a folder; name a folder (it is made if missing)";
  if (std::string fault = take_machine(app, words, o); !fault.empty()) return fault;
  if (std::string fault = script_named_fault(o); !fault.empty()) return fault;
  if (std::string fault = wrong_run_fault(app, o); !fault.empty()) return fault;
  // Heard of now, before the window opens, not when the machine starts.
  if (std::string error; !o.record.empty() && !output_path_usable(o.record, error))
    return "--record " + o.record + ": " + error;
  return "";
}

}  // namespace

std::optional<Options> parse_options(int argc, char** argv, int& exit_code) {
  Options o;
  CLI::App app{"bobblekin: build a cartoon face, make it act, play Follow me.", "bobblekin"};
  MachineWords words;
  words.machine = "pc";
  words.adapter = "cga";
  app.footer(std::string("\n") + KEYS_HELP);
  app.set_version_flag("--version", std::string("bobblekin ") + BOBBLEKIN_VERSION + "\n" + LICENCE_LINES,
                       "Print the version and the licence, and end");
  add_headless_options(app, o);
  // The checks' own descriptions stay out of --help: the placeholder says it.
  const MachineOptions machine_options = add_machine_options(app, words);
  machine_options.machine->check(CLI::IsMember({"pc", "pcjr"}, CLI::ignore_case).description(""));
  machine_options.adapter->check(CLI::IsMember({"cga", "mda"}, CLI::ignore_case).description(""));
  bool no_aspect = false;
  add_window_options(app, o, no_aspect);
  // Last in --help, below the window's options.
  app.add_option("--video", o.video, "Headless: write the screen and the sound to this .mp4, .webm or .gif file")
      ->type_name("FILE");
  check_every_value(app);

  auto fault = [&](const std::string& message) {
    std::cerr << "bobblekin: " << message << "\nRun 'bobblekin --help' for the options.\n";
    exit_code = 2;
    return std::nullopt;
  };
  bool ended = false;
  if (const std::string parse = parse_fault(app, argc, argv, ended, exit_code); !parse.empty()) return fault(parse);
  if (ended) return std::nullopt;
  o.aspect = !no_aspect;
  note_given(app, o);
  if (const std::string wrong = options_fault(app, words, o); !wrong.empty()) return fault(wrong);
  return o;
}

// Reads the words of an options line into choice and returns the fault, or an empty string. The
// choice may be partly filled when a fault comes back, as a good --adapter is stored before a bad
// --timer-phase is found, so use it only after an empty result.
std::string parse_machine_words(const std::vector<std::string>& words, MachineChoice& choice) {
  CLI::App app;
  // Drops the built-in --help, which would otherwise leave parse() as an exception. With
  // allow_extras() it is one more foreign word, reported below.
  app.set_help_flag();
  app.allow_extras();
  MachineWords given;
  const MachineOptions options = add_machine_options(app, given);
  // On a line the word after an option is its value only when it is no
  // option itself.
  const CLI::Validator no_option(
      [](std::string& value) { return value.rfind("--", 0) == 0 ? std::string("no value") : std::string(); }, "");
  for (CLI::Option* option : app.get_options()) {
    option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    option->transform(no_option);
  }
  // Each named value read as it must be: the fault, or "" with it taken.
  std::optional<std::uint8_t> from_machine, from_id;
  // Also called from the catch below with an empty value, so that --machine= is refused in the
  // same words as a wrong machine.
  const auto take = [&](const CLI::Option* option, const std::string& value) -> std::string {
    const std::string v = lower(value);
    std::string fault;
    if (option == options.machine) {
      if (v != "pc" && v != "pcjr") return "--machine is pc or pcjr, not '" + shown_text(value) + "'";
      from_machine = v == "pcjr" ? platform::PCJR_MACHINE_ID : platform::PC_MACHINE_ID;
    } else if (option == options.machine_id) {
      from_id = parse_machine_id(value, fault);
    } else if (option == options.adapter) {
      if (v != "cga" && v != "mda") return "--adapter is cga or mda, not '" + shown_text(value) + "'";
      choice.adapter = v == "mda" ? platform::Adapter::mda : platform::Adapter::cga;
    } else {
      choice.timer_phase = parse_timer_phase(value, fault);
    }
    return fault;
  };
  try {
    app.parse(std::vector<std::string>(words.rbegin(), words.rend()));  // the parser takes them last first
  } catch (const CLI::ParseError& e) {
    const CLI::Option* option = option_of(app, e);
    if (!option) return e.what();
    // Written --option=, the value is there and empty, and refused as a value.
    for (const std::string& word : words)
      if (word == option->get_name() + "=") return take(option, "");
    return option->get_name() + " needs a value after it";
  }
  if (!app.remaining().empty()) {
    std::string word = app.remaining().front();
    // The value is cut off, so --wav=x.wav is shown as --wav. A word without the sign stays whole,
    // since substr() takes npos as up to the end.
    if (word.rfind("--", 0) == 0) word = word.substr(0, word.find('='));
    return "the options line takes only --machine, --machine-id, --adapter and --timer-phase, not '" +
           shown_text(word) + "'; give the rest on the command line";
  }
  if (const std::string twice = named_twice(app); !twice.empty()) return twice;
  const std::pair<const CLI::Option*, const std::string*> named[] = {{options.machine, &given.machine},
                                                                      {options.machine_id, &given.machine_id},
                                                                      {options.adapter, &given.adapter},
                                                                      {options.timer_phase, &given.timer_phase}};
  // Options not named are passed over, for their strings are empty and take() would refuse them.
  for (const auto& [option, value] : named)
    if (option->count() > 0)
      if (const std::string fault = take(option, *value); !fault.empty()) return fault;
  // Settled here rather than in take(), so that --machine-id wins wherever it stands on the line.
  // With neither option named, machine_id is left empty.
  choice.machine_id = from_id ? from_id : from_machine;
  return "";
}

void apply_settings(Options& options, const Settings& settings) {
  if (!options.given.machine) options.machine.machine_id = settings.pcjr ? platform::PCJR_MACHINE_ID : platform::PC_MACHINE_ID;
  if (!options.given.scale) options.scale = settings.scale;
  if (!options.given.fullscreen) options.fullscreen = settings.fullscreen;
  if (!options.given.aspect) options.aspect = settings.aspect;
  if (!options.given.raw_sound) options.raw_sound = settings.raw_sound;
  if (!options.given.capture_dir) options.capture_dir = settings.capture_dir;
  if (!options.given.go_on) options.go_on = settings.go_on;
  // The command line can ask for the lock, never take away one the settings ask for.
  options.child_lock = options.child_lock || settings.child_lock;
}

}  // namespace host
