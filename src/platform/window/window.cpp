#include "platform/window/window.h"

#include <SDL2/SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/host/host.h"
#include "platform/window/frame_scaler.h"

namespace window {
namespace {

SDL_Window* g_window = nullptr;
// Frames are shown through the window surface (X serves it from shared
// memory): one copy of the frame, scaled by our own scaler in full screen.  An
// accelerated renderer scales instead only where a GPU really drives it; a
// renderer that would rasterise in software is never kept.
bool g_gpuPossible = false;    // a render node exists: a GPU renderer may be real
bool g_gpuRejected = false;    // tried, and it was a software rasteriser
SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_texture = nullptr;
int g_texW = 0, g_texH = 0;
FrameScaler g_scaler;
std::vector<uint8_t> g_convert;  // the scaled frame for a window surface of another pixel format
bool g_fullUpdate = true;        // the bars too need showing (new surface, exposed window)
long long g_presented = 0;
double g_firstPresent = 0, g_lastPresent = 0;
int g_clientW = 800, g_clientH = 600;
bool g_open = false;
bool g_headless = false;
std::deque<Message> g_pending;
bool g_terminationPosted = false;
long long g_tapeStepDone = -1;
RawEventHook g_rawHook = nullptr;
TapeFeedHook g_tapeFeedHook = nullptr;
bool g_tapeAltDown = false;
TextEventHook g_textHook = nullptr;
PointerState g_pointer;
SDL_Cursor* g_colourCursor = nullptr;
SDL_Cursor* g_arrowCursor = nullptr;
bool g_visible = false;
bool g_fullscreen = false;
bool g_grab = false;
// Window moves end without an event of their own: a move counts as ended once
// no further move came for this long, and only then is it reported.
constexpr uint32_t kMoveQuietMs = 250;
bool g_movePending = false;
uint32_t g_lastMoveTicks = 0;
// The headless desktop.
Rect g_hScreen{0, 0, 1920, 1080};
Rect g_hWork{0, 0, 1920, 1080};
Borders g_hBorders{};
int g_hx = 0, g_hy = 0;
long long g_stepLimitHit = 0;

void Push(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0) {
  g_pending.push_back(Message{message, wParam, lParam});
}

int64_t PackPoint(int x, int y) {
  return static_cast<int64_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}

// Mouse positions of the system's events in game coordinates: the frame may
// be shown scaled and letterboxed.
void MouseToGame(SDL_Event* ev) {
  int* x = nullptr;
  int* y = nullptr;
  switch (ev->type) {
    case SDL_MOUSEMOTION: x = &ev->motion.x, y = &ev->motion.y; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: x = &ev->button.x, y = &ev->button.y; break;
    default: return;
  }
  int ww = 0, wh = 0;
  SDL_GetWindowSize(g_window, &ww, &wh);
  if (ww == g_clientW && wh == g_clientH) return;
  WindowToGame(*x, *y, ww, wh, g_clientW, g_clientH, x, y);
}

void TranslateSdlEvent(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_QUIT: Push(kWmClose); break;
    case SDL_WINDOWEVENT:
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_CLOSE: Push(kWmSysCommand, kScClose); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          Push(kWmActivateApp, 1);
          Push(kWmActivate, 1);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          Push(kWmActivate, 0);
          Push(kWmActivateApp, 0);
          break;
        case SDL_WINDOWEVENT_MINIMIZED: Push(kWmSize, kSizeMinimized); break;
        case SDL_WINDOWEVENT_MAXIMIZED: Push(kWmSize, kSizeMaximized); break;
        case SDL_WINDOWEVENT_RESTORED: Push(kWmSize, kSizeRestored); break;
        case SDL_WINDOWEVENT_EXPOSED:
          g_fullUpdate = true;
          Push(kWmPaint);
          break;
        case SDL_WINDOWEVENT_MOVED:
          if (!g_fullscreen) {
            g_movePending = true;
            g_lastMoveTicks = SDL_GetTicks();
          }
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // The bars need drawing anew; the application hears of the new
          // size once it has settled, as the end of a size-move.
          g_fullUpdate = true;
          g_movePending = true;
          g_lastMoveTicks = SDL_GetTicks();
          break;
        default: break;
      }
      break;
    case SDL_KEYDOWN:
      if (!ev.key.repeat && (ev.key.keysym.mod & KMOD_ALT)) {
        SDL_Keycode k = ev.key.keysym.sym;
        if (k == SDLK_RETURN || k == SDLK_KP_ENTER) Push(kWmSysKeyDown, kVkReturn);
        else if (k == SDLK_F4) Push(kWmSysKeyDown, kVkF4);
      }
      break;
    case SDL_TEXTEDITING:
      if (g_textHook) {
        TextEvent t;
        t.composing = true;
        t.utf8 = ev.edit.text;
        t.caret = ev.edit.start;
        t.selection = ev.edit.length;
        g_textHook(t);
      }
      break;
    case SDL_TEXTINPUT:
      if (g_textHook) {
        TextEvent t;
        t.utf8 = ev.text.text;
        g_textHook(t);
      }
      break;
    case SDL_MOUSEMOTION:
      Push(kWmSetCursor);
      Push(kWmMouseMove, 0, PackPoint(ev.motion.x, ev.motion.y));
      break;
    case SDL_MOUSEWHEEL: {
      int notches = ev.wheel.y;
      if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      if (notches != 0) {
        uint32_t delta = static_cast<uint16_t>(static_cast<int16_t>(notches * 120));
        Push(kWmMouseWheel, static_cast<uint64_t>(delta) << 16);
      }
      break;
    }
    default: break;
  }
}

