#include "host/settings/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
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
  static std::string read_back(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream body;
    body << in.rdbuf();
    return body.str();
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

// A damaged file is named with what is wrong in it, and kept beside under
// a name with the date; the values that are good in it are still taken.
TEST_F(SettingsFile, ADamagedFileIsNamedSetAsideAndItsGoodValuesKept) {
  host::Settings loud;
  loud.volume = 40;
  host::Settings jr_loud = loud;
  jr_loud.pcjr = true;
  struct Case { const char* text; host::Settings kept; const char* named; };
  const Case cases[] = {
      {"machine = \"pcjr\"\nscale = [", {}, "line 2"},  // not TOML: nothing is taken
      {"machine = \"amiga\"\nvolume = 40\n", loud, "(machine is of the wrong kind or out of range)"},
      // A value of the wrong kind is named once, however the machine's
      // name is then checked.
      {"machine = 5\nvolume = 40\n", loud, "(machine is of the wrong kind or out of range)"},
      {"machine = \"PCjr\"\nvolume = 180\n", [] { host::Settings s; s.pcjr = true; return s; }(),
       "(volume is of the wrong kind or out of range)"},
      {"machine = \"pcjr\"\nfullscreen = \"yes\"\nvolume = 40\nscale = -1\n", jr_loud,
       "(scale and fullscreen are of the wrong kind or out of range)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write(c.text);
    std::ostringstream err;
    EXPECT_EQ(host::load_settings(file(), err), c.kept);
    const std::string message = err.str();
    EXPECT_NE(message.find(file().string()), std::string::npos) << message;
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << "one line: " << message;
    EXPECT_FALSE(fs::exists(file())) << "the next save starts a new file";
    // The damaged text is kept beside, word for word, named for the moment.
    bool kept = false;
    const std::regex dated(R"(settings\.toml\.damaged-20\d\d-\d\d-\d\d-\d\d-\d\d-\d\d(-\d+)?)");
    for (const fs::path& name : beside()) {
      kept |= std::regex_match(name.string(), dated) && read_back(file().parent_path() / name) == c.text;
      fs::remove(file().parent_path() / name);
    }
    EXPECT_TRUE(kept);
  }
}

TEST_F(SettingsFile, TheMachineIsTakenInAnyCase) {
  write("machine = \"PCjr\"\n");
  std::ostringstream err;
  EXPECT_TRUE(host::load_settings(file(), err).pcjr);
  EXPECT_EQ(err.str(), "");
}

// Windows saving at once each write a file of their own and rename it in
// place: one reading meanwhile finds one save or the other, whole.
TEST_F(SettingsFile, SavesAtOnceNeverShowAReaderAnEmptyFile) {
  host::Settings a, b;
  a.volume = 10;
  b.volume = 90;
  b.pcjr = true;
  std::string error;
  ASSERT_TRUE(host::save_settings(file(), a, error)) << error;
  std::atomic<bool> failed_save = false;
  auto saver = [&](const host::Settings& s) {
    std::string e;
    for (int i = 0; i < 300; ++i) failed_save = !host::save_settings(file(), s, e) || failed_save;
  };
  std::thread first(saver, a), second(saver, b);
  int torn = 0;
  for (int i = 0; i < 300; ++i) {
    std::ostringstream err;
    const host::Settings read = host::load_settings(file(), err);
    if (!err.str().empty() || !(read == a || read == b)) ++torn;
  }
  first.join();
  second.join();
  EXPECT_EQ(torn, 0) << "reads that found no whole file";
  EXPECT_FALSE(failed_save) << "a save was said to fail";
  EXPECT_EQ(beside(), std::vector<fs::path>{"settings.toml"}) << "a temporary was left";
}

// A settings file kept elsewhere through a link stays a link; its target is written.
TEST_F(SettingsFile, ALinkedFileIsWrittenThroughToItsTarget) {
  fs::create_directories(file().parent_path());
  const fs::path real = dir_ / "dotfiles" / "bobblekin.toml";
  fs::create_directories(real.parent_path());
  fs::create_symlink(real, file());
  host::Settings s;
  s.scale = 3;
  std::string error;
  ASSERT_TRUE(host::save_settings(file(), s, error)) << error;
  EXPECT_TRUE(fs::is_symlink(file()));
  std::ostringstream err;
  EXPECT_EQ(host::load_settings(real, err), s);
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
