#include "host/settings/settings.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // The process id and the test's name keep runs at the same time out of each other's folder;
    // what an earlier run may have left under the name is cleared first.
    dir_ = fs::temp_directory_path() / ("bobblekin-settings-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // SetUp does not make the folders below dir_, so a save to this path has to create them itself.
  fs::path file() const { return dir_ / "config" / "bobblekin" / "settings.toml"; }
  void write(const std::string& text) const {
    fs::create_directories(file().parent_path());
    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before a load reads it.
    std::ofstream(file()) << text;
  }
  static std::string read_back(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream body;
    body << in.rdbuf();
    return body.str();
  }
  // The settings folder must exist by now, or the iterator throws.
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
  s.go_on = true;
  s.child_lock = true;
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
    // The good values are written back at once, for the next start; a file
    // that is not TOML had none.
    if (c.kept == host::Settings{}) {
      EXPECT_FALSE(fs::exists(file())) << "the next save starts a new file";
    } else {
      std::ostringstream again;
      EXPECT_EQ(host::load_settings(file(), again), c.kept);
      EXPECT_EQ(again.str(), "");
      EXPECT_NE(message.find("written back"), std::string::npos) << message;
      fs::remove(file());
    }
    // The damaged text is kept beside, word for word, named for the moment.
    bool kept = false;
    const std::regex dated(R"(settings\.toml\.damaged-20\d\d-\d\d-\d\d-\d\d-\d\d-\d\d(-\d+)?)");
    for (const fs::path& name : beside()) {
      kept |= std::regex_match(name.string(), dated) && read_back(file().parent_path() / name) == c.text;
      fs::remove(file().parent_path() / name);
    }
    EXPECT_TRUE(kept);
  }
  // Written back as the user wrote it, but for the value named.
  write("# mine\nvolume = 180  # too loud\nfoo = 1\n");
  std::ostringstream err;
  EXPECT_EQ(host::load_settings(file(), err), host::Settings{});
  EXPECT_EQ(read_back(file()), "# mine\nvolume = 100  # too loud\nfoo = 1\n");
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
  // The two differ in both volume and machine, so a mixture such as volume 10 with the PCjr
  // matches neither and is counted as torn.
  host::Settings a, b;
  a.volume = 10;
  b.volume = 90;
  b.pcjr = true;
  std::string error;
  // Saved once before the threads start, so the reader has a whole file to find from its first
  // turn.
  ASSERT_TRUE(host::save_settings(file(), a, error)) << error;
  std::atomic<bool> failed_save = false;
  auto saver = [&](const host::Settings& s) {
    std::string e;
    for (int i = 0; i < 300; ++i) failed_save = !host::save_settings(file(), s, e) || failed_save;
  };
  std::thread first(saver, a), second(saver, b);
  int torn = 0;
  for (int i = 0; i < 300; ++i) {
    // A new stream for each read, so a complaint is counted against the read that made it.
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
  // The link is made before its target exists, so the save must create the target and not put a
  // plain file in the link's place.
  fs::create_symlink(real, file());
  host::Settings s;
  s.scale = 3;
  std::string error;
  ASSERT_TRUE(host::save_settings(file(), s, error)) << error;
  EXPECT_TRUE(fs::is_symlink(file()));
  std::ostringstream err;
  EXPECT_EQ(host::load_settings(real, err), s);
}

// Keys this version does not know are named once, and stay in the file.
TEST_F(SettingsFile, UnknownKeysAreNamedAndMissingOnesLeftToTheDefaults) {
  write("volume = 30\nwindow_colour = \"blue\"\n[bar]\nx = 1\n");
  std::ostringstream err;
  host::Settings expected;
  expected.volume = 30;
  EXPECT_EQ(host::load_settings(file(), err), expected);
  EXPECT_EQ(err.str(), "bobblekin: the settings file " + file().string() +
                           " holds window_colour and bar, which this version does not know; they are left as written.\n");
  EXPECT_EQ(read_back(file()), "volume = 30\nwindow_colour = \"blue\"\n[bar]\nx = 1\n");
}

