#include "host/window/window.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <SDL.h>

#include "host/files/late_writes.h"
#include "host/input/going_on.h"
#include "host/input/kept_session_file.h"
#include "host/settings/settings.h"
#include "host/sound/sound_output.h"
#include "host/window/window_audio.h"
#include "host/window/window_controls.h"
#include "host/window/window_host.h"
#include "host/window/window_video.h"
#include "host/window/window_x11.h"
#include "start_up/start_up.h"

namespace host {

namespace {

// SDL from the first call to the end of window_main, whatever way it ends.
struct SdlSession {
  SdlSession() = default;
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
  ~SdlSession() { SDL_Quit(); }
};

int cannot_open_window(const char* why) {
  std::cerr << "bobblekin: cannot open a window: " << why
            << ". Run it on a desktop, or use --headless --script FILE.\n";
  return 1;
}

// SDL falls back on drivers that draw into memory when it finds no display
// (no DISPLAY over ssh, say): a window nobody sees would run for ever. They
// are taken only when asked for by name.
bool display_found(std::string& why) {
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string_view name = driver ? driver : "";
  if (name != "offscreen" && name != "dummy") return true;
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (asked && std::string_view(asked).find(name) != std::string_view::npos) return true;
  why = "no display found (SDL offers only its '" + std::string(name) + "' driver)";
  return false;
}

// With no DISPLAY, no WAYLAND_DISPLAY and no XDG_RUNTIME_DIR (where a
// Wayland desktop keeps its socket) no desktop can be reached, and SDL's
// Wayland driver, trying anyway, prints an error of its own before ours. So
// that case is told before SDL starts. A driver asked for by name still
// decides.
bool no_desktop_to_reach(std::string& why) {
  const auto unset = [](const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || *value == '\0';
  };
  if (!unset("DISPLAY") || !unset("WAYLAND_DISPLAY") || !unset("XDG_RUNTIME_DIR") || !unset("SDL_VIDEODRIVER"))
    return false;
  why = "no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  return true;
}

// A machine switched on at an unknown moment finds its timer anywhere in its
// count, so Follow me's sequences differ from run to run.
std::uint16_t random_timer_phase() {
  std::random_device device;
  return static_cast<std::uint16_t>(std::uniform_int_distribution<unsigned>(0, 0xFFFF)(device));
}

// SDL backs the window with an OpenGL texture when it can, and on a computer
// without a graphics card that loads a software OpenGL driver: five times
// the memory, thirty threads and a slower first frame, for a 320 x 200
// picture that SDL's own renderer draws as well. So SDL's own renderer and
// window surface are the default here; the user's SDL_RENDER_DRIVER and
// SDL_FRAMEBUFFER_ACCELERATION, when given, still decide (a hint of default
// priority gives way to the environment).
void prefer_light_rendering() {
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
}

// Xlib writes a window's title in the character set of the C library's
// locale, which is "C" (plain ASCII) until the program sets it; SDL then
// drops a title it cannot convert. So the locale's character type is taken
// from the environment, or where that is not UTF-8, from C.UTF-8; failing
// both, titles keep to ASCII.
bool titles_take_utf8() {
  const auto utf8 = [] { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; };
  if (std::setlocale(LC_CTYPE, "") && utf8()) return true;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") && utf8()) return true;
  std::setlocale(LC_CTYPE, "C");
  return false;
}

// SDL turns SIGINT and SIGTERM into a quit, which closes the window in
// order: recordings finished, settings kept. A closed terminal or a logout
// (SIGHUP) is met the same way, by handing it on as SIGTERM. One already
// ignored, as under nohup, stays ignored.
extern "C" void hang_up_as_terminate(int) { std::raise(SIGTERM); }

void close_in_order_on_hang_up() {
  struct sigaction old {};
  ::sigaction(SIGHUP, nullptr, &old);
  if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = hang_up_as_terminate;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGHUP, &action, nullptr);
}

// A message to a stream nobody reads any more (stderr a pipe whose reader
// has gone) must not end the window with its recordings: the write fails,
// and an output that fails so is lost as any other that cannot be written.
void never_end_on_a_closed_pipe() { std::signal(SIGPIPE, SIG_IGN); }

// The one line of a window ended under it: why, and what its close kept.
void say_ended_under_us(const std::string& cause, const std::vector<std::filesystem::path>& kept) {
  std::string line = "bobblekin: " + cause + "; the window closed in order";
  for (std::size_t i = 0; i < kept.size(); ++i)
    line += (i == 0 ? ", keeping " : i + 1 == kept.size() ? " and " : ", ") + kept[i].string();
  std::cerr << line << ".\n";
}

}  // namespace