void PumpSystem() {
  // A termination request becomes one immediate close.
  if (host::TerminationRequested() != g_terminationPosted) {
    g_terminationPosted = host::TerminationRequested();
    if (g_terminationPosted) Push(kWmClose);
  }
  if (g_headless) {
    long long step = headless::CurrentStep() + 1;  // the step about to run
    if (g_tapeStepDone != step) {
      g_tapeStepDone = step;
      if (g_tapeFeedHook) g_tapeFeedHook(step);
      for (const headless::TapeEvent& t : headless::Tape()) {
        if (t.step != step) continue;
        if (t.kind == headless::TapeKind::Close) Push(kWmSysCommand, kScClose);
        // Key codes of the left and right Alt, Return, keypad Enter and F4.
        const bool alt = t.a == 0x38 || t.a == 0xB8;
        if (t.kind == headless::TapeKind::KeyUp && alt) g_tapeAltDown = false;
        if (t.kind == headless::TapeKind::KeyDown) {
          if (alt) g_tapeAltDown = true;
          else if (g_tapeAltDown && (t.a == 0x1C || t.a == 0x9C)) Push(kWmSysKeyDown, kVkReturn);
          else if (g_tapeAltDown && t.a == 0x3E) Push(kWmSysKeyDown, kVkF4);
        }
        if ((t.kind == headless::TapeKind::Text || t.kind == headless::TapeKind::Compose) && g_textHook) {
          TextEvent te;
          te.composing = t.kind == headless::TapeKind::Compose;
          te.utf8 = t.text.c_str();
          te.caret = t.a;
          te.selection = t.b;
          g_textHook(te);
        }
      }
    }
  } else if (g_window) {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
      MouseToGame(&ev);
      if (g_rawHook) g_rawHook(&ev);
      TranslateSdlEvent(ev);
    }
    if (g_movePending && g_pending.empty() && SDL_GetTicks() - g_lastMoveTicks >= kMoveQuietMs) {
      g_movePending = false;
      Push(kWmEnterSizeMove);
      Push(kWmExitSizeMove);
    }
  }
}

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

// Whether a GPU may drive an accelerated renderer: only a display server on
// a machine with a render node can have one.  Without it SDL's renderer would
// run OpenGL in a software rasteriser (threads and a compiler resident) just
// to show one frame.
bool OnDisplayServer() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0 ||
                    std::strcmp(driver, "kmsdrm") == 0);
}

