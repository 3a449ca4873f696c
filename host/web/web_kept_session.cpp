#include "host/web/web_kept_session.h"

#include <variant>

#include <emscripten.h>

#include "platform/clock.h"

// The length in bytes of the kept session's text, or of the one a link
// sent, or -1 when there is none; then the text itself, into `room`.
EM_JS(int, web_kept_session_size, (), {
  const text = Module.front.keptSession();
  return text === null ? -1 : lengthBytesUTF8(text);
});
EM_JS(void, web_kept_session_text, (char* room, int size), { stringToUTF8(Module.front.keptSession(), room, size); });
// Keeps this text as the session, in place of what was kept.
EM_JS(void, web_keep_session, (const char* text), { Module.front.keepSession(UTF8ToString(text)); });
// The kept session cannot be gone on from, for this reason: one line on the
// page, and it is forgotten.
EM_JS(void, web_session_refused, (const char* why), { Module.front.sessionRefused(UTF8ToString(why)); });

namespace host {

namespace {
// How much of the machine's time may pass before it is kept that it passed.
constexpr std::uint64_t KEEP_AT_MOST_EVERY = platform::TIMER_HZ;
}  // namespace

std::optional<KeptSession> WebKeptSession::load(const platform::MachineConfig& machine) {
  const int size = web_kept_session_size();
  if (size < 0) return std::nullopt;
  text_.assign(static_cast<std::size_t>(size) + 1, '\0');  // the room for the terminating zero too
  web_kept_session_text(text_.data(), size + 1);
  text_.resize(static_cast<std::size_t>(size));
  auto read = read_kept_session(text_);
  if (const auto* problem = std::get_if<std::string>(&read)) {
    web_session_refused(("it cannot be read: " + *problem).c_str());
    return std::nullopt;
  }
  KeptSession& session = std::get<KeptSession>(read);
  // Still at the title: nothing to go on from, and the address's machine
  // and phase are taken afresh.
  if (session.keys.empty()) return std::nullopt;
  if (session.config.machine_id != machine.machine_id || session.config.adapter != machine.adapter) {
    web_session_refused("it was played on another machine");
    return std::nullopt;
  }
  return std::move(session);
}

void WebKeptSession::refuse_replay() { web_session_refused("this version of bobblekin replays it differently"); }

void WebKeptSession::start(const platform::MachineConfig& config) {
  lines_.emplace(config);
  text_ = lines_->header();
  store(0);
}

void WebKeptSession::go_on(const KeptSession& kept) {
  lines_.emplace(kept.config, kept.end);
  text_.resize(kept.length);  // what followed the last whole line is left behind
  store(kept.end);
}

void WebKeptSession::key(platform::KeyPress key, std::uint64_t cycle, std::uint32_t screen) {
  if (!lines_) return;
  text_ += lines_->key(key, cycle, screen);
  store(cycle);
}

void WebKeptSession::ran_to(std::uint64_t cycle) {
  if (lines_ && cycle >= stored_at_ + KEEP_AT_MOST_EVERY) store(cycle);
}

void WebKeptSession::store(std::uint64_t cycle) {
  stored_at_ = cycle;
  web_keep_session((text_ + lines_->ran_to(cycle)).c_str());
}

}  // namespace host
