#pragma once
// Runs the program on a machine for a test: a whole scripted session, or just
// a prepared data area for calling routines directly.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/input/script.h"
#include "platform/display.h"
#include "platform/machine.h"
#include "tests/bus_recorder.h"

namespace test {

struct Session {
  std::unique_ptr<platform::Machine> machine;
  std::map<std::string, std::vector<std::uint8_t>> dumps;  // dump-video NAME: the buffer then
  std::map<std::string, platform::Frame> shots;            // screenshot NAME
  std::vector<TraceLine> trace;
  std::vector<std::int16_t> audio;
  std::uint16_t data_segment = 0;

  // The data area as the program left it.
  std::uint8_t byte(std::uint16_t offset) const;
  std::uint16_t word(std::uint16_t offset) const;
  const std::vector<std::uint8_t>& dump(const std::string& name) const { return dumps.at(name); }
  std::vector<TraceLine> outs_to(std::uint16_t port) const;
  std::size_t irq_count() const;
};

// The script runs from power-on; the machine is switched off at its end. Its
// sound, with audio, is as a headless run's WAV: filtered unless `raw_sound`.
Session run_session(const std::string& script, platform::MachineConfig config = {}, bool with_audio = false,
                    bool raw_sound = false);

// A powered-on machine with the program image loaded, the data area placed and
// the starting values stored, for calling the program's routines directly.
class ProgramFixture {
 public:
  explicit ProgramFixture(platform::MachineConfig config = {});
  ~ProgramFixture();
  platform::Machine& machine() { return *machine_; }
  std::vector<std::uint8_t> video() const;
  // Colour number 0..3 of a screen pixel.
  int pixel(int x, int y) const;

 private:
  std::unique_ptr<platform::Machine> machine_;
};

// The pixel's colour number in a 16,384-byte mode-4 buffer.
int pixel_of(const std::vector<std::uint8_t>& video, int x, int y);
// Text row r of the screen read back through the font, '?' where no glyph matches.
std::string text_row(const std::vector<std::uint8_t>& video, int row);

// The text left of the face (columns 0 to 19) of a row.
std::string left_text(const std::vector<std::uint8_t>& video, int row);
// The timer divisors the action letters sound, in order ("-" sounds none).
std::vector<std::uint16_t> letter_tones(const std::string& letters);

}  // namespace test
