// The page's front end: the machine and the program in WebAssembly, paced by
// the browser's clock (see WebHost), with the page's scripts (host/web/page/)
// drawing, playing and taking keys.
#include <memory>
#include <optional>
#include <random>
#include <string>

#include <emscripten.h>

#include "host/input/going_on.h"
#include "host/settings/help_text.h"
#include "host/sound/sound_output.h"
#include "host/web/key_pictures.h"
#include "host/web/web_host.h"
#include "host/web/web_kept_session.h"
#include "start_up/start_up.h"

// 1 for the PCjr, 0 for the PC, as the page's address chose.
EM_JS(int, web_machine_is_pcjr, (), { return Module.front.machineIsPcjr() ? 1 : 0; });
// The timer's count at power-on when the address fixes one, else -1.
EM_JS(int, web_timer_phase, (), { return Module.front.timerPhase(); });
// The keys' help for the panel, and the pictures of the letter keys (JSON).
EM_JS(void, web_started, (const char* keys_help, const char* key_pictures), {
  Module.front.started(UTF8ToString(keys_help), JSON.parse(UTF8ToString(key_pictures)));
});

namespace {

// A machine switched on at an unknown moment finds its timer anywhere in its
// count, so Follow me's sequences differ from visit to visit.
std::uint16_t random_timer_phase() {
  std::random_device device;
  return static_cast<std::uint16_t>(std::uniform_int_distribution<unsigned>(0, 0xFFFF)(device));
}

// The program's keys only: the rest of the text is about the window and
// headless runs.
std::string program_keys_help() {
  const std::string all = host::KEYS_HELP;
  const std::size_t end = all.find("\n\nKeys of the window");
  return all.substr(0, end);
}

}  // namespace

int main() {
  platform::MachineConfig config;
  config.machine_id = web_machine_is_pcjr() ? platform::PCJR_MACHINE_ID : platform::PC_MACHINE_ID;
  const int phase = web_timer_phase();
  config.timer_phase = phase >= 0 ? static_cast<std::uint16_t>(phase) : random_timer_phase();

  // The page goes on from the session it kept (or was sent), which is kept
  // on as it is played.
  host::WebKeptSession kept;
  std::optional<host::KeptSession> session = kept.load(config);
  bool started = false;
  for (;;) {
    if (session) config = session->config;
    const auto machine = std::make_unique<platform::Machine>(config);  // 1 MiB of memory: not on the stack
    host::SoundOutput sound(false);
    machine->power_on();
    host::WebHost host(sound);
    if (session) kept.go_on(*session);
    else kept.start(config);
    host.keep_in(&kept);
    // Going on: the kept keys replayed in silence, and the page takes over
    // at the session's last cycle, its sound from the machine's outputs
    // as they are then.
    std::optional<host::GoingOn> going;
    if (session) {
      going.emplace(*session, host, [&](platform::Machine& m) {
        sound.start_at(m.now());
        m.attach_audio(&sound.sink());
        host.start(m.now());
      });
      machine->attach_host(&*going);
    } else {
      machine->attach_audio(&sound.sink());
      host.start(machine->now());
      machine->attach_host(&host);
    }
    if (!started) web_started(program_keys_help().c_str(), host::key_pictures_json());
    started = true;
    bobblekin::run_program(*machine);  // the page closes before the machine does
    if (!going || !going->diverged()) break;
    // This build would not bring the session back as it was: afresh.
    kept.refuse_replay();
    session.reset();
  }
  return 0;
}
