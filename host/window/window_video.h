#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>

#include "host/screen/screen_watch.h"
#include "platform/display.h"
#include "platform/machine.h"

namespace host {

struct Options;

// The window and what it shows: the machine's screen in the adapter's
// colours, as large as the window allows, letterboxed in black. With the
// aspect correction the 320 x 200 screen fills a 4:3 picture as on the
// monitor; without it every pixel is square (16:10). The picture is drawn
// in whole pixels where its size is a whole multiple of the screen's, and
// otherwise enlarged in whole pixels past its size and filtered down to it:
// sharp at any size.
class WindowVideo {
 public:
  using Clock = std::chrono::steady_clock;
  // No more redraws than the monitor had frames.
  static constexpr std::chrono::microseconds FRAME_INTERVAL{16'667};

  // Opens the window, or says why not in `error`.
  static std::unique_ptr<WindowVideo> open(const Options& options, std::string& error);
  ~WindowVideo();
  WindowVideo(const WindowVideo&) = delete;
  WindowVideo& operator=(const WindowVideo&) = delete;

  // Redraws when the screen changed since the last redraw (or the window
  // needs it), at most once a frame interval. Returns the moment by which
  // it wants to be called again for a change it held back, or
  // Clock::time_point::max() if there is none.
  Clock::time_point update(const platform::Machine& machine, Clock::time_point now);
  // The window was exposed or resized: draw it again even if nothing changed.
  void must_redraw() { redraw_ = true; }
  // The renderer lost its textures; they are made again at the next redraw.
  void textures_lost();
  void toggle_fullscreen();
  bool fullscreen() const;
  // For the child lock: full screen, the keyboard held (the window
  // manager's keys reach the window and go no further) and the pointer
  // hidden and held; then, let go, the window as it was before.
  void hold_input(bool hold);
  // The window asks for the focus again (the keyboard is held only while
  // it has it).
  void take_focus_back() { SDL_RaiseWindow(window_); }
  // The window's title, which is also where the window's own keys say what
  // they did: the machine's screen shows only what the machine draws.
  void set_title(const std::string& title);
  // A line of text in a band at the foot of the picture (empty: none), and
  // a panel of lines in its middle (none: empty), both over the picture on
  // a layer of the window's own (see window_overlay.h).
  void set_band(const std::string& text);
  void set_panel(std::vector<std::string> lines);
  bool panel_shown() const { return !panel_.lines.empty(); }
  // Whether the window was drawn or changed since the last call: the thread
  // then spoke to the window system (see WindowWait).
  bool take_spoken() { return std::exchange(spoken_, false); }
  SDL_Window* sdl_window() const { return window_; }

 private:
  WindowVideo(SDL_Window* window, SDL_Renderer* renderer, bool aspect);
  void draw();
  SDL_Rect picture_rect() const;
  struct Layer {
    std::vector<std::string> lines;
    SDL_Texture* texture = nullptr;  // the lines drawn, made again when they change
    int w = 0, h = 0;
    int columns = 0;  // the band: the width in characters it was broken into lines for
  };
  void set_layer(Layer& layer, std::vector<std::string> lines);
  void draw_layer(Layer& layer, const SDL_Rect& picture, bool at_foot);
  bool ensure_texture(SDL_Texture*& texture, int& w, int& h, int want_w, int want_h, int access, SDL_ScaleMode mode);

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  bool aspect_;
  SDL_Texture* screen_ = nullptr;  // the frame, one texel a screen pixel
  int screen_w_ = 0, screen_h_ = 0;
  SDL_Texture* upscaled_ = nullptr;  // the frame enlarged by whole pixels, then filtered to its size
  int upscaled_w_ = 0, upscaled_h_ = 0;
  bool upscale_failed_ = false;
  Layer band_, panel_;
  // Full screen made by the window itself, where no window manager is
  // there to do it, and the window's place and size to go back to.
  bool covering_ = false;
  SDL_Rect windowed_{};
  bool held_ = false;
  bool fullscreen_before_hold_ = false;

  platform::Frame frame_;
  ScreenWatch shown_;  // the screen as last drawn
  bool redraw_ = true;
  bool spoken_ = true;
  Clock::time_point last_draw_{};
};

}  // namespace host