// A save changes the lines of the values that change, adds the keys the
// file lacks after its last value, and keeps every other byte the user
// wrote: comments, spacing, unknown keys, tables.
TEST_F(SettingsFile, ASaveKeepsWhatTheUserWrote) {
  host::Settings quiet;
  quiet.volume = 40;
  host::Settings jr_full;
  jr_full.pcjr = true;
  jr_full.fullscreen = true;
  host::Settings elsewhere;
  elsewhere.capture_dir = "/tmp/bilder \"neu\"";
  struct Case { const char* was; host::Settings saved; const char* now; };
  const Case cases[] = {
      {"# my comment\nmachine = \"pc\"\nfoo = 1\n\n[bar]\nx = 1\n", quiet,
       "# my comment\nmachine = \"pc\"\nfoo = 1\nvolume = 40\n\n[bar]\nx = 1\n"},
      {"volume   =  90   # loud\n  machine='PCjr'\n", quiet, "volume   =  40   # loud\n  machine='pc'\n"},
      {"machine = \"PCjr\"  # mine\nfullscreen=false\n[[tunes]]\nname = \"a\"\n", jr_full,
       "machine = \"PCjr\"  # mine\nfullscreen=true\n[[tunes]]\nname = \"a\"\n"},
      {"# only a comment, no newline at the end", quiet, "# only a comment, no newline at the end\nvolume = 40\n"},
      {"[bar]\nx = 1\n", quiet, "volume = 40\n[bar]\nx = 1\n"},
      {"capture_dir = \"\"\"\n/tmp/é\"\"\" # où\nvolume = 100\n", elsewhere,
       "capture_dir = '/tmp/bilder \"neu\"' # où\nvolume = 100\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.was);
    write(c.was);
    std::string error;
    ASSERT_TRUE(host::save_settings(file(), c.saved, error)) << error;
    EXPECT_EQ(read_back(file()), c.now);
    std::ostringstream err;
    EXPECT_EQ(host::load_settings(file(), err), c.saved);
  }
}

// Puts an environment variable back as it was when the test ends.
class KeptEnv {
 public:
  // Only the pointer to the name is kept, so the name must outlive the object; a literal does. The
  // value is copied, because setenv may replace it, and an empty optional stands for a variable
  // that was not set.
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

// Runs `check` as the user `uid` (where the tests run as root) or as
// themselves: in a child, for root cannot come back from another user.
template <typename Check>
bool passes_as(uid_t uid, Check check) {
  if (::geteuid() != 0) return check();
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
constexpr uid_t NOBODY = 65534;

// A file that is there but cannot be read as settings is named with the
// reason and left as it is, never waited on, moved or saved over; the
// window runs on the defaults.
TEST_F(SettingsFile, AFileThatCannotBeReadIsNamedAndLeftAlone) {
  const auto refused = [&](const std::string& reason) {
    std::ostringstream err;
    bool may_save = true;
    const bool defaults = host::load_settings(file(), err, &may_save) == host::Settings{};
    const std::string said = err.str();
    const std::string want = "bobblekin: the settings file " + file().string() + " cannot be read (" + reason +
                             "); starting from the defaults, and nothing is saved over it.\n";
    if (said != want) std::cerr << "said: " << said << "want: " << want;
    return defaults && !may_save && said == want;
  };
  write("volume = 30\n");
  fs::permissions(file(), fs::perms::none);
  EXPECT_TRUE(passes_as(NOBODY, [&] {
    std::string error;
    return refused("Permission denied") && !host::save_settings(file(), host::Settings{}, error);
  }));
  EXPECT_EQ(read_back(file()), "volume = 30\n");
  fs::remove(file());
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  EXPECT_TRUE(refused("it is not a file but a FIFO or a device"));
  EXPECT_TRUE(fs::is_fifo(file()));
  fs::remove(file());
  fs::create_directory(file());
  EXPECT_TRUE(refused("it is a folder"));
  EXPECT_EQ(beside(), std::vector<fs::path>{"settings.toml"});
}

// A folder that cannot be made is named with the reason, not as missing.
TEST_F(SettingsFile, AFolderThatCannotBeMadeIsNamedWithTheReason) {
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  EXPECT_TRUE(passes_as(NOBODY, [&] {
    std::string error;
    const bool saved = host::save_settings(file(), host::Settings{}, error);
    const std::string want = "cannot make the folder " + file().parent_path().string() +
                             " (Permission denied); check its permissions";
    if (error != want) std::cerr << "said: " << error << "\nwant: " << want << "\n";
    return !saved && error == want;
  }));
  ::chmod(dir_.c_str(), 0755);
}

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
  // The kept session in the state folder, the same way.
  const KeptEnv kept_state("XDG_STATE_HOME");
  ::unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(host::kept_session_path(), fs::path(home) / ".local/state/bobblekin/session.txt");
  ::setenv("XDG_STATE_HOME", "/var/state", 1);
  EXPECT_EQ(host::kept_session_path(), fs::path("/var/state/bobblekin/session.txt"));
  ::setenv("XDG_STATE_HOME", "relative/state", 1);
  EXPECT_EQ(host::kept_session_path(), fs::path(home) / ".local/state/bobblekin/session.txt");
  // Without HOME, the home the password database gives; a user it does not
  // know has none, and nothing is kept (never a shared temporary folder).
  ::unsetenv("HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  if (const passwd* me = ::getpwuid(::geteuid()); me && me->pw_dir && me->pw_dir[0] == '/') {
    EXPECT_EQ(host::settings_path(), fs::path(me->pw_dir) / ".config/bobblekin/settings.toml");
    EXPECT_EQ(host::default_capture_dir(), fs::path(me->pw_dir) / "Pictures/bobblekin");
    EXPECT_EQ(host::kept_session_path(), fs::path(me->pw_dir) / ".local/state/bobblekin/session.txt");
  }
  if (::geteuid() != 0) GTEST_SKIP() << "a user without a home needs root to become";
  EXPECT_TRUE(passes_as(54321, [] {
    return !host::settings_path() && !host::kept_session_path() && host::default_capture_dir().empty();
  }));
}

}  // namespace
