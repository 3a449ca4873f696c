#include "host/shared/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("bobblekin-settings-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path file() const { return dir_ / "config" / "bobblekin" / "settings.toml"; }
  void write(const std::string& text) const {
    fs::create_directories(file().parent_path());
    std::ofstream(file()) << text;
  }
  std::vector<fs::path> beside() const {
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(file().parent_path())) names.push_back(e.path().filename());
    return names;
  }
  fs::path dir_;
};

TEST_F(SettingsFile, WhatIsSavedIsReadBackAndAMissingFileGivesTheDefaults) {
  std::ostringstream err;
  EXPECT_EQ(host::load_settings(file(), err), host::Settings{});
  host::Settings s;
  s.pcjr = true;
  s.scale = 4;
  s.fullscreen = true;
  s.aspect = false;
  s.volume = 60;
  s.raw_sound = true;
  s.capture_dir = "/tmp/somewhere with spaces/and \"quotes\"";
  std::string error;
  ASSERT_TRUE(host::save_settings(file(), s, error)) << error;
  EXPECT_EQ(host::load_settings(file(), err), s);
  EXPECT_EQ(err.str(), "");
  // Written whole: no temporary left beside it.
  EXPECT_EQ(beside(), std::vector<fs::path>{"settings.toml"});
}

TEST_F(SettingsFile, ADamagedFileIsNamedSetAsideAndTheDefaultsTaken) {
  const char* damaged[] = {
      "machine = \"pcjr\"\nscale = [",  // not TOML
      "machine = \"amiga\"\n",          // no such machine
      "volume = 180\n",                 // out of range
      "fullscreen = \"yes\"\n",         // the wrong kind
      "scale = -1\n",
  };
  for (const char* text : damaged) {
    write(text);
    std::ostringstream err;
    EXPECT_EQ(host::load_settings(file(), err), host::Settings{}) << text;
    const std::string message = err.str();
    EXPECT_NE(message.find(file().string()), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << "one line: " << message;
    EXPECT_FALSE(fs::exists(file())) << "the next save starts a new file";
    // The damaged text is kept beside, word for word.
    bool kept = false;
    for (const fs::path& name : beside()) {
      std::ifstream in(file().parent_path() / name);
      std::stringstream body;
      body << in.rdbuf();
      kept |= name.string().rfind("settings.toml.damaged", 0) == 0 && body.str() == text;
    }
    EXPECT_TRUE(kept) << text;
  }
}

TEST_F(SettingsFile, UnknownKeysAndMissingOnesAreLeftToTheDefaults) {
  write("volume = 30\nwindow_colour = \"blue\"\n");
  std::ostringstream err;
  host::Settings expected;
  expected.volume = 30;
  EXPECT_EQ(host::load_settings(file(), err), expected);
  EXPECT_EQ(err.str(), "");
}

// Puts an environment variable back as it was when the test ends.
class KeptEnv {
 public:
  explicit KeptEnv(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) value_ = v;
  }
  ~KeptEnv() {
    if (value_) ::setenv(name_, value_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> value_;
};

TEST_F(SettingsFile, FoldersFollowTheDesktopsConventions) {
  const KeptEnv kept_home("HOME"), kept_config("XDG_CONFIG_HOME");
  const std::string home = (dir_ / "home").string();
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(host::settings_path(), fs::path(home) / ".config/bobblekin/settings.toml");
  EXPECT_EQ(host::default_capture_dir(), fs::path(home) / "Pictures/bobblekin");
  // The pictures folder as the desktop names it, and a configuration folder of the user's own.
  const std::string config = (dir_ / "config").string();
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  fs::create_directories(config);
  std::ofstream(fs::path(config) / "user-dirs.dirs") << "# written by the desktop\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(host::settings_path(), fs::path(config) / "bobblekin/settings.toml");
  EXPECT_EQ(host::default_capture_dir(), fs::path(home) / "Bilder/bobblekin");
  // A relative XDG_CONFIG_HOME is not taken.
  ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
  EXPECT_EQ(host::settings_path(), fs::path(home) / ".config/bobblekin/settings.toml");
}

}  // namespace
