// The one error reporter: a message box unless the kind is silent, and with
// quit a stop that nothing runs past (the fatal flag), a pause and the close.
#include "files/files.h"
#include "platform/host/host.h"

#include <cstring>
#include <string>

int FatalErrorRaised = 0;

namespace {

PauseHook pauseHook = nullptr;
PostCloseHook postCloseHook = nullptr;
CaptionHook captionHook = nullptr;

constexpr size_t kMessageCapacity = 1024;

// The format with "%s" standing for the file name (a second "%s" stands for
// nothing) and "%%" for '%'.  Nothing else in the format is interpreted, so
// any text is safe to pass.
std::string FormatMessage(const char* format, const char* fileName) {
  std::string out;
  bool used = false;
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      if (!used) out += fileName;
      used = true;
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// Cut to the message capacity at a character boundary.
void CutMessage(std::string* text) {
  size_t n = 0;
  while (n < text->size()) {
    size_t step = (host::IsCp932Lead(static_cast<unsigned char>((*text)[n])) && n + 1 < text->size()) ? 2 : 1;
    if (n + step > kMessageCapacity - 1) break;
    n += step;
  }
  text->resize(n);
}

}  // namespace

void SetReportErrorHooks(PauseHook pause, PostCloseHook postClose, CaptionHook caption) {
  pauseHook = pause;
  postCloseHook = postClose;
  captionHook = caption;
}

const char* ErrorBoxCaption() {
  const char* caption = captionHook ? captionHook() : nullptr;
  return caption ? caption : "";
}

int ReportError(int quit, uint32_t kind, const char* format, const char* fileName) {
  if (!format) format = "";
  std::string text;
  if (fileName) {
    const char* folder = GameFolder();
    size_t n = std::strlen(folder);
    if (n && strncasecmp(fileName, folder, n) == 0 && (fileName[n] == '\\' || fileName[n] == '/'))
      fileName += n + 1;
    text = FormatMessage(format, fileName);
  } else {
    text = format;
  }
  CutMessage(&text);
  if (kind & kReportBoxMask) {
    ShowMessageBox(nullptr, text.c_str(), ErrorBoxCaption(), kMbSystemModal | kMbIconError);
  }
  if (!quit) return 0;
  FatalErrorRaised = 1;
  if (pauseHook) pauseHook(1);
  return postCloseHook ? postCloseHook() : 1;
}

int ShowMessageBox(void*, const char* text, const char* caption, unsigned type) {
  return host::ShowMessageBox(text ? text : "", caption ? caption : "", type);
}
