#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace host {

// Everything the window says about its own keys: in its title and over the
// picture, and on the terminal when a capture or the settings go wrong.
// One row a message; each `@` in its text is filled by the next word given.
enum class Message {
  saved_as,         // what was captured, its file's name
  failed,           // what could not be captured
  not_started,      // what, and why (on the terminal)
  lost,             // what, and why (on the terminal)
  session_lost,     // the file, and why (on the terminal)
  settings_lost,    // why (on the terminal)
  volume,           // the percentage
  muted,
  running,
  paused,
  recording_these,  // the list of what is being recorded
  full_screen_on,
  full_screen_off,
  settings_moved,   // the damaged settings file's new name (over the picture)
  child_lock_on,
  child_lock_off,
  child_lock_how,   // a close refused: how a grown-up leaves the lock
  child_lock_left,  // the seconds the hold still needs
};

struct MessageText {
  Message message;
  std::string_view text;
};

inline constexpr MessageText MESSAGES[] = {
    {Message::saved_as, "@ saved as @"},
    {Message::failed, "@ failed"},
    {Message::not_started, "bobblekin: no @: @.\n"},
    {Message::lost, "bobblekin: the @ is lost: @.\n"},
    {Message::session_lost, "bobblekin: the session recording @ is lost: @.\n"},
    {Message::settings_lost, "bobblekin: the settings are not kept: @.\n"},
    {Message::volume, "volume @ %"},
    {Message::muted, "muted"},
    {Message::running, "running"},
    {Message::paused, "paused"},
    {Message::recording_these, "recording @"},
    {Message::full_screen_on, "full screen on"},
    {Message::full_screen_off, "full screen off"},
    {Message::settings_moved, "settings file damaged, moved to @"},
    {Message::child_lock_on, "child lock on"},
    {Message::child_lock_off, "child lock off"},
    {Message::child_lock_how, "to leave, hold Ctrl+Alt+Q for 2 s"},
    {Message::child_lock_left, "keep holding: unlocked in @ s"},
};

// The message's text with its words in place.
std::string message(Message which, std::initializer_list<std::string_view> words = {});

// What the window is doing, empty for nothing to say: "paused", or what is
// being recorded, in the order of the keys ("recording the sound",
// "recording the sound, a video and the session").
std::string state_message(bool paused, bool sound, bool video, bool session);

// A message as the band over the picture shows it: begun in capitals, in
// the band's own font, which has plain ASCII only.
std::string band_text(const std::string& what);

}  // namespace host
