/*
 * Builds the window's wording from the MESSAGES templates; state_message joins its list first and
 * hands it to message as a single word, while band_text adapts finished text to the band's font.
 */
#include "host/window/window_messages.h"

#include <vector>

namespace host {

std::string message(Message which, std::initializer_list<std::string_view> words) {
  std::string_view text;
  for (const MessageText& row : MESSAGES)
    if (row.message == which) text = row.text;
  std::string out;
  const std::string_view* word = words.begin();
  for (const char c : text) {
    // Only the template is scanned, so an @ inside a word stays. A placeholder with no word left
    // is printed as it is.
    if (c == '@' && word != words.end()) out += *word++;
    else out += c;
  }
  return out;
}

std::string state_message(bool paused, bool sound, bool video, bool session) {
  if (paused) return message(Message::paused);
  std::vector<std::string_view> what;
  if (video) what.emplace_back("a video");
  if (session) what.emplace_back("the session");
  if (sound) what.insert(what.begin(), "the sound");
  if (what.empty()) return "";
  std::string list(what.front());
  for (std::size_t i = 1; i < what.size(); ++i) list += std::string(i + 1 == what.size() ? " and " : ", ") += what[i];
  return message(Message::recording_these, {list});
}

std::string band_text(const std::string& what) {
  std::string text;
  // Replaces byte by byte: a two-byte UTF-8 letter becomes two dashes.
  for (const char c : what) text += (static_cast<unsigned char>(c) < 0x80) ? c : '-';
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

}  // namespace host
