// Pages of the story: the page index (where each page's IPageStart line is),
// the back-log history of the pages begun, the choices taken, the skip and
// auto flags, the page start and end commands with the back-log replay, the
// music record and the quick-save ring that the page snapshot depends on,
// and the back-log window command.
//
// Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "script/save/save.h"

// ---- Page index ---------------------------------------------------------------
constexpr int kPageCount = 32000;
constexpr uint32_t kPageInfoFileSize = 8 + 3 * kPageCount * 4;  // 384008

extern int32_t PageIndexKeys[kPageCount];        // catalogue key of the page's script
extern int32_t PageIndexOffsets[kPageCount];     // byte offset of its IPageStart line
extern int32_t PageIndexAttributes[kPageCount];  // its PageAttribute

// Fills the index from "PageInfo" (category Dat) or by scanning every
// catalogued script.  Returns 1.
int LoadPageIndex();
// Takes a PageInfo file's bytes; false (index untouched) unless the size fits.
bool ReadPageInfo(const uint8_t* data, size_t size);
// Enters every "IPageStart page, attribute" of a script text (length bytes,
// not necessarily terminated) into the index under the catalogue key.
// Returns the number of pages entered.
int ScanScriptPages(const char* text, size_t length, int32_t key);
// The page's IPageStart line in the text of the current script slot, or null
// when the page is outside the index or its offset outside the text.  The
// page's attribute goes to *outAttribute when given.
const char* LocatePageText(int32_t page, int32_t* outAttribute);
// The page's attribute (0 outside the index).
int32_t PageAttributeOf(int32_t page);
void ClearPageIndex();

// ---- Page state ---------------------------------------------------------------
constexpr int kPageHistorySize = 12000;

extern int32_t GlobalPageMode;  // ORed into every page's attribute (0x10000, 0x20000)
// Page number in bits 0..27 and the history tag in bits 28..31; -1 after a
// page ended.
extern int32_t CurrentPage;
extern int32_t PageHistoryTag;
extern uint32_t PageHistoryEntries[kPageHistorySize];
extern int8_t PageHistoryChoices[kPageHistorySize];  // -1 = no choice taken
extern int32_t PageHistoryCount;
extern int32_t HistoryReplayIndex;
extern int32_t PageCounter;
extern int32_t PreviousPageRead;  // CurrentPageRead lives with the message settings
extern char PageHookScript[260];
extern char PageHookLabel[256];
extern int32_t ReplayTextWindowCell, ReplayTargetPage, ReplayPageTag;
extern int32_t AutoWaitTimer;
extern int32_t KeyWaitIconPoints[4][2];
// 1 once a page start captured the snapshot.
extern int32_t PageStarted;

// The measured frame rate for the auto mode's timer (null or <= 0: 60).
extern float (*PageFrameRateSource)();

// Catalogue key of a script: the first used entry whose name begins with the
// script's base name up to and including the dot of its extension; 0 none.
int32_t FindScriptCatalogKey(const char* scriptName);
// The history steps of a page start for the page word `page` whose script
// has catalogue key `key` (cut a revisited page, make room, append).
void EnterPageInHistory(uint32_t page, int32_t key);
// 1 while a back-log replay runs in the current context and its page counter
// has reached the page it was asked to show.
int ReplayReachedTarget();
// op 1 ORs, op 2 clears, any other op assigns; then the page bits follow the
// mode bits (0x200 = 0x20000, 0x100 = 0x10000).
void UpdateSkipFlags(uint32_t flags, int op);

// ---- Music record ---------------------------------------------------------------
// The SoundKind found (and BgmState recorded), or 0.
int SetCurrentMusicRecord(const char* name, int channel, int loopStart, int loopEnd, int left, int right);
void ClearCurrentMusicRecord();

// ---- Quick-save ring --------------------------------------------------------------
constexpr int kQuickSaveRingSize = 45;
constexpr uint32_t kQuickSaveRingFileSize = 9633812;
struct QuickSaveRingState {
  uint32_t entries[kQuickSaveRingSize][kPageSnapshotWords];  // oldest first
  SaveTime times[kQuickSaveRingSize];
  int32_t count, position;
  int32_t pushed;  // 1 pushed on this page, -1 after a ring load, 0 otherwise
};
extern QuickSaveRingState QuickSaveRing;
extern int32_t QuickSaveSetting;
void EmptyQuickSaveRing();
// Index of the entry written, -1 when refused.
int StoreSnapshotInRing(int n);
// 1 when the ring was filled from the ring file (which is then deleted).
int ReadQuickSaveRingFile();
// Checks a ring file's bytes (scrambled, as read) and, when valid, fills the
// ring.  The bytes may be changed.  False leaves the ring untouched.
bool DecodeQuickSaveRingFile(uint8_t* data, size_t size, const uint8_t magic[8]);
// The same for the unscrambled payload (9633804 bytes).
bool AcceptQuickSaveRingPayload(const uint8_t* payload, size_t size, const uint8_t magic[8]);

// ---- Start-up --------------------------------------------------------------------
// Installs the snapshot blocks (music, history), the ring, the page services
// of the restore and the skip-flag hook of the input layer.
void InstallPages();
// Start-of-process state (tests).
void ResetPageState();

// ---- Script commands ----------------------------------------------------------------
void CmdIPageInit(const char* args);
void CmdIPageReset(const char* args);
void CmdIPageStart(const char* args);
void CmdIPageEnd(const char* args);
void CmdIHistReset(const char* args);
void CmdIHistCntGet(const char* args);
void CmdIHistGet(const char* args);
void CmdIMsgDisp(const char* args);
void CmdIHistRewind(const char* args);
void CmdIHistChk(const char* args);
void CmdISelStart(const char* args);
void CmdISelEnd(const char* args);
void CmdISelect(const char* args);
void CmdISelSet(const char* args);
void CmdISkipGet(const char* args);
void CmdISkipSet(const char* args);
void CmdIGblSelSet(const char* args);
void CmdIGblSelDel(const char* args);
void CmdIGblPageMode(const char* args);
void CmdIMPlay(const char* args);
void CmdIMStop(const char* args);
void CmdIQSaveCtrl(const char* args);
void CmdHistoryCtrl(const char* args);
// The back-log window's parts: the sprite of each and its button state.
struct HistoryWindowPart {
  int32_t flags;  // bit 0: takes part in reset, show and hide
  int32_t cell;
  int32_t state, previousState;
  int32_t reserved[12];
};
static_assert(sizeof(HistoryWindowPart) == 16 * 4);
constexpr int kHistoryWindowPartCount = 15;
using HistoryWindowPartTable = std::array<HistoryWindowPart, kHistoryWindowPartCount>;
extern HistoryWindowPartTable HistoryWindowParts;
// The sound channel of key-wait voice channel index 0..3, installed by the
// key-wait voice settings (none: no voice counts as playing).
extern int32_t (*KeyWaitVoiceChannelOf)(int32_t index);