bool GpuMayExist() {
  if (!OnDisplayServer()) return false;
  DIR* dir = opendir("/dev/dri");
  if (!dir) return false;
  bool found = false;
  while (dirent* e = readdir(dir)) {
    if (std::strncmp(e->d_name, "renderD", 7) != 0) continue;
    std::string node = std::string("/dev/dri/") + e->d_name;
    int fd = open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

// A renderer that draws through a software rasteriser.
bool RendererIsSoftware(SDL_Renderer* r) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(r, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE) || !(info.flags & SDL_RENDERER_ACCELERATED))
    return true;
  if (!info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const char* name = getString ? reinterpret_cast<const char*>(getString(0x1F01 /* the renderer's name */)) : nullptr;
  if (!name) return true;
  for (const char* soft : {"llvmpipe", "softpipe", "Software", "swrast", "SWR"})
    if (std::strstr(name, soft)) return true;
  return false;
}

void DropRenderer() {
  if (g_texture) SDL_DestroyTexture(g_texture);
  if (g_renderer) SDL_DestroyRenderer(g_renderer);
  g_texture = nullptr;
  g_renderer = nullptr;
  g_texW = g_texH = 0;
  g_fullUpdate = true;
}

bool EnsureRenderer() {
  if (g_renderer) return true;
  if (!g_gpuPossible || g_gpuRejected) return false;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  g_renderer = SDL_CreateRenderer(g_window, -1, SDL_RENDERER_ACCELERATED);
  if (!g_renderer || RendererIsSoftware(g_renderer)) {
    DropRenderer();
    g_gpuRejected = true;
    return false;
  }
  return true;
}

// A session bus to talk to: a named address, or the per-user bus socket.
bool SessionBusExists() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime && access((std::string(runtime) + "/bus").c_str(), F_OK) == 0;
}

bool OpenSdl(std::string_view captionCp932) {
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Losing the focus in full screen switches the game to windowed itself.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The window surface is the system's own (shared memory under X), never a
  // texture of a renderer that SDL would make behind it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Without a session bus the bus library would start one through the X
  // server (a dbus-launch child the start waits for, and a daemon left
  // behind) only for the input method and screen-saver lookups, which find
  // nothing on a fresh bus.  While the video starts, the bus address names a
  // transport that does not exist: the lookups fail at once and are not
  // tried again.  The environment is restored for the processes we start.
  const bool noBus = !SessionBusExists();
  if (noBus) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  const int videoInit = SDL_InitSubSystem(SDL_INIT_VIDEO);
  if (noBus) unsetenv("DBUS_SESSION_BUS_ADDRESS");
  if (videoInit != 0) return false;
  g_gpuRejected = false;
  std::string caption = host::Cp932ToUtf8(captionCp932);
  // A window that may get a GPU renderer is made for OpenGL at once: adding
  // it later would make the system window anew, focus events and all.
  g_gpuPossible = GpuMayExist();
  const Uint32 flags = SDL_WINDOW_HIDDEN | (g_gpuPossible ? SDL_WINDOW_OPENGL : 0);
  g_window = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, g_clientW, g_clientH, flags);
  if (!g_window && g_gpuPossible) {
    g_gpuPossible = false;
    g_window = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, g_clientW, g_clientH,
                                SDL_WINDOW_HIDDEN);
  }
  if (!g_window) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SDL_SetWindowMinimumSize(g_window, g_clientW, g_clientH);
  g_fullUpdate = true;
  host::SetMessageBoxHandler(SdlMessageBox);
  return true;
}

