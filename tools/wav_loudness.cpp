// Prints the EBU R 128 figures of a 48 kHz mono 16-bit WAV, as bobblekin
// writes them, or of a stretch of it:
//   wav_loudness FILE.wav [FROM_SECONDS [TO_SECONDS]]
// integrated loudness (LUFS), the loudest 3 s (LUFS) and the true peak (dBTP).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/loudness.h"

namespace {

// The top byte is widened before its shift, since 0x80 or more moved up 24 places does not fit a
// signed int.
std::uint32_t u32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }
std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// The samples of the WAV's data chunk, or an empty vector with `error` set.
std::vector<std::int16_t> read_wav(const char* path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Catches a file that did not open, which would otherwise look like an empty one.
  if (!in.eof() && !in) return error = "cannot read it", std::vector<std::int16_t>{};
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return error = "not a WAV file", std::vector<std::int16_t>{};
  bool format_ok = false;
  // Walks the chunks after the 12-byte RIFF header; the condition keeps each chunk's 8-byte header
  // inside the file.
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t size = u32(&bytes[at + 4]);
    // A size larger than the rest of the file is cut to the bytes present, so a truncated data
    // chunk still gives its samples.
    const std::size_t body = at + 8, end = body + std::min<std::size_t>(size, bytes.size() - body);
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && end - body >= 16)
      format_ok = u16(&bytes[body]) == 1 && u16(&bytes[body + 2]) == 1 && u32(&bytes[body + 4]) == 48000 &&
                  u16(&bytes[body + 14]) == 16;
    if (std::memcmp(&bytes[at], "data", 4) == 0) {
      // The format must be known by now, so a data chunk ahead of its fmt chunk is refused too.
      if (!format_ok) return error = "not 48 kHz mono 16-bit PCM", std::vector<std::int16_t>{};
      // An odd last byte is left out, as it is only half a sample.
      std::vector<std::int16_t> samples((end - body) / 2);
      for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(u16(&bytes[body + 2 * i]));
      return samples;
    }
    // Chunks are padded to an even length: one of 5 bytes moves on by 6.
    at = body + size + (size & 1);
  }
  return error = "no data chunk", std::vector<std::int16_t>{};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s FILE.wav [FROM_SECONDS [TO_SECONDS]]\n", argv[0]);
    return 2;
  }
  std::string error;
  const std::vector<std::int16_t> audio = read_wav(argv[1], error);
  // The message, not an empty vector, marks failure, because a valid data chunk may hold no
  // samples.
  if (!error.empty()) {
    std::fprintf(stderr, "wav_loudness: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  // Seconds become a sample index, so 1.5 gives 72000. Text that is not a number counts as 0.
  const auto at = [&](int i) { return static_cast<std::size_t>(std::atof(argv[i]) * 48000.0); };
  const std::size_t from = argc > 2 ? at(2) : 0, to = argc > 3 ? at(3) : audio.size();
  // Also stops a file without samples, where both ends are 0 by default.
  if (from >= to || from >= audio.size()) {
    std::fprintf(stderr, "wav_loudness: %s: the stretch asked for holds no sound\n", argv[1]);
    return 1;
  }
  const tools::Loudness l = tools::loudness_of(audio, from, to);
  std::printf("integrated %.1f LUFS, loudest 3 s %.1f LUFS, true peak %.1f dBTP\n", l.integrated, l.short_term,
              l.true_peak);
  return 0;
}
