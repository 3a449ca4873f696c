/*
 * Runs a scripted session on a whole machine and gathers its results, or prepares a machine for
 * direct calls, and reads pixels and text back out of the video buffer. A script goes through the
 * host, which hands pictures, dumps and sound to an in-memory sink that fills the Session, while a
 * recorder keeps the bus trace. Host, recorder and sound are attached before the program runs and
 * detached before they go out of scope. Text is recovered from pixels by matching cells against
 * the font.
 */
#include "tests/harness.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include "host/headless/headless.h"
#include "host/sound/sound_output.h"
#include "platform/font8x8.h"
#include "shell/pc.h"
#include "shell/program_image.h"
#include "start_up/start_up.h"

namespace test {

namespace {

// Writes into the Session by reference, so that Session must outlive the run. A path used twice
// keeps the later picture or dump, while sound is appended.
class MemoryOutputs final : public host::HeadlessOutputs {
 public:
  explicit MemoryOutputs(Session& s) : s_(s) {}
  bool screenshot(const std::string& path, const platform::Frame& frame, std::string&) override {
    s_.shots[path] = frame;
    return true;
  }
  bool video_dump(const std::string& path, const std::uint8_t* bytes, std::size_t size, std::string&) override {
    s_.dumps[path].assign(bytes, bytes + size);
    return true;
  }
  void audio(const std::vector<std::int16_t>& samples) override {
    s_.audio.insert(s_.audio.end(), samples.begin(), samples.end());
  }

 private:
  Session& s_;
};

}  // namespace

// Offsets count from data_segment, which is 0 until run_session has filled it in.
std::uint8_t Session::byte(std::uint16_t offset) const { return machine->memory().read8(data_segment, offset); }
std::uint16_t Session::word(std::uint16_t offset) const { return machine->memory().read16(data_segment, offset); }

std::vector<TraceLine> Session::outs_to(std::uint16_t port) const {
  std::vector<TraceLine> out;
  for (const TraceLine& t : trace)
    if (!t.irq && t.port == port) out.push_back(t);
  return out;
}

std::size_t Session::irq_count() const {
  std::size_t n = 0;
  for (const TraceLine& t : trace) n += t.irq;
  return n;
}

Session run_session(const std::string& script, platform::MachineConfig config, bool with_audio, bool raw_sound) {
  auto parsed = host::parse_script(script);
  if (auto* e = std::get_if<host::ScriptError>(&parsed))
    throw std::runtime_error("script line " + std::to_string(e->line) + ": " + e->message);
  Session s;
  s.machine = std::make_unique<platform::Machine>(config);
  MemoryOutputs outputs(s);
  BusRecorder recorder;
  host::SoundOutput sound(raw_sound);
  host::ScriptHost host(std::get<host::Script>(parsed), outputs, with_audio ? &sound : nullptr);
  s.machine->power_on();
  s.machine->attach_host(&host);
  s.machine->attach_observer(&recorder);
  if (with_audio) s.machine->attach_audio(&sound.sink());
  bobblekin::run_program(*s.machine);
  // The host has passed on the sound up to its last call; this appends what was made between then
  // and the machine's current time.
  if (with_audio) {
    s.machine->sync_audio();
    std::vector<std::int16_t> rest;
    sound.render_until(s.machine->now(), rest);
    s.audio.insert(s.audio.end(), rest.begin(), rest.end());
  }
  // The machine leaves with the Session but these three are locals, so pointers left attached
  // would dangle.
  s.machine->attach_host(nullptr);
  s.machine->attach_observer(nullptr);
  s.trace = std::move(recorder.lines);
  s.machine->attach_audio(nullptr);
  // Rounds the stack's end up to a whole 16-byte paragraph: 0x100 gives 16 paragraphs, 0x101 gives
  // 17.
  s.data_segment = static_cast<std::uint16_t>(bobblekin::PROGRAM_SEGMENT + (bobblekin::INITIAL_STACK_POINTER + 15) / 16);
  return s;
}

ProgramFixture::ProgramFixture(platform::MachineConfig config) : machine_(std::make_unique<platform::Machine>(config)) {
  machine_->power_on();
  bobblekin::prepare_program(*machine_, 0x0001);
}

// This body runs before machine_ is destroyed, so the attachment is cleared while the machine
// still exists.
ProgramFixture::~ProgramFixture() { bobblekin::attach_pc(nullptr); }

std::vector<std::uint8_t> ProgramFixture::video() const {
  const auto* b = reinterpret_cast<const std::uint8_t*>(machine_->memory().video_buffer());
  return {b, b + 0x4000};
}

int ProgramFixture::pixel(int x, int y) const { return pixel_of(video(), x, y); }

int pixel_of(const std::vector<std::uint8_t>& video, int x, int y) {
  // Even rows start at 0, odd ones at 0x2000, 80 bytes a row and four pixels a byte. Pixel (5, 3)
  // is in byte 0x2000 + 80 + 1, shifted right by 4.
  const std::uint8_t b = video[static_cast<std::size_t>(0x2000 * (y % 2) + 80 * (y / 2) + x / 4)];
  return (b >> (6 - 2 * (x % 4))) & 3;
}

std::string text_row(const std::vector<std::uint8_t>& video, int row) {
  std::string text;
  for (int column = 0; column < 40; ++column) {
    std::array<std::uint8_t, 8> cell{};
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (pixel_of(video, column * 8 + x, row * 8 + y)) cell[y] = static_cast<std::uint8_t>(cell[y] | 0x80 >> x);
    char found = '?';
    for (int c = 0x20; c < 0x7F && found == '?'; ++c)
      if (platform::FONT_8X8[c] == cell) found = static_cast<char>(c);
    // The pointer glyph lies outside the searched range and reads as '>'.
    if (found == '?' && platform::FONT_8X8[0x1A] == cell) found = '>';
    text += found;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string left_text(const std::vector<std::uint8_t>& video, int row) {
  // The cut at column 20 can expose blanks that text_row kept as inner ones.
  std::string t = text_row(video, row).substr(0, 20);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

std::vector<std::uint16_t> letter_tones(const std::string& letters) {
  std::vector<std::uint16_t> d;
  for (char c : letters) {
    switch (c) {
      case 'W': d.insert(d.end(), {570, 359}); break;
      case 'C': d.insert(d.end(), {1437, 1810, 2280}); break;
      case 'S': d.insert(d.end(), {1140, 718}); break;
      case 'F': d.insert(d.end(), {2873, 4561}); break;
      case 'T': d.insert(d.end(), {9121, 9121}); break;
      case 'E': d.insert(d.end(), {2280, 1437}); break;
      default: break;  // "-" is silent
    }
  }
  return d;
}

}  // namespace test