// The frame through the window surface, letterboxed and scaled to it.
void PresentThroughSurface(const uint8_t* bgra, int width, int height, int pitchBytes) {
  SDL_Surface* s = SDL_GetWindowSurface(g_window);
  if (!s || s->w <= 0 || s->h <= 0) return;
  const Viewport v = FrameViewport(s->w, s->h, width, height);
  if (v.w <= 0 || v.h <= 0) return;
  // Bytes B, G, R, A in memory are ARGB8888 words on a little-endian machine;
  // a window of 32-bit pixels in that order takes the frame as it is.
  const Uint32 f = s->format->format;
  const bool direct = f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_RGB888;
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
  if (g_fullUpdate) SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
  uint8_t* pixels = static_cast<uint8_t*>(s->pixels);
  if (direct) {
    g_scaler.Draw(bgra, width, height, pitchBytes, pixels + static_cast<size_t>(v.y) * s->pitch + static_cast<size_t>(v.x) * 4,
                  v.w, v.h, s->pitch);
  } else {
    g_convert.resize(static_cast<size_t>(v.w) * v.h * 4);
    g_scaler.Draw(bgra, width, height, pitchBytes, g_convert.data(), v.w, v.h, v.w * 4);
    SDL_ConvertPixels(v.w, v.h, SDL_PIXELFORMAT_ARGB8888, g_convert.data(), v.w * 4, f,
                      pixels + static_cast<size_t>(v.y) * s->pitch + static_cast<size_t>(v.x) * s->format->BytesPerPixel,
                      s->pitch);
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  if (g_fullUpdate) {
    if (SDL_UpdateWindowSurface(g_window) == 0) g_fullUpdate = false;
  } else {
    SDL_Rect r{v.x, v.y, v.w, v.h};
    SDL_UpdateWindowSurfaceRects(g_window, &r, 1);
  }
}

void PresentThroughRenderer(const uint8_t* bgra, int width, int height, int pitchBytes) {
  if (!g_texture || g_texW != width || g_texH != height) {
    if (g_texture) SDL_DestroyTexture(g_texture);
    g_texture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    g_texW = width;
    g_texH = height;
  }
  if (!g_texture) return;
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(g_renderer, &ow, &oh);
  const Viewport v = FrameViewport(ow, oh, width, height);
  const SDL_Rect dst{v.x, v.y, v.w, v.h};
  SDL_UpdateTexture(g_texture, nullptr, bgra, pitchBytes);
  SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
  SDL_RenderClear(g_renderer);
  SDL_RenderCopy(g_renderer, g_texture, nullptr, &dst);
  SDL_RenderPresent(g_renderer);
}

// What the run cost the process: its peak resident memory, its threads now,
// and every shared library it has mapped (one line each, by file name).
void WriteProcessStats(FILE* out) {
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    long peak = -1, threads = -1;
    while (std::fgets(line, sizeof line, status)) {
      std::sscanf(line, "VmHWM: %ld", &peak);
      std::sscanf(line, "Threads: %ld", &threads);
    }
    std::fclose(status);
    std::fprintf(out, "peak-kib %ld\nthreads %ld\n", peak, threads);
  }
  if (FILE* maps = std::fopen("/proc/self/maps", "r")) {
    std::vector<std::string> names;
    char line[4096];
    while (std::fgets(line, sizeof line, maps)) {
      const char* slash = std::strrchr(line, '/');
      if (!slash || !std::strstr(slash, ".so")) continue;
      std::string name(slash + 1);
      while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    std::fclose(maps);
    for (const std::string& n : names) std::fprintf(out, "library %s\n", n.c_str());
  }
}

void WriteStats() {
  const std::string& path = host::Settings().statsPath;
  if (path.empty()) return;
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    std::fprintf(f, "presented %lld\nseconds %.6f\n", g_presented, g_presented > 1 ? g_lastPresent - g_firstPresent : 0.0);
    WriteProcessStats(f);
    std::fclose(f);
  }
}

}  // namespace

bool Open(std::string_view captionCp932, int clientWidth, int clientHeight) {
  if (g_open) return true;
  g_clientW = clientWidth;
  g_clientH = clientHeight;
  g_stepLimitHit = 0;
  g_visible = false;
  g_tapeAltDown = false;
  host::InstallTerminationHandler();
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
  g_visible = true;
  if (g_window) SDL_ShowWindow(g_window);
}

void Hide() {
  g_visible = false;
  if (g_window) SDL_HideWindow(g_window);
}

bool IsVisible() { return g_open && g_visible; }

bool HasFocus() { return !g_window || (SDL_GetWindowFlags(g_window) & SDL_WINDOW_INPUT_FOCUS) != 0; }

void Raise() {
  if (g_window) SDL_RaiseWindow(g_window);
}

void SetCaption(std::string_view captionCp932) {
  if (g_window) SDL_SetWindowTitle(g_window, host::Cp932ToUtf8(captionCp932).c_str());
}

void Close() {
  if (!g_open) return;
  WriteStats();
  g_presented = 0;
  host::SetMessageBoxHandler(nullptr);
  DropRenderer();
  if (g_colourCursor) SDL_FreeCursor(g_colourCursor);
  if (g_arrowCursor) SDL_FreeCursor(g_arrowCursor);
  g_colourCursor = g_arrowCursor = nullptr;
  g_pointer = PointerState{};
  if (g_window) SDL_DestroyWindow(g_window);
  g_window = nullptr;
  g_convert = std::vector<uint8_t>();
  if (!g_headless) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  g_open = false;
  g_visible = false;
  g_fullscreen = false;
  g_grab = false;
  g_movePending = false;
}

