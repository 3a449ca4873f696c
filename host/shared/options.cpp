/*
 * Turns the command line into Options in stages, and the first fault found stops it with a message
 * on standard error and exit code 2. misused_option scans the raw words before CLI11 sees them,
 * CLI11 then parses and checks single values, and parse_options last converts text to machine
 * numbers and refuses combinations that do not fit a headless or a window run. The given fields
 * record what was typed; apply_settings reads them, so it has to run on Options that parse_options
 * has filled.
 */
#include "host/shared/options.h"

#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>
#include <string_view>

#include <CLI/CLI.hpp>

#include "host/shared/help_text.h"
#include "host/shared/machine_numbers.h"
#include "host/shared/output_file.h"
#include "host/shared/settings.h"

namespace host {

namespace {
// What every option's value must be: something, and not the next option
// (`--wav --trace` leaves --wav without its file).
std::string value_fault(const std::string& value) {
  // CLI11 takes an empty answer as a pass and other text as the fault to report. Only two leading
  // dashes are refused, so a value such as -5 gets through to the option's own check.
  if (value.empty()) return "its value is empty; give it one";
  if (value.rfind("--", 0) == 0) return "'" + value + "' is the next option, not a value; give the value right after";
  return "";
}

bool takes_value(const CLI::Option& option) { return option.get_items_expected_max() > 0; }

// What is wrong with how an option is written, before its value is parsed:
// named twice, or without a value where one must follow.
std::string misused_option(int argc, char** argv, const CLI::App& app) {
  std::map<std::string, int> seen;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // After a bare -- CLI11 treats the remaining words as positional, so names among them are not
    // options.
    if (arg == "--") break;
    if (arg.rfind("--", 0) != 0) continue;
    const std::string name(arg.substr(0, arg.find('=')));
    const CLI::Option* option = nullptr;
    for (const CLI::Option* o : app.get_options())
      if (o->check_lname(name.substr(2))) option = o;
    if (!option) continue;
    // Counted before the test for a value, so a repeated flag such as --headless is refused as
    // well.
    if (++seen[name] == 2) return name + " is given twice; give it once";
    if (!takes_value(*option)) continue;
    // An option's value is the next word, unless written --option=value.
    const auto equals = arg.find('=');
    if (equals == arg.size() - 1) return name + ": its value is empty; give it one";
    if (equals != std::string_view::npos) continue;
    if (i + 1 == argc) return name + " needs a value after it";
    // Steps over the value, so that it is not counted as an option itself. With --wav --trace the
    // second word is skipped here and value_fault refuses it during parsing.
    ++i;
  }
  return "";
}

}  // namespace

