#include "host/window/window_video.h"

#include <algorithm>
#include <iostream>

#include "host/settings/options.h"
#include "host/window/window_overlay.h"
#include "host/window/window_x11.h"
#include "window_icon.inc"

namespace host {

namespace {

// One unit of the picture, in window pixels: the monitor shows the 200 lines
// as a 4:3 picture, or, without the correction, as square pixels.
constexpr int UNIT_W = 320;
int unit_height(bool aspect) { return aspect ? 240 : 200; }

// As large as sits comfortably on the desktop, leaving room for the panels
// and the window's frame.
int comfortable_scale(bool aspect) {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 3;
  const int by_width = usable.w * 85 / 100 / UNIT_W;
  const int by_height = usable.h * 85 / 100 / unit_height(aspect);
  return std::clamp(std::min(by_width, by_height), 1, 16);
}

int whole_factor(int want, int have) { return std::max(1, (want + have - 1) / have); }

// The window's first size: the scale asked for, or as large as comfortable,
// but never larger than the desktop's usable area.
SDL_Point first_size(const Options& options) {
  const int unit_h = unit_height(options.aspect);
  if (options.scale <= 0) {
    const int scale = comfortable_scale(options.aspect);
    return SDL_Point{UNIT_W * scale, unit_h * scale};
  }
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
    return SDL_Point{UNIT_W * options.scale, unit_h * options.scale};
  const int fits = std::min(usable.w / UNIT_W, usable.h / unit_h);
  if (options.scale <= fits) return SDL_Point{UNIT_W * options.scale, unit_h * options.scale};
  SDL_Point size;
  if (fits >= 1) {
    size = SDL_Point{UNIT_W * fits, unit_h * fits};
    std::cerr << "bobblekin: --scale " << options.scale << " is larger than the desktop (" << usable.w << " x "
              << usable.h << "); using --scale " << fits << ".\n";
  } else {  // a desktop smaller than one unit: the largest picture that fits
    size = usable.w * unit_h <= usable.h * UNIT_W ? SDL_Point{usable.w, usable.w * unit_h / UNIT_W}
                                                  : SDL_Point{usable.h * UNIT_W / unit_h, usable.h};
    std::cerr << "bobblekin: --scale " << options.scale << " is larger than the desktop (" << usable.w << " x "
              << usable.h << "); using a " << size.x << " x " << size.y << " window.\n";
  }
  return size;
}

// The face of the desktop's icon, for the window manager's task list and
// the window's frame.
void set_icon(SDL_Window* window) {
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(WINDOW_ICON_RGBA), WINDOW_ICON_SIZE,
                                                         WINDOW_ICON_SIZE, 32, WINDOW_ICON_SIZE * 4,
                                                         SDL_PIXELFORMAT_RGBA32);
  if (!icon) return;  // a window without its icon is still the window
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace

std::unique_ptr<WindowVideo> WindowVideo::open(const Options& options, std::string& error) {
  const SDL_Point size = first_size(options);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  SDL_Window* window = SDL_CreateWindow("bobblekin", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x, size.y,
                                        flags);
  if (!window) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, std::min(UNIT_W, size.x), std::min(unit_height(options.aspect), size.y));
  // No vsync: presenting must not block the thread that also feeds the sound.
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) {
    error = SDL_GetError();
    SDL_DestroyWindow(window);
    return nullptr;
  }
  set_icon(window);
  set_plain_wm_name(window, "bobblekin");
  std::unique_ptr<WindowVideo> video(new WindowVideo(window, renderer, options.aspect));
  // Made full screen once it is there, the same way Alt+Enter does it, so
  // that leaving it finds the window's own size to go back to.
  if (options.fullscreen) video->toggle_fullscreen();
  return video;
}

WindowVideo::WindowVideo(SDL_Window* window, SDL_Renderer* renderer, bool aspect)
    : window_(window), renderer_(renderer), aspect_(aspect) {}

WindowVideo::~WindowVideo() {
  textures_lost();
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
}