bool IsOpen() { return g_open; }
bool IsHeadless() { return g_headless; }

bool ShowsOnDisplay() { return !g_headless && g_window && OnDisplayServer(); }

void SetRawEventHook(RawEventHook hook) { g_rawHook = hook; }
void SetTapeFeedHook(TapeFeedHook hook) { g_tapeFeedHook = hook; }

void PostInternalClose() { Push(kWmClose); }

bool PollMessage(Message* m) {
  PumpSystem();
  if (g_pending.empty()) return false;
  *m = g_pending.front();
  g_pending.pop_front();
  return true;
}

bool WaitMessage(Message* m, double timeoutSeconds) {
  if (PollMessage(m)) return true;
  if (g_headless || !g_window) return false;
  int ms = timeoutSeconds > 0 ? static_cast<int>(timeoutSeconds * 1000.0) : 0;
  // Wake at least every quiet period so a finished window move is reported.
  if (ms > static_cast<int>(kMoveQuietMs)) ms = kMoveQuietMs;
  SDL_Event ev;
  if (SDL_WaitEventTimeout(&ev, ms)) {
    MouseToGame(&ev);
    if (g_rawHook) g_rawHook(&ev);
    TranslateSdlEvent(ev);
  }
  return PollMessage(m);
}

void InjectMessage(const Message& m) { g_pending.push_back(m); }

void SetTextEventHook(TextEventHook hook) { g_textHook = hook; }

void SetPointerArrow() {
  g_pointer.arrow = true;
  ++g_pointer.generation;
  if (g_headless || !g_window) return;
  if (!g_arrowCursor) g_arrowCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  if (g_arrowCursor) SDL_SetCursor(g_arrowCursor);
}

void SetPointerImage(const uint32_t* argb, int width, int height, int hotX, int hotY) {
  if (!argb || width <= 0 || height <= 0) return;
  g_pointer.arrow = false;
  g_pointer.width = width;
  g_pointer.height = height;
  g_pointer.hotX = hotX;
  g_pointer.hotY = hotY;
  ++g_pointer.generation;
  if (g_headless || !g_window) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), width, height, 32,
                                                            width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return;
  SDL_Cursor* cursor = SDL_CreateColorCursor(surface, std::clamp(hotX, 0, width - 1), std::clamp(hotY, 0, height - 1));
  SDL_FreeSurface(surface);
  if (!cursor) return;
  SDL_SetCursor(cursor);
  if (g_colourCursor) SDL_FreeCursor(g_colourCursor);
  g_colourCursor = cursor;
}

void ShowPointer(bool on) {
  g_pointer.visible = on;
  if (g_headless || !g_window) return;
  SDL_ShowCursor(on ? SDL_ENABLE : SDL_DISABLE);
}

PointerState CurrentPointer() { return g_pointer; }

bool PointerOverClient() {
  if (g_headless || !g_window) return true;
  return SDL_GetMouseFocus() == g_window && SDL_GetKeyboardFocus() == g_window;
}

void SetTextEntry(bool on) {
  if (g_headless || !g_window) return;
  if (on) SDL_StartTextInput();
  else SDL_StopTextInput();
}

void ClearMessages() {
  g_pending.clear();
  g_movePending = false;
}

bool PollEvent(Event* e) {
  Message m;
  while (PollMessage(&m)) {
    switch (m.message) {
      case kWmSysCommand:
        if (m.wParam == kScClose) { *e = Event{EventKind::UserClose}; return true; }
        break;
      case kWmClose: *e = Event{EventKind::InternalClose}; return true;
      case kWmActivate: *e = Event{EventKind::Activate, m.wParam != 0 ? 1 : 0}; return true;
      case kWmSize:
        if (m.wParam == kSizeMinimized) { *e = Event{EventKind::Minimize}; return true; }
        if (m.wParam == kSizeRestored) { *e = Event{EventKind::Restore}; return true; }
        break;
      case kWmPaint: *e = Event{EventKind::Expose}; return true;
      default: break;
    }
  }
  return false;
}

