// The page's output runs at the module's sample rate: its audio context is
// made at sound.js's SAMPLE_RATE, and every figure the page turns between
// samples and time comes from that one constant, so it must be the
// synthesizer's. Another number there would play every sound at another
// pitch, and place every cut and report at the wrong sample.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "host/sound/band_limited_synth.h"

namespace {

std::string text_of(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PageSampleRate, IsTheSynthesizersAndWrittenOnceInThePagesScripts) {
  const std::filesystem::path page = std::filesystem::path(BOBBLEKIN_SOURCE_DIR) / "host/web/page";
  std::smatch m;
  const std::string sound = text_of(page / "sound.js");
  ASSERT_TRUE(std::regex_search(sound, m, std::regex(R"(export const SAMPLE_RATE = (\d+);)")))
      << "sound.js no longer exports SAMPLE_RATE";
  EXPECT_EQ(std::stoi(m[1]), host::BandLimitedSynth::SAMPLE_RATE);
  // Nowhere else a rate of its own.
  const std::regex own(R"((^|\D))" + std::to_string(host::BandLimitedSynth::SAMPLE_RATE) + R"((\D|$))");
  for (const auto& entry : std::filesystem::directory_iterator(page)) {
    if (entry.path().extension() != ".js") continue;
    std::string source = text_of(entry.path());
    if (entry.path().filename() == "sound.js") source = std::regex_replace(source, std::regex(R"(export const SAMPLE_RATE = \d+;)"), "");
    EXPECT_FALSE(std::regex_search(source, own)) << entry.path().filename() << " writes a sample rate of its own";
  }
}

}  // namespace
