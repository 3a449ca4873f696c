// The least an SDL program does, for the window's figures to be read beside
// (bench/window_figures.sh builds it and runs it like bobblekin):
//
//   sdl_reference window   a window that waits for events, and nothing else
//   sdl_reference audio    the same with an audio device open and playing
//                          silence: what the device's own thread costs
//   sdl_reference beep     the same, and each key starts a 100 ms tone in the
//                          very next buffer the device takes
//
// The device is opened as bobblekin opens its own (48,000 Hz, mono, 16-bit,
// 480-sample buffers), so the two are compared at the same buffer size.
#include <SDL.h>
#include <stdio.h>
#include <string.h>

enum { RATE = 48000, DEVICE_SAMPLES = 480, TONE_SAMPLES = RATE / 10, HALF_WAVE = RATE / 1000 / 2 };

static SDL_atomic_t tone_asked;
static int tone_left;  // the device's thread alone

static void fill(void* unused, Uint8* stream, int bytes) {
  (void)unused;
  Sint16* out = (Sint16*)stream;
  const int samples = bytes / (int)sizeof(Sint16);
  if (SDL_AtomicSet(&tone_asked, 0)) tone_left = TONE_SAMPLES;
  for (int i = 0; i < samples; ++i) {
    if (tone_left > 0) {
      const int played = TONE_SAMPLES - tone_left--;
      out[i] = (played / HALF_WAVE) % 2 ? -8000 : 8000;
    } else {
      out[i] = 0;
    }
  }
}

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "window";
  const int audio = strcmp(mode, "audio") == 0 || strcmp(mode, "beep") == 0;
  if (strcmp(mode, "window") != 0 && !audio) {
    fprintf(stderr, "sdl_reference: the mode is window, audio or beep\n");
    return 2;
  }
  if (SDL_Init(SDL_INIT_VIDEO | (audio ? SDL_INIT_AUDIO : 0)) != 0) {
    fprintf(stderr, "sdl_reference: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("sdl_reference", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 400, 0);
  if (!window) {
    fprintf(stderr, "sdl_reference: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer) {
    SDL_SetRenderDrawColor(renderer, 80, 80, 160, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
  }
  SDL_AudioDeviceID device = 0;
  if (audio) {
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = DEVICE_SAMPLES;
    want.callback = fill;
    device = SDL_OpenAudioDevice(NULL, 0, &want, NULL, 0);
    if (!device) {
      fprintf(stderr, "sdl_reference: %s\n", SDL_GetError());
      return 1;
    }
    SDL_PauseAudioDevice(device, 0);
  }
  SDL_Event event;
  while (SDL_WaitEvent(&event)) {
    if (event.type == SDL_QUIT) break;
    if (event.type == SDL_KEYDOWN && !event.key.repeat && strcmp(mode, "beep") == 0) SDL_AtomicSet(&tone_asked, 1);
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED && renderer) {
      SDL_RenderClear(renderer);
      SDL_RenderPresent(renderer);
    }
  }
  if (device) SDL_CloseAudioDevice(device);
  SDL_Quit();
  return 0;
}
