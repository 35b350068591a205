#include "platform/window/window.h"

#include <SDL2/SDL.h>

#include <csignal>
#include <cstdio>
#include <deque>
#include <string>

#include "platform/headless/headless.h"
#include "platform/host/host.h"

namespace window {
namespace {

SDL_Window* g_window = nullptr;
SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_texture = nullptr;
int g_texW = 0, g_texH = 0;
int g_clientW = 800, g_clientH = 600;
bool g_open = false;
bool g_headless = false;
std::deque<Event> g_pending;
volatile std::sig_atomic_t g_signalled = 0;
long long g_tapeStepDone = -1;
RawEventHook g_rawHook = nullptr;

void OnSignal(int) { g_signalled = 1; }

int SdlMessageBox(const std::string& text, const std::string& caption, unsigned type) {
  SDL_MessageBoxButtonData buttons[3];
  int n = 0;
  auto add = [&](int id, const char* label) {
    buttons[n].flags = n == 0 ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
    buttons[n].buttonid = id;
    buttons[n].text = label;
    ++n;
  };
  switch (type & 0xF) {
    case 1: add(host::kIdOk, "OK"); add(host::kIdCancel, "Cancel"); break;
    case 2: add(host::kIdAbort, "Abort"); add(host::kIdRetry, "Retry"); add(host::kIdIgnore, "Ignore"); break;
    case 3: add(host::kIdYes, "Yes"); add(host::kIdNo, "No"); add(host::kIdCancel, "Cancel"); break;
    case 4: add(host::kIdYes, "Yes"); add(host::kIdNo, "No"); break;
    case 5: add(host::kIdRetry, "Retry"); add(host::kIdCancel, "Cancel"); break;
    default: add(host::kIdOk, "OK"); break;
  }
  unsigned icon = type & 0xF0;
  SDL_MessageBoxData data{};
  data.flags = icon == 0x10 ? SDL_MESSAGEBOX_ERROR : icon == 0x30 ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
  data.window = g_window;
  data.title = caption.c_str();
  data.message = text.c_str();
  data.numbuttons = n;
  data.buttons = buttons;
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0) return host::HeadlessMessageBoxAnswer(type);
  return pressed;
}

bool OpenSdl(std::string_view captionCp932) {
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  std::string caption = host::Cp932ToUtf8(captionCp932);
  g_window = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, g_clientW, g_clientH,
                              SDL_WINDOW_HIDDEN);
  if (!g_window) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  g_renderer = SDL_CreateRenderer(g_window, -1, SDL_RENDERER_ACCELERATED);
  if (!g_renderer) g_renderer = SDL_CreateRenderer(g_window, -1, SDL_RENDERER_SOFTWARE);
  if (!g_renderer) {
    SDL_DestroyWindow(g_window);
    g_window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SDL_RenderSetLogicalSize(g_renderer, g_clientW, g_clientH);
  host::SetMessageBoxHandler(SdlMessageBox);
  return true;
}

}  // namespace

bool Open(std::string_view captionCp932, int clientWidth, int clientHeight) {
  if (g_open) return true;
  g_clientW = clientWidth;
  g_clientH = clientHeight;
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  g_headless = host::ActiveBackend() == host::BackendKind::Headless;
  if (!g_headless && !OpenSdl(captionCp932)) {
    std::fprintf(stderr, "no display could be opened (%s): running headless\n", SDL_GetError());
    g_headless = true;
  }
  if (g_headless) {
    host::SetActiveBackend(host::BackendKind::Headless);
    host::SetVirtualClock(true);
  }
  g_open = true;
  return true;
}

void Show() {
  if (g_window) SDL_ShowWindow(g_window);
}

void SetCaption(std::string_view captionCp932) {
  if (g_window) SDL_SetWindowTitle(g_window, host::Cp932ToUtf8(captionCp932).c_str());
}

void Close() {
  if (!g_open) return;
  host::SetMessageBoxHandler(nullptr);
  if (g_texture) SDL_DestroyTexture(g_texture);
  if (g_renderer) SDL_DestroyRenderer(g_renderer);
  if (g_window) SDL_DestroyWindow(g_window);
  g_texture = nullptr;
  g_renderer = nullptr;
  g_window = nullptr;
  if (!g_headless) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  g_open = false;
}

bool IsOpen() { return g_open; }
bool IsHeadless() { return g_headless; }

void SetRawEventHook(RawEventHook hook) { g_rawHook = hook; }

void PostInternalClose() { g_pending.push_back(Event{EventKind::InternalClose, 0, 0}); }

bool PollEvent(Event* e) {
  if (g_signalled) {
    g_signalled = 0;
    g_pending.push_back(Event{EventKind::InternalClose, 0, 0});
  }
  if (g_headless) {
    long long step = headless::CurrentStep() + 1;  // the step about to run
    if (g_tapeStepDone != step) {
      g_tapeStepDone = step;
      for (const headless::TapeEvent& t : headless::Tape())
        if (t.step == step && t.kind == headless::TapeKind::Close) g_pending.push_back(Event{EventKind::UserClose});
    }
  } else if (g_window) {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
      if (g_rawHook) g_rawHook(&ev);
      if (ev.type == SDL_QUIT) {
        g_pending.push_back(Event{EventKind::InternalClose});
      } else if (ev.type == SDL_WINDOWEVENT) {
        switch (ev.window.event) {
          case SDL_WINDOWEVENT_CLOSE: g_pending.push_back(Event{EventKind::UserClose}); break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: g_pending.push_back(Event{EventKind::Activate, 1}); break;
          case SDL_WINDOWEVENT_FOCUS_LOST: g_pending.push_back(Event{EventKind::Activate, 0}); break;
          case SDL_WINDOWEVENT_MINIMIZED: g_pending.push_back(Event{EventKind::Minimize}); break;
          case SDL_WINDOWEVENT_RESTORED: g_pending.push_back(Event{EventKind::Restore}); break;
          case SDL_WINDOWEVENT_EXPOSED: g_pending.push_back(Event{EventKind::Expose}); break;
          default: break;
        }
      }
    }
  }
  if (g_pending.empty()) return false;
  *e = g_pending.front();
  g_pending.pop_front();
  return true;
}

void PresentFrame(const uint8_t* bgra, int width, int height, int pitchBytes) {
  if (g_headless || !g_renderer) {
    headless::PresentFrame(bgra, width, height, pitchBytes);
    return;
  }
  if (!g_texture || g_texW != width || g_texH != height) {
    if (g_texture) SDL_DestroyTexture(g_texture);
    // Bytes B, G, R, A in memory are ARGB8888 words on a little-endian machine.
    g_texture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    g_texW = width;
    g_texH = height;
  }
  if (!g_texture) return;
  SDL_UpdateTexture(g_texture, nullptr, bgra, pitchBytes);
  SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
  SDL_RenderClear(g_renderer);
  SDL_RenderCopy(g_renderer, g_texture, nullptr, nullptr);
  SDL_RenderPresent(g_renderer);
  // Captures work with the real window too.
  if (host::IsCaptureStep(headless::CurrentStep())) headless::PresentFrame(bgra, width, height, pitchBytes);
}

}  // namespace window