std::optional<Options> parse_options(int argc, char** argv, int& exit_code) {
  Options o;
  CLI::App app{"bobblekin: build a cartoon face, make it act, play Follow me.", "bobblekin"};
  std::string machine = "pc", adapter = "cga", machine_id, phase;
  app.footer(std::string("\n") + KEYS_HELP);
  app.set_version_flag("--version", std::string("bobblekin ") + BOBBLEKIN_VERSION, "Print the version and end");
  app.add_flag("--headless", o.headless, "Run with no window and no sound device, driven by --script");
  app.add_option("--script", o.script, "The script a headless run follows")->check(CLI::ExistingFile);
  app.add_option("--wav", o.wav, "Headless: write the sound to this WAV file");
  app.add_option("--trace", o.trace, "Headless: write every port output and timer interrupt to this file");
  app.add_option("--machine", machine, "pc or pcjr, in any case")->check(CLI::IsMember({"pc", "pcjr"}, CLI::ignore_case));
  app.add_option("--machine-id", machine_id, "Any machine identification byte, such as 0xFE");
  app.add_option("--adapter", adapter, "cga, or mda for a machine without a colour adapter")
      ->check(CLI::IsMember({"cga", "mda"}, CLI::ignore_case));
  app.add_option("--timer-phase", phase, "Timer channel 0's count at power-on (0 to 65535)");
  app.add_option("--scale", o.scale, "Window: whole-pixel scale of the 320 x 200 screen")->check(CLI::Range(1, 16));
  app.add_flag("--fullscreen", o.fullscreen, "Window: start in full screen (Alt+Enter toggles)");
  app.add_flag("--raw-sound", o.raw_sound,
               "Sound the speaker line and sound chip as they are, without the small speakers' filter");
  bool no_aspect = false;
  app.add_flag("--no-aspect", no_aspect, "Window: square pixels instead of the monitor's 4:3 picture");
  app.add_option("--capture-dir", o.capture_dir,
                 "Window: the folder for screenshots (Ctrl+F5) and sound recordings (Ctrl+F6)");
  app.add_flag("--pause-unfocused", o.pause_unfocused, "Window: pause the machine while the window is not in focus");
  app.add_option("--record", o.record,
                 "Window: record the session from power-on into this file, a script the headless runner replays");
  app.add_option("--video", o.video, "Headless: write the screen and the sound to this .mp4, .webm or .gif file");

  // Every option's value, before its own check.
  const CLI::Validator proper_value(value_fault, "");
  // transform puts its validator ahead of those added by check, so an empty or swallowed value
  // gets this message and not, say, one about a missing file. The loop reaches only options
  // already added, so a new option belongs above it.
  for (CLI::Option* option : app.get_options())
    if (takes_value(*option)) option->transform(proper_value);

  // Runs ahead of app.parse, so a misuse wins even over --help: --help --wav ends with 2, not with
  // the help text.
  const std::string misused = misused_option(argc, argv, app);
  if (!misused.empty()) {
    std::cerr << "bobblekin: " << misused << "\nRun 'bobblekin --help' for the options.\n";
    exit_code = 2;
    return std::nullopt;
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    // Help and version arrive as exceptions derived from Success, itself a ParseError, so this
    // handler must stay ahead of the next one. exit prints the text and returns 0.
    exit_code = app.exit(e);
    return std::nullopt;
  } catch (const CLI::ParseError& e) {
    std::cerr << "bobblekin: " << e.what() << "\nRun 'bobblekin --help' for the options.\n";
    exit_code = 2;
    return std::nullopt;
  }

  auto fault = [&](const std::string& message) {
    std::cerr << "bobblekin: " << message << "\nRun 'bobblekin --help' for the options.\n";
    exit_code = 2;
    return std::nullopt;
  };
  o.aspect = !no_aspect;
  o.given.machine = app.count("--machine") > 0 || app.count("--machine-id") > 0;
  o.given.adapter = app.count("--adapter") > 0;
  o.given.scale = app.count("--scale") > 0;
  o.given.fullscreen = app.count("--fullscreen") > 0;
  o.given.aspect = app.count("--no-aspect") > 0;
  o.given.raw_sound = app.count("--raw-sound") > 0;
  o.given.capture_dir = app.count("--capture-dir") > 0;
  // A folder that does not exist yet passes. The overloads with an error code keep a failed lookup
  // from throwing.
  if (std::error_code ec; !o.capture_dir.empty() && std::filesystem::exists(o.capture_dir, ec) &&
                          !std::filesystem::is_directory(o.capture_dir, ec))
    return fault("--capture-dir " + o.capture_dir + " is a file, not a folder; name a folder (it is made if missing)");
  // The checks above accept any case but the comparisons below are exact: without this, PCJR would
  // pass and then be taken for a pc.
  for (std::string* name : {&machine, &adapter})
    for (char& c : *name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  o.machine.machine_id = machine == "pcjr" ? platform::PCJR_MACHINE_ID : platform::PC_MACHINE_ID;
  std::string number_fault;
  // Applied after --machine, so --machine-id wins when both are given, in whichever order. Empty
  // can only mean absent, since value_fault refuses an empty value.
  if (!machine_id.empty()) {
    const auto id = parse_machine_id(machine_id, number_fault);
    if (!id) return fault(number_fault);
    o.machine.machine_id = *id;
  }
  o.machine.adapter = adapter == "mda" ? platform::Adapter::mda : platform::Adapter::cga;
  o.timer_phase_given = app.count("--timer-phase") > 0;
  if (o.timer_phase_given) {
    const auto count = parse_timer_phase(phase, number_fault);
    if (!count) return fault(number_fault);
    o.machine.timer_phase = *count;
  }
  if (o.headless && o.script.empty()) return fault("--headless needs --script FILE, the keys and pictures to take");
  if (!o.headless && (!o.script.empty() || !o.wav.empty() || !o.trace.empty() || !o.video.empty()))
    return fault("--script, --wav, --trace and --video belong to a headless run; add --headless");
  if (o.headless) {
    std::string given;
    const std::vector<std::string> window_only = {"--scale", "--fullscreen", "--no-aspect", "--capture-dir",
                                                  "--pause-unfocused", "--record"};
    std::size_t count = 0;
    for (const std::string& name : window_only) {
      if (app.count(name) == 0) continue;
      // Names are joined in the order of the list, not as typed: --record x --scale 2 gives
      // "--scale and --record", and the count picks the singular or plural message.
      given += (given.empty() ? "" : " and ") + name;
      ++count;
    }
    if (count == 1) return fault(given + " belongs to the window; drop it, or drop --headless");
    if (count > 1) return fault(given + " belong to the window; drop them, or drop --headless");
  }
  // Heard of now, before the window opens, not when the machine starts.
  if (std::string error; !o.record.empty() && !output_path_usable(o.record, error))
    return fault("--record " + o.record + ": " + error);
  return o;
}

void apply_settings(Options& options, const Settings& settings) {
  // The command line wins over the settings field by field: with --scale 3 the saved scale is
  // ignored, while a saved full screen still applies if --fullscreen was not typed.
  if (!options.given.machine) options.machine.machine_id = settings.pcjr ? platform::PCJR_MACHINE_ID : platform::PC_MACHINE_ID;
  if (!options.given.scale) options.scale = settings.scale;
  if (!options.given.fullscreen) options.fullscreen = settings.fullscreen;
  if (!options.given.aspect) options.aspect = settings.aspect;
  if (!options.given.raw_sound) options.raw_sound = settings.raw_sound;
  if (!options.given.capture_dir) options.capture_dir = settings.capture_dir;
}

}  // namespace host
