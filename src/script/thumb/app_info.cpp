// The application strings and values the scripts read and change; code 0 is
// the window caption, code 512 the alternate data folder.
#include <cstring>

#include "files/files.h"
#include "script/thumb/thumb.h"
#include "script/vm/vm.h"
#include "shell/core/core.h"

// Keeps a fixed table of coded entries, each either a string or a number, behind typed accessors
// that refuse the wrong kind. The two script commands try the number accessor first and go on to
// the string one when it refuses; during a replay neither touches registers or entries. The
// alternate data folder is the exception to the table: reads of it ask the file layer.
void (*AppCaptionChanged)(const char* caption) = nullptr;

namespace {

struct AppInfoEntry {
  int32_t code;
  bool isString;
  char text[kAppInfoStringSize];
  int32_t value;
};

AppInfoEntry g_info[] = {
    {0, true, "", 0},     {256, true, "", 0},   {257, true, "", 0},   {258, false, "", 1},  {259, false, "", 0},
    {512, true, "", 0},   {513, true, "", 0},   {514, false, "", 0},  {515, false, "", 0},  {768, true, "", 0},
    {769, true, "", 0},   {770, false, "", 0},  {771, false, "", 0},  {1024, true, "", 0},  {1025, true, "", 0},
    {1026, false, "", 0}, {1027, false, "", 0}, {1280, true, "", 0},  {1281, true, "", 0},  {1536, true, "", 0},
    {1537, true, "", 0},  {1792, true, "", 0},  {4096, true, "", 0},  {4352, true, "", 0},  {4608, true, "", 0},
    {4864, true, "", 0},  {5120, true, "", 0},
};

AppInfoEntry* Find(int32_t code) {
  for (AppInfoEntry& e : g_info)
    if (e.code == code) return &e;
  return nullptr;
}

// Writes the table directly, without the kind check or the caption callback of SetAppInfoString.
// An unknown code is ignored.
void Set(int32_t code, const char* text) {
  if (AppInfoEntry* e = Find(code)) CopyWholeChars(e->text, sizeof e->text, text);
}

}  // namespace

const char* GetAppInfoString(int32_t code) {
  const AppInfoEntry* e = Find(code);
  if (!e || !e->isString) return nullptr;
  return code == 512 ? AltFolder() : e->text;
}

int GetAppInfoValue(int32_t code, int32_t* out) {
  const AppInfoEntry* e = Find(code);
  if (!e || e->isString) return 0;
  *out = e->value;
  return 1;
}

int SetAppInfoString(int32_t code, const char* text) {
  AppInfoEntry* e = Find(code);
  if (!e || !e->isString) return 0;
  if (code == 512) {
    // The file layer keeps the folder, and refuses one outside the game folder.
    SetAltFolder(text);
    // The entry takes what the file layer now reports, not the requested text, so a refused folder
    // is not recorded here. The result is 1 either way.
    CopyWholeChars(e->text, sizeof e->text, AltFolder());
    return 1;
  }
  CopyWholeChars(e->text, sizeof e->text, text);
  if (code == 0 && AppCaptionChanged) AppCaptionChanged(e->text);
  return 1;
}

int SetAppInfoValue(int32_t code, int32_t value) {
  AppInfoEntry* e = Find(code);
  if (!e || e->isString) return 0;
  e->value = value;
  return 1;
}

void SetAppInfoDefaults(const char* title, const char* copyright, const char* webAddress) {
  for (AppInfoEntry& e : g_info) {
    e.text[0] = 0;
    e.value = 0;
  }
  Set(0, title);
  Set(256, "%s Ver.%d.%02d");
  Set(257, title);
  // The lookup is not checked, so code 258 must stay in the table.
  Find(258)->value = 1;
  Set(1280, "%s");
  Set(1281, copyright);
  Set(1536, "%s");
  Set(1537, webAddress);
}

void CmdGetAppInfo(const char* args) {
  int32_t code = -1, r = -1, cells = 0;
  // The nested calls run from the inside out, reading code, register and cell count in that order.
  CalcExpression(CalcExpression(CalcExpression(args, &code), &r), &cells);
  if (InReplay() || r < 0 || cells <= 0) return;
  int32_t v = 0;
  if (GetAppInfoValue(code, &v)) {
    SetGlobalRegister(r, v);
    return;
  }
  const char* text = GetAppInfoString(code);
  if (!text) return;
  char out[kAppInfoStringSize];
  // A register cell holds four bytes, so 3 cells give room for 12. The 64-bit product cannot
  // overflow, and the buffer size caps it.
  const int64_t room = int64_t{cells} * 4;
  CopyWholeChars(out, static_cast<size_t>(room < int64_t{sizeof out} ? room : int64_t{sizeof out}), text);
  WriteRegisterString(r, out, std::strlen(out));
}

void CmdSetAppInfo(const char* args) {
  int32_t code = -1, r = -1;
  CalcExpression(CalcExpression(args, &code), &r);
  if (InReplay() || r < 0) return;
  // A refusal means a string or unknown code, so the same register is then read as the start of a
  // string.
  if (SetAppInfoValue(code, GetGlobalRegister(r))) return;
  char text[1024];
  ReadRegisterString(r, text, sizeof text);
  SetAppInfoString(code, text);
}