void GetPosition(int* x, int* y) {
  int px = g_hx, py = g_hy;
  if (g_window) {
    Borders b = GetBorders();
    SDL_GetWindowPosition(g_window, &px, &py);
    px -= b.left;
    py -= b.top;
  }
  if (x) *x = px;
  if (y) *y = py;
}

void SetPosition(int x, int y) {
  g_hx = x;
  g_hy = y;
  if (g_window) {
    Borders b = GetBorders();
    SDL_SetWindowPosition(g_window, x + b.left, y + b.top);
  }
}

void GetClientSize(int* width, int* height) {
  int w = g_fullscreen ? g_hScreen.w : g_clientW, h = g_fullscreen ? g_hScreen.h : g_clientH;
  if (g_window) SDL_GetWindowSize(g_window, &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

Borders GetBorders() {
  if (!g_window) return g_hBorders;
  Borders b;
  if (SDL_GetWindowBordersSize(g_window, &b.top, &b.left, &b.bottom, &b.right) != 0) b = Borders{};
  return b;
}

Rect ScreenBounds() {
  if (!g_window) return g_hScreen;
  SDL_Rect r;
  int d = SDL_GetWindowDisplayIndex(g_window);
  if (SDL_GetDisplayBounds(d < 0 ? 0 : d, &r) != 0) return Rect{0, 0, g_clientW, g_clientH};
  return Rect{r.x, r.y, r.w, r.h};
}

Rect WorkArea() {
  if (!g_window) return g_hWork;
  SDL_Rect r;
  int d = SDL_GetWindowDisplayIndex(g_window);
  if (SDL_GetDisplayUsableBounds(d < 0 ? 0 : d, &r) != 0) return ScreenBounds();
  return Rect{r.x, r.y, r.w, r.h};
}

void SetHeadlessDesktop(const Rect& screen, const Rect& workArea, const Borders& borders) {
  g_hScreen = screen;
  g_hWork = workArea;
  g_hBorders = borders;
}

bool SetFullscreen(bool on) {
  if (g_window && SDL_SetWindowFullscreen(g_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
  g_fullscreen = on;
  g_fullUpdate = true;
  g_movePending = false;
  return true;
}

bool IsFullscreen() { return g_fullscreen; }

void SetGrab(bool on) {
  g_grab = on;
  if (g_window) SDL_SetWindowGrab(g_window, on ? SDL_TRUE : SDL_FALSE);
}

bool IsGrabbed() { return g_grab; }

void WarpMouse(int x, int y) {
  if (!g_window) return;
  int ww = 0, wh = 0, wx = x, wy = y;
  SDL_GetWindowSize(g_window, &ww, &wh);
  GameToWindow(x, y, ww, wh, g_clientW, g_clientH, &wx, &wy);
  SDL_WarpMouseInWindow(g_window, wx, wy);
}

void NoteStep(long long step) {
  headless::NoteStep(step);
  long long limit = host::Settings().steps;
  if (limit >= 0 && step >= limit && g_stepLimitHit == 0) {
    g_stepLimitHit = step;
    Push(kWmClose);
  }
}

bool StepLimitReached() { return g_stepLimitHit != 0; }

int HarnessExitCode(int code) { return g_stepLimitHit != 0 ? 0 : code; }

void PresentFrame(const uint8_t* bgra, int width, int height, int pitchBytes) {
  if (g_headless || !g_window) {
    headless::PresentFrame(bgra, width, height, pitchBytes);
    return;
  }
  if (!bgra || width <= 0 || height <= 0) return;
  int ww = 0, wh = 0;
  SDL_GetWindowSize(g_window, &ww, &wh);
  // Scaling is the renderer's only use: a frame shown 1:1 (windowed, or a
  // desktop of the frame's size) goes through the surface in any case.
  const bool scaled = ww != width || wh != height;
  if (g_fullscreen && scaled && EnsureRenderer()) {
    PresentThroughRenderer(bgra, width, height, pitchBytes);
  } else {
    if (g_renderer) DropRenderer();
    PresentThroughSurface(bgra, width, height, pitchBytes);
  }
  const double now = host::NowSeconds();
  if (g_presented++ == 0) g_firstPresent = now;
  g_lastPresent = now;
  // Captures work with the real window too.
  if (host::IsCaptureStep(headless::CurrentStep())) headless::PresentFrame(bgra, width, height, pitchBytes);
}

}  // namespace window