void WindowVideo::textures_lost() {
  if (screen_) SDL_DestroyTexture(screen_);
  if (upscaled_) SDL_DestroyTexture(upscaled_);
  for (Layer* layer : {&band_, &panel_}) {
    if (layer->texture) SDL_DestroyTexture(layer->texture);
    layer->texture = nullptr;
  }
  screen_ = upscaled_ = nullptr;
  screen_w_ = screen_h_ = upscaled_w_ = upscaled_h_ = 0;
  redraw_ = true;
}

void WindowVideo::toggle_fullscreen() {
  const bool full = fullscreen();
  if (full ? covering_ : !window_manager_present(window_)) {
    // Nobody would carry out SDL's request (SDL would take the window for
    // the display's size while X keeps it as it was), so the window covers
    // the display itself, and goes back to where and how large it was.
    if (full) {
      SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
      SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    } else {
      SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
      SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
      SDL_Rect display;
      if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) != 0) return;
      SDL_SetWindowPosition(window_, display.x, display.y);
      SDL_SetWindowSize(window_, display.w, display.h);
      SDL_RaiseWindow(window_);
    }
    covering_ = !full;
  } else {
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  SDL_ShowCursor(full && !held_ ? SDL_ENABLE : SDL_DISABLE);  // no mouse is used; out of the way in full screen
  redraw_ = spoken_ = true;
}

void WindowVideo::hold_input(bool hold) {
  if (hold == held_) return;
  if (hold) {
    fullscreen_before_hold_ = fullscreen();
    held_ = true;
    if (!fullscreen_before_hold_) toggle_fullscreen();
  } else {
    held_ = false;
    if (fullscreen() != fullscreen_before_hold_) toggle_fullscreen();
  }
  SDL_SetWindowKeyboardGrab(window_, hold ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowMouseGrab(window_, hold ? SDL_TRUE : SDL_FALSE);
  SDL_ShowCursor(hold || fullscreen() ? SDL_DISABLE : SDL_ENABLE);
  if (hold) SDL_RaiseWindow(window_);
  spoken_ = true;
}

bool WindowVideo::fullscreen() const {
  return covering_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void WindowVideo::set_title(const std::string& title) {
  SDL_SetWindowTitle(window_, title.c_str());
  set_plain_wm_name(window_, title);
  spoken_ = true;
}

void WindowVideo::set_band(const std::string& text) {
  set_layer(band_, text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text});
}

void WindowVideo::set_panel(std::vector<std::string> lines) { set_layer(panel_, std::move(lines)); }

void WindowVideo::set_layer(Layer& layer, std::vector<std::string> lines) {
  if (layer.lines == lines) return;
  layer.lines = std::move(lines);
  if (layer.texture) SDL_DestroyTexture(layer.texture);
  layer.texture = nullptr;
  redraw_ = true;
}

void WindowVideo::draw_layer(Layer& layer, const SDL_Rect& picture, bool at_foot) {
  if (layer.lines.empty()) return;
  // The band's message is broken into lines that the picture holds across
  // (a file's name cut off at 320 x 240 could not be read), again whenever
  // the picture's width changes.
  const int columns = at_foot ? overlay_columns(picture.w) : 0;
  if (layer.texture && layer.columns != columns) {
    SDL_DestroyTexture(layer.texture);
    layer.texture = nullptr;
  }
  if (!layer.texture) {
    const OverlayPicture text = draw_overlay_text(at_foot ? wrap_overlay_lines(layer.lines, columns) : layer.lines);
    layer.columns = columns;
    if (text.argb.empty()) return;
    layer.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, text.width,
                                      text.height);
    if (!layer.texture) return;  // the picture goes on without it; the title still says it
    SDL_UpdateTexture(layer.texture, nullptr, text.argb.data(), text.width * static_cast<int>(sizeof(std::uint32_t)));
    SDL_SetTextureBlendMode(layer.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(layer.texture, SDL_ScaleModeNearest);
    layer.w = text.width;
    layer.h = text.height;
  }
  // About the size of the program's own text, smaller where the lines
  // would not fit the picture otherwise.
  const int scale = overlay_scale(layer.w, layer.h, picture.w, picture.h, std::max(1, picture.h / 240));
  const int w = std::min(layer.w * scale, picture.w), h = std::min(layer.h * scale, picture.h);
  const int y = at_foot ? picture.y + picture.h - h : picture.y + (picture.h - h) / 2;
  const SDL_Rect where{picture.x + (picture.w - w) / 2, std::max(picture.y, y), w, h};
  const SDL_Rect from{0, 0, w / scale, h / scale};
  SDL_RenderCopy(renderer_, layer.texture, &from, &where);
}

WindowVideo::Clock::time_point WindowVideo::update(const platform::Machine& machine, Clock::time_point now) {
  if (!redraw_ && !shown_.changed(machine)) return Clock::time_point::max();
  if (shown_.taken() && now - last_draw_ < FRAME_INTERVAL) return last_draw_ + FRAME_INTERVAL;
  machine.display().render(machine.memory(), frame_);
  shown_.take(machine);
  draw();
  last_draw_ = now;
  redraw_ = false;
  spoken_ = true;
  return Clock::time_point::max();
}

SDL_Rect WindowVideo::picture_rect() const {
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  const int unit_h = unit_height(aspect_);
  int w, h;
  if (out_w * unit_h <= out_h * UNIT_W) {  // as large as fits, bars above and below or at the sides
    w = out_w;
    h = out_w * unit_h / UNIT_W;
  } else {
    h = out_h;
    w = out_h * UNIT_W / unit_h;
  }
  return SDL_Rect{(out_w - w) / 2, (out_h - h) / 2, w, h};
}

bool WindowVideo::ensure_texture(SDL_Texture*& texture, int& w, int& h, int want_w, int want_h, int access,
                                 SDL_ScaleMode mode) {
  if (texture && w == want_w && h == want_h) return true;
  if (texture) SDL_DestroyTexture(texture);
  texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, access, want_w, want_h);
  w = texture ? want_w : 0;
  h = texture ? want_h : 0;
  if (texture) SDL_SetTextureScaleMode(texture, mode);
  return texture != nullptr;
}

