// Message boxes.  Without a display (or before one is open) a box is printed
// to standard error and answered from ZORVELT_MSGBOX, so nothing blocks.
#include <cstdio>
#include <mutex>

#include "platform/host/host.h"

namespace host {
namespace {

// Guards the handler and the record, and is not held while a box is being answered.
std::mutex g_lock;
MessageBoxHandler g_handler = nullptr;
std::vector<RecordedMessageBox> g_recorded;

bool HasButton(unsigned type, int id) {
  // The low four bits choose the button set and the icon bits are masked off: 0x24 gives 4,
  // Yes/No.
  switch (type & 0xF) {
    case 0: return id == kIdOk;
    case 1: return id == kIdOk || id == kIdCancel;
    case 2: return id == kIdAbort || id == kIdRetry || id == kIdIgnore;
    case 3: return id == kIdYes || id == kIdNo || id == kIdCancel;
    case 4: return id == kIdYes || id == kIdNo;
    case 5: return id == kIdRetry || id == kIdCancel;
    default: return id == kIdOk;
  }
}

int FirstButton(unsigned type) {
  switch (type & 0xF) {
    case 2: return kIdAbort;
    case 3:
    case 4: return kIdYes;
    case 5: return kIdRetry;
    default: return kIdOk;
  }
}

}  // namespace

int HeadlessMessageBoxAnswer(unsigned type) {
  const std::string& a = Settings().msgboxAnswer;
  int wanted = a == "ok" ? kIdOk : a == "cancel" ? kIdCancel : a == "yes" ? kIdYes : a == "no" ? kIdNo : 0;
  // A configured answer counts only if the box has that button: "ok" on a Yes/No box falls through
  // to Yes. Unknown or unset answers give 0, which is no button id.
  if (wanted && HasButton(type, wanted)) return wanted;
  return FirstButton(type);
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_handler = handler;
}

int ShowMessageBox(std::string_view textCp932, std::string_view captionCp932, unsigned type) {
  std::string text = Cp932ToUtf8(textCp932);
  std::string caption = Cp932ToUtf8(captionCp932);
  MessageBoxHandler handler;
  {
    // The handler is copied out and called without the lock, since a box can wait for the user and
    // the handler may show another box, which would deadlock on this non-recursive mutex.
    std::lock_guard<std::mutex> lock(g_lock);
    handler = g_handler;
  }
  std::fprintf(stderr, "message box [%s] (type 0x%X): %s\n", caption.c_str(), type, text.c_str());
  int answer = handler ? handler(text, caption, type) : HeadlessMessageBoxAnswer(type);
  std::lock_guard<std::mutex> lock(g_lock);
  // Recorded once answered, so a box shown from inside the handler is listed before the outer one.
  g_recorded.push_back(RecordedMessageBox{text, caption, type, answer});
  return answer;
}

const std::vector<RecordedMessageBox>& RecordedMessageBoxes() { return g_recorded; }

void ClearRecordedMessageBoxes() {
  std::lock_guard<std::mutex> lock(g_lock);
  g_recorded.clear();
}

}  // namespace host
