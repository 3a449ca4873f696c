/*
 * Streams 16-bit samples into a WAV file whose length is not known beforehand. open puts down a
 * header with a data size of zero, append adds samples behind it and counts them, and finish
 * rewrites the header from that count before committing. They must be called in that order,
 * sharing one stream.
 */
#include "host/wav_file.h"

#include <array>
#include <bit>

namespace host {

namespace {
// Shifting gives the low byte first whatever the host's own order: 0x1234 is stored as 34 12.
void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, static_cast<std::uint16_t>(v));
  put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

std::array<std::uint8_t, 44> header(int rate, std::uint32_t data_bytes) {
  std::array<std::uint8_t, 44> h{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  // Counts what follows this field: the 44-byte header less its first 8, plus the samples.
  put32(&h[4], 36 + data_bytes);
  put32(&h[16], 16);
  put16(&h[20], 1);  // PCM
  put16(&h[22], 1);  // mono
  put32(&h[24], static_cast<std::uint32_t>(rate));
  put32(&h[28], static_cast<std::uint32_t>(rate * 2));
  put16(&h[32], 2);
  put16(&h[34], 16);
  h[36] = 'd'; h[37] = 'a'; h[38] = 't'; h[39] = 'a';
  put32(&h[40], data_bytes);
  return h;
}
}  // namespace

WavFile::WavFile(std::string path, int sample_rate) : file_(std::move(path)), sample_rate_(sample_rate) {}

bool WavFile::open(std::string& error) {
  if (!file_.open(error)) return false;
  const auto h = header(sample_rate_, 0);
  std::fwrite(h.data(), 1, h.size(), file_.stream());
  return true;
}

void WavFile::append(const std::vector<std::int16_t>& samples) {
  if (samples.empty()) return;
  samples_ += samples.size();
  if constexpr (std::endian::native == std::endian::little) {
    // The file's order already: no copy to make.
    std::fwrite(samples.data(), sizeof(std::int16_t), samples.size(), file_.stream());
    return;
  }
  std::vector<std::uint8_t> bytes(samples.size() * 2);
  // A negative sample keeps its two's complement bits: -2 becomes 0xFFFE, stored as FE FF.
  for (std::size_t i = 0; i < samples.size(); ++i) put16(&bytes[2 * i], static_cast<std::uint16_t>(samples[i]));
  std::fwrite(bytes.data(), 1, bytes.size(), file_.stream());
}

bool WavFile::finish(std::string& error) {
  const auto h = header(sample_rate_, static_cast<std::uint32_t>(samples_ * 2));
  // The new header is as long as the first, so no sample is overwritten.
  std::fseek(file_.stream(), 0, SEEK_SET);
  std::fwrite(h.data(), 1, h.size(), file_.stream());
  return file_.commit(error);
}

}  // namespace host