void WindowVideo::draw() {
  // The frame's 0xRRGGBB values are SDL's RGB888 pixels as they are.
  const bool have_screen = ensure_texture(screen_, screen_w_, screen_h_, frame_.width, frame_.height,
                                          SDL_TEXTUREACCESS_STREAMING, SDL_ScaleModeNearest);
  const SDL_Rect rect = picture_rect();
  SDL_Texture* source = screen_;
  if (have_screen) {
    SDL_UpdateTexture(screen_, nullptr, frame_.pixels.data(), frame_.width * static_cast<int>(sizeof(std::uint32_t)));
    // Pixels are first repeated a whole number of times, to at least the
    // picture's size, and only that is filtered down to it: every edge stays
    // sharp, and the lines of uneven height (200 lines in 240 rows) do not
    // show as bands; only the rows where two lines meet are blended.
    const int fx = whole_factor(rect.w, frame_.width), fy = whole_factor(rect.h, frame_.height);
    const bool exact = rect.w == frame_.width * fx && rect.h == frame_.height * fy;
    const bool enlarged = fx > 1 || fy > 1;
    SDL_SetTextureScaleMode(screen_, enlarged ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    if (!exact && enlarged && !upscale_failed_) {
      if (ensure_texture(upscaled_, upscaled_w_, upscaled_h_, frame_.width * fx, frame_.height * fy,
                         SDL_TEXTUREACCESS_TARGET, SDL_ScaleModeLinear) &&
          SDL_SetRenderTarget(renderer_, upscaled_) == 0) {
        SDL_RenderCopy(renderer_, screen_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        source = upscaled_;
      } else {
        upscale_failed_ = true;  // a renderer without render targets: straight on, sharp but uneven
      }
    }
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (have_screen) SDL_RenderCopy(renderer_, source, nullptr, &rect);
  draw_layer(panel_, rect, false);
  draw_layer(band_, rect, true);
  SDL_RenderPresent(renderer_);
}

}  // namespace host
