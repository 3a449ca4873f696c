#include "host/files/wav_file.h"

#include <bit>

namespace host {

namespace {
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}
void put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v));
  put32(out, static_cast<std::uint32_t>(v >> 32));
}
void tag(std::vector<std::uint8_t>& out, const char* four) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(four[i]));
}

// Some seconds of sound beyond what the script's waits add up to, so that a
// run's last moments never outgrow the format chosen before it.
constexpr std::uint64_t EXPECTED_MARGIN_BYTES = 10 * 48000 * 2;
}  // namespace

WavFile::WavFile(std::string path, int sample_rate, std::uint64_t expected_samples, OutputFile::Naming naming)
    : file_(std::move(path), naming),
      sample_rate_(sample_rate),
      rf64_(expected_samples > (PLAIN_WAV_MOST_BYTES - EXPECTED_MARGIN_BYTES) / 2) {}

// `known`: the sizes so far; otherwise "to the end", for a stream.
std::vector<std::uint8_t> WavFile::header(bool known) const {
  const std::uint64_t data_bytes = samples_ * 2;
  std::vector<std::uint8_t> h;
  if (rf64_) {
    tag(h, "RF64");
    put32(h, 0xFFFFFFFFu);
    tag(h, "WAVE");
    tag(h, "ds64");
    put32(h, 28);
    put64(h, known ? 72 + data_bytes : ~0ull);  // the RIFF size: all after its first 8 bytes
    put64(h, known ? data_bytes : ~0ull);
    put64(h, known ? samples_ : ~0ull);
    put32(h, 0);                                 // no table of other chunks' sizes
  } else {
    tag(h, "RIFF");
    put32(h, known ? static_cast<std::uint32_t>(36 + data_bytes) : 0xFFFFFFFFu);
    tag(h, "WAVE");
  }
  tag(h, "fmt ");
  put32(h, 16);
  put16(h, 1);  // PCM
  put16(h, 1);  // mono
  put32(h, static_cast<std::uint32_t>(sample_rate_));
  put32(h, static_cast<std::uint32_t>(sample_rate_ * 2));
  put16(h, 2);
  put16(h, 16);
  tag(h, "data");
  put32(h, known && !rf64_ ? static_cast<std::uint32_t>(data_bytes) : 0xFFFFFFFFu);
  return h;
}

bool WavFile::open(std::string& error) {
  if (!file_.open(error)) return false;
  const auto h = header(file_.can_go_back());
  file_.write(h.data(), h.size());
  writer_ = std::make_unique<WriteBehind>(file_);
  return true;
}

void WavFile::append(const std::vector<std::int16_t>& samples) {
  if (samples.empty() || !writer_) return;
  samples_ += samples.size();
  if constexpr (std::endian::native == std::endian::little) {
    // The file's order already: no copy to make.
    writer_->write(samples.data(), samples.size() * sizeof(std::int16_t));
    return;
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(samples.size() * 2);
  for (const std::int16_t s : samples) put16(bytes, static_cast<std::uint16_t>(s));
  writer_->write(bytes.data(), bytes.size());
}

bool WavFile::failed(std::string& error) const { return file_.failed(error); }

std::uint64_t WavFile::bytes_for(std::uint64_t samples) const { return header(false).size() + 2 * samples; }

bool WavFile::finish(std::string& error) {
  writer_.reset();
  if (file_.can_go_back()) {
    if (!rf64_ && samples_ * 2 > PLAIN_WAV_MOST_BYTES) {
      error = "cannot write " + file_.path() + ": the sound outgrew the 4 GiB a WAV file holds";
      return false;
    }
    // The header's sizes, and back to the end: a descriptor's file is
    // shared with the caller, who writes on after it.
    const auto h = header(true);
    const long end = std::ftell(file_.stream());
    if (file_.go_back_to_start()) file_.write(h.data(), h.size());
    if (end < 0 || std::fseek(file_.stream(), end, SEEK_SET) != 0) file_.note_failure();
  }
  return file_.commit(error);
}

}  // namespace host