int window_main(const Options& given) {
  const char* dash = titles_take_utf8() ? "\u2014" : "-";
  prefer_light_rendering();
  // The name desktops know the window by (X's WM_CLASS, the sound server's
  // stream), which the menu entry's StartupWMClass names too.
  SDL_SetHint(SDL_HINT_APP_NAME, "bobblekin");
  std::string error;
  if (no_desktop_to_reach(error)) return cannot_open_window(error.c_str());
  // A close of the window comes as the window's own event, which the child
  // lock may refuse; SDL_QUIT is left to the signals, which always close it.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // SDL's own way out of a held keyboard (Alt+Tab minimizing the window)
  // would be the child's too.
  SDL_SetHint(SDL_HINT_ALLOW_ALT_TAB_WHILE_GRABBED, "0");
  SdlSession sdl;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return cannot_open_window(SDL_GetError());
  // The signals are the window's before any file is opened: a file's own
  // clean-up takes only those nothing answers yet (see OutputFile).
  close_in_order_on_hang_up();
  never_end_on_a_closed_pipe();

  // The settings that stay between runs, where the command line left them open.
  Options options = given;
  WindowControls::Setup setup;
  setup.settings_path = settings_path();
  bool may_save = true;
  if (setup.settings_path)
    setup.settings = load_settings(*setup.settings_path, std::cerr, &may_save, &setup.settings_moved_to);
  if (!may_save) setup.settings_path.reset();
  apply_settings(options, setup.settings);
  setup.capture_dir = options.capture_dir.empty() ? default_capture_dir() : std::filesystem::path(options.capture_dir);
  // Said once, rather than keeping anything in a folder all users share.
  if (!settings_path())
    std::cerr << "bobblekin: no home folder is known (HOME is not set and the password database names none): "
                 "the settings are not kept"
              << (setup.capture_dir.empty() ? ", and captures need --capture-dir DIR" : "") << ".\n";
  setup.pause_unfocused = options.pause_unfocused;
  setup.dash = dash;

  if (!display_found(error)) return cannot_open_window(error.c_str());
  const std::unique_ptr<WindowVideo> video = WindowVideo::open(options, error);
  if (!video) return cannot_open_window(error.c_str());
  close_in_order_when_x_ends(video->sdl_window());
  // A key that types a character is taken by the text the desktop's layout
  // makes of it (see TypedKeys).
  SDL_StartTextInput();

  WindowAudio audio;
  WindowControls controls(*video, std::move(setup));
  WindowHost host(*video, audio, controls);
  if (options.child_lock) controls.lock();

  // The session is kept as it is played, for the next start to go on from.
  std::optional<KeptSessionFile> kept;
  if (const std::optional<std::filesystem::path> path = kept_session_path()) {
    kept.emplace(*path);
    if (!kept->claim(error)) {
      std::cerr << "bobblekin: " << error << ".\n";
      kept.reset();
    }
  }
  bool go_on = options.go_on;

  std::size_t kept_from = 0;  // the files saved by the last close
  // Until the window closes; Ctrl+Alt+Home switches the machine off and
  // then on again, as a new machine: a new power-on in every part, and the
  // kept session begins afresh with it.
  for (;;) {
    platform::MachineConfig config = options.machine;
    if (!options.timer_phase_given) config.timer_phase = random_timer_phase();
    std::optional<KeptSession> session;
    if (kept && go_on) session = kept->load(config, std::cerr);
    go_on = false;
    if (session) config = session->config;
    const auto machine = std::make_unique<platform::Machine>(config);  // 1 MiB of memory: not on the stack
    // The sound is made even without a card, for a recording.
    SoundOutput sound(options.raw_sound);
    machine->power_on();
    if (!controls.power_on(config, machine->now(), options.record, error)) {
      std::cerr << "bobblekin: cannot record the session into " << options.record << ": " << error << ".\n";
      return 1;
    }
    if (kept && !(session ? kept->go_on(*session, error) : kept->start(config, error))) {
      std::cerr << "bobblekin: cannot keep the session: " << error << ".\n";
      kept.reset();
    }
    host.keep_in(kept ? &*kept : nullptr);
    // Going on: the kept keys replayed in silence, and the window takes
    // over at the session's last cycle, its sound from the machine's
    // outputs as they are then. The keys go to the recordings as if
    // pressed now, so that a session recorded later holds them too.
    const auto take_over = [&](platform::Machine& m) {
      for (const KeptKey& k : session->keys) controls.pressed(k.key, k.cycle);
      sound.start_at(m.now());
      m.attach_audio(&sound.sink());
      host.power_on(sound, m.now());
      if (!session->keys.empty()) host.past_title();
    };
    std::optional<GoingOn> going;
    if (session) {
      going.emplace(*session, host, take_over);
      machine->attach_host(&*going);
    } else {
      machine->attach_audio(&sound.sink());
      host.power_on(sound, machine->now());
      machine->attach_host(&host);
    }
    bobblekin::run_program(*machine);
    machine->attach_host(nullptr);
    machine->attach_audio(nullptr);
    kept_from = controls.saved().size();
    controls.power_off(machine->now());
    if (going && going->diverged()) {
      // This build would not bring the session back as it was: it is set
      // aside, and the window starts afresh.
      kept->refuse_replay(std::cerr);
      continue;
    }
    if (kept) {
      kept->stop(machine->now());
      if (const std::string failure = kept->take_failure(); !failure.empty()) std::cerr << "bobblekin: " << failure << ".\n";
    }
    if (!host.power_cycle_asked()) break;
    if (host.machine_switch_asked()) {
      const bool pcjr = !machine->is_pcjr();
      options.machine.machine_id = pcjr ? platform::PCJR_MACHINE_ID : platform::PC_MACHINE_ID;
      controls.keep_machine(pcjr);
    }
  }
  controls.finish();
  if (const std::string cause = x_end_cause(); !cause.empty()) {
    const auto& saved = controls.saved();
    say_ended_under_us(cause, {saved.begin() + static_cast<std::ptrdiff_t>(kept_from), saved.end()});
    // Everything is written. SDL's goodbye to the server (destroying the
    // window, closing the connection) would wait for ever on a connection
    // that is gone, or end in Xlib's error for a window that is: none is said.
    wait_for_late_writes();
    std::cerr.flush();
    std::_Exit(1);
  }
  return controls.lost_a_recording() ? 1 : 0;
}

}  // namespace host

extern "C" __attribute__((visibility("default"))) int bobblekin_window_main(const host::Options* options) {
  const int status = host::window_main(*options);
  // The window is gone: what is written to a FIFO waits for its reader now.
  host::wait_for_late_writes();
  return status;
}
