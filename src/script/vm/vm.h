// The script engine's core: sprite objects and their script contexts, the
// register files, the script cache and loader, the line executor with its
// argument parsers, the expression calculator, call stacks and the per-frame
// driver.  Every command family and subsystem that needs the script engine
// includes this header and nothing else of src/script/vm.
//
// Main thread only; none of these tables is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/graphics.h"

// ---------------------------------------------------------------------------
// Sizes

constexpr int kSpriteObjectCount = 1501;   // cell ids 0..1499 and the main context
constexpr int kMainContextId = 1500;
constexpr int kGlobalRegisterCount = 4050;
constexpr int kLocalRegisterCount = 64;    // per context id
constexpr int kScriptSlotCount = 52;
constexpr int kScriptNameSize = 32;        // script names hold 31 characters
constexpr int kLineBufferSize = 8192;
constexpr int kActiveContextMax = 50;
constexpr int kCallStackCount = 51;        // one per list position, 50 = main context
constexpr int kCallStackDepth = 32;
constexpr int kMainCallStack = 50;
constexpr int kForcedJumpCount = 8;
constexpr int kReservedJumpCount = 51;

// ---------------------------------------------------------------------------
// Sprite objects and script contexts

struct ScriptContext {
  char scriptName[kScriptNameSize];  // base name of the script run; "" = none
  int32_t slot;                      // ScriptSlot whose text pc points into
  int32_t reserved;                  // zero
  const char* pc;                    // where execution continues; null = nothing
  int32_t deleteMark;                // 1 = freed at the end of the update step
  int32_t messageMode;               // 0 command lines, 1 message text
  int32_t textWindow;
  int32_t waitCounter;
  int32_t loopKey;                   // label position - Loop line position
  int32_t loopCounter;
  int32_t hideDepth;                 // 0..3
  int32_t hideStack[3];
};

struct SpriteObject {
  CellDrawParams draw;
  int32_t reserved;                  // zero
  ScriptContext context;
};
static_assert(sizeof(ScriptContext) == 88, "ScriptContext layout");
static_assert(sizeof(SpriteObject) == 248, "SpriteObject is 248 bytes");

extern SpriteObject* SpriteObjectTable[kSpriteObjectCount];
SpriteObject* MainContextObject();
// The drawing part of cell id 0..1499, or null when the cell does not exist:
// the lookup the renderer is given for the sprite table.
CellDrawParams* LookupSpriteCell(int32_t id);

// Frees the id's present record at once, then allocates a zero-filled one with
// the drawing defaults.  Ids outside 0..1500 give null.
SpriteObject* AllocSpriteObject(int id);
// now != 0: stop its script and free at once (null result); now == 0: only
// mark it, and return the still-live record.  A free id gives null.
SpriteObject* FreeSpriteObject(int id, int now);
// Frees every marked record of 0..1499 (never the main context).
void FreeMarkedSpriteObjects();

// The sprite contexts run each tick, in start order; position i owns call
// stack i.
extern int32_t ActiveContextList[kActiveContextMax];
extern int32_t ActiveContextCount;
// Gives a cell a running context at pc in the current script slot; a 51st
// cell gets nothing.  Empties the call stack of its list position.
void AttachCellScript(int id, const char* scriptName, const char* pc);
// Clears the script of one cell (or of all 0..1499 for -1) and removes it
// from the list, moving later entries and their call stacks down.
void StopCellScripts(int id);
// List position of a context id, or -1.
int ActiveContextIndex(int id);

// ---------------------------------------------------------------------------
// The music a page snapshot restores: {FileCatalog key, SoundKind, channel,
// loop start, loop end, volume left, volume right}; key 0 = none.  The sound
// manager's music calls keep it up to date, IMPlay and IMStop set it
// directly; it is words 0..6 of every page snapshot.

struct MusicRecord {
  int32_t key, kind, channel, loopStart, loopEnd, volumeLeft, volumeRight;
};
static_assert(sizeof(MusicRecord) == 28);
extern MusicRecord CurrentMusicRecord;

// ---------------------------------------------------------------------------
// Registers.  Numbers from scripts are checked here: reads outside the file
// give 0, writes outside it are dropped.

extern int32_t GlobalRegisters[kGlobalRegisterCount];
extern int32_t LocalRegisters[kSpriteObjectCount * kLocalRegisterCount];

constexpr int kQuitRequestRegister = 10;

int32_t GetGlobalRegister(int64_t n);
void SetGlobalRegister(int64_t n, int32_t value);
// Local registers of the current context (CurrentContextId).
int32_t GetLocalRegister(int64_t n);
void SetLocalRegister(int64_t n, int32_t value);
// Pointer to global register n when the whole area n..n+count-1 lies inside
// the register file, else null.
int32_t* GlobalRegisterArea(int64_t n, int64_t count);

// Register strings: bytes in order from register n on, four per register, the
// first in the least significant byte, ended by a 0 byte.
// Copies the string held from register n into out (at most cap-1 bytes and a
// terminator).  Reading stops at the end of the register file.  Returns the
// length copied.
size_t ReadRegisterString(int64_t n, char* out, size_t cap);
// Stores len bytes and a terminator from register n on, filling the rest of
// the last register with 0.  Bytes that would fall outside the register file
// are dropped.
void WriteRegisterString(int64_t n, const char* text, size_t len);
uint8_t GetRegisterByte(int64_t n, int64_t byteIndex);
void SetRegisterByte(int64_t n, int64_t byteIndex, uint8_t value);

// ---------------------------------------------------------------------------
// Script cache and loader

struct ScriptSlotIndex;  // labels and local constants, looked up by name

struct ScriptSlot {
  char baseName[kScriptNameSize];       // "" = free slot
  char requestedPath[kScriptNameSize];  // the name as asked for
  char* text;                           // 0-terminated text after includes
  int32_t length;                       // bytes of text, terminator included
  const char** labelIndex;              // one entry per column-0 ':' line
  int32_t labelCount;
  int32_t localConstantCount;
  ScriptSlotIndex* index;
};

extern ScriptSlot ScriptSlotTable[kScriptSlotCount];
extern int32_t ScriptMruList[kScriptSlotCount];  // front = most recently used

// Slot of the script (loaded on demand), or -1 after a reported error.
int LoadScript(const char* fileName);
// The script file a command's file argument names, as the cache and the
// locator take it: '/' and ':' become '\' and the last path part's extension
// (from its last '.', if any) becomes ".qvs".  Every command that names a
// script file by argument goes through here.
std::string ScriptFileName(const char* name);
int FindScriptSlot(const char* fileName);
int PickVictimScriptSlot();
void FreeScriptSlot(int slot);
void TouchScriptSlot(const char* fileName);
// Empties every slot and the constant tables (start-up and shutdown).
void ResetScriptCache();

// Label lookup in the current script: position after the label name (and a
// ',' behind it), *outPc = the label's position past its name; null when not
// found (with a message box when report != 0; *outPc untouched).
const char* FindLabel(const char* text, const char** outPc, int report);
// The same in another script.  Returns the label text unchanged when the file
// cannot be loaded; with a null label, *outPc = the first label.
const char* FindExtLabel(const char* labelText, const char* fileName, const char** outPc, int report);
// Position of the label in slot `slot` (past its name), or null.
const char* FindLabelInSlot(int slot, const char* name, size_t* nameLength);

// Global constants ('#define' and '#incdef').
int GlobalConstantCount();
bool FindGlobalConstant(const char* name, int32_t* value);
bool FindLocalConstant(int slot, const char* name, int32_t* value);

// ---------------------------------------------------------------------------
// Executor

enum VmStatusBits : int32_t {
  StatusYield = 0x01,
  StatusSwitchMode = 0x02,
  StatusNestedDone = 0x20,
  StatusContextStopped = 0x40,
  StatusHalt = 0x80,
  StatusJump = 0x100,
  StatusRerun = 0x200,
  StatusWait = 0x201,
};

enum LineKind : int {
  LineEnd = 0,
  LineDirective = 16,
  LineInclude = 17,
  LineIncdef = 18,
  LineDefine = 19,
  LineLabel = 0x20,
  LineNumberAssign = 0x30,
  LineStringAssign = 0x31,
  LineMessageBlock = 0x40,
  LineCommand = 0x50,
};

using ScriptCommandHandler = void (*)(const char* args);

struct ScriptCommandEntry {
  const char* name;
  ScriptCommandHandler handler;
};
constexpr int kScriptCommandCount = 291;
// The command table sits above every command family, so the executor reaches
// it through this hook: the table's library installs it at start-up.  The
// table ends with {null, EmptyCommand}.  Until one is installed no command
// name is known.
void SetScriptCommandTable(const ScriptCommandEntry* table);
const ScriptCommandEntry* InstalledScriptCommandTable();

extern int32_t VmStatus;
extern const char* NextPc;
extern const char* CurrentLineStart;
extern int32_t VmFlags;              // 0x800 = replay
extern SpriteObject* ReplayContext;
extern int32_t ScriptsRunning;       // set by the application once the start script loaded
extern SpriteObject* CurrentContext;
extern int32_t CurrentContextId;
extern int32_t CurrentScriptSlot;
extern char CurrentScriptName[260];
// A script line that lies outside the line buffer's 8191 characters is cut.
extern char LineBuffer[kLineBufferSize];

constexpr int32_t kReplayFlag = 0x800;
// True when the running command must do nothing because a back-log page is
// being replayed by the current context.
bool InReplay();

const char* ExecCommandLines(const char* pc, int32_t* status);
const char* TokenizeLine(const char* pc, char* buffer, int* kind);
int FindCommand(const char* name);
int MatchIdentifier(const char* text, const char* name, int* length);
const char* ParseWord(const char* text, char* out, size_t cap);
const char* ParseStringArg(const char* text, char* out, size_t cap);
const char* CopyRegisterString(const char* text, char* out, size_t cap);
// A label argument: a quoted literal, a bare name that is no constant (the
// label's own name), or else a register string as ParseStringArg reads it.
const char* ParseLabelArg(const char* text, char* out, size_t cap);
// Runs a script from a label at once, for code outside the script tick (the
// cursor's cell tables).  The run executes on a scratch context of its own,
// with its own call stack, under the running context's id (the main context's
// outside a turn); everything the caller was executing is saved before and
// put back after as one unit.  The run ends when its script returns; one
// that waits, yields, enters message text or runs off its text is stopped
// there and reported.  Returns 1 when it ran, 0 when it could not start (the
// label is missing, or runs are nested too deep: "Call stack over").
int RunScriptSync(const char* fileName, const char* labelText);
void EmptyCommand(const char* args);

// Copies at most cap - 1 bytes and a terminator.
inline void CopyCString(char* dst, size_t cap, const char* src) {
  if (!cap) return;
  size_t n = 0;
  if (src)
    while (n + 1 < cap && src[n]) {
      dst[n] = src[n];
      ++n;
    }
  dst[n] = 0;
}
inline bool IsSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool IsIdentChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
inline const char* SkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}
// Past the end of the current line and the run of line breaks after it.
const char* SkipToNextLine(const char* p);

// ---------------------------------------------------------------------------
// Calculator

// One full expression; skips a following ',' and its blanks.  Stores the value
// only when the expression produced one.
const char* CalcExpression(const char* text, int32_t* out);
const char* ParseOperand(const char* text, int32_t* out);

// ValueOpCode: applies operation `code` with `operand` to the stored word
// (0 set, 1 or, 2 and-not, 3 and, 4 xor, 16 add, 17 subtract, 18 and 34
// multiply, 19 signed divide, 20 signed remainder, 35 unsigned divide), or
// writes a 0/1 test of the word (240 == 0, 241 != 0, 242 > 0, 243 >= 0,
// 244 < 0, 245 <= 0) or, for any other code, the word itself into global
// register `operand` (nothing when it is negative).  Division by 0 and
// INT_MIN / -1 give 0.
void ApplyValueOpCode(int32_t* word, int32_t operand, int32_t code);

// ---------------------------------------------------------------------------
// Call stacks, reserved and forced jumps

struct CallFrame {
  char scriptPath[kScriptNameSize];
  int32_t offset;
};
extern CallFrame CallStacks[kCallStackCount][kCallStackDepth];
extern int32_t CallStackDepths[kCallStackCount];
// Stack of the current context (its list position, else the main stack).
int CallStackIndex();
// Pushes {path, offset} on a stack; false when it is full.
bool PushCallFrame(int stack, const char* path, int32_t offset);
void ClearCallStack(int stack);
// The running context takes the current script slot's name and slot.
void FollowCurrentSlot();
// Pushes {the current slot's requested path, the offset of NextPc in its
// text} on the running context's stack: the line after the running command.
bool PushReturnFrame();
// Return: takes the top frame of the running context's stack and resumes
// there (the frame's script loaded and current, NextPc at its offset kept
// inside the text, StatusJump).  An empty stack shows "Call stack under" and
// halts.  The slot resumed in, or -1 when nothing was resumed.
int ReturnToTopFrame();

struct ReservedJump {
  int32_t kind;      // 0 free, 1 jump, 2 call
  int32_t contextId;
  char file[kScriptNameSize];
  char label[256];
};
extern ReservedJump ReservedJumpTable[kReservedJumpCount];

struct ForcedJump {
  int32_t contextId;
  uint32_t mask;
  int32_t params[9];
  char file[260];
  char label[256];
};
extern ForcedJump ForcedJumpTable[kForcedJumpCount];
extern uint32_t ForcedJumpTriggers;
constexpr uint32_t kPendingLoadBit = 0x1000000;

// ---------------------------------------------------------------------------
// Driver and start-up

// The script tick: 0 when it completed, 1 when the step must fail.
int RunScriptsFrame();
// Restarts a context at a label of a file; returns the new pc (null when the
// script or the label is missing; the context then halts at its next turn).
const char* StartContextAt(int id, const char* file, const char* label);
void InitScriptSystem();
void ShutdownScriptSystem();
int LoadStartScript(const char* fileName);
// The application's start-up step: loads the start script into the main
// context and, when it loaded, seeds the random generator and sets
// ScriptsRunning.  Returns 1 on success.
int StartScripts();

// Steps 6..9 of the tick belong to other subsystems, which install them here,
// as does the rest of the script system's start-up (the glyph renderer with
// its font slots and the battle object), which InitScriptSystem calls last.
struct ScriptTickHooks {
  void (*createScriptSubsystems)();
  int (*executePendingLoad)();    // restores a queued save (1 when it did); must clear kPendingLoadBit
  void (*updateBattleScene)();
  void (*updateGuiWindows)();
  void (*followTextWindows)();
  void (*runCharEffects)();
  const char* (*runMessageText)(const char* pc, int32_t* status);
};
extern ScriptTickHooks TheScriptTickHooks;

// ---------------------------------------------------------------------------
// What the script engine asks of the layers below.  The defaults call the
// file layer, the core math and the input layer; tests install their own.

struct ScriptOutside {
  // Locates and reads a resource file whole.  *tried receives the path tried
  // (for the error text).  False when not found or not readable.
  bool (*readFile)(const char* name, const char* category, std::vector<char>* out, std::string* tried);
  // ReportError: shows (unless the kind is silent) and, with quit, closes.
  void (*reportError)(int quit, unsigned kind, const char* text);
  // The plain OK message box captioned with the game title.
  void (*messageBox)(const char* text);
  uint32_t (*random)(uint32_t n);
  uint32_t (*random2)(uint32_t n);
  void (*seedRandom)();
  int32_t (*cosFixed)(int32_t angle);
  int32_t (*mouseX)();
  int32_t (*mouseY)();
  uint32_t (*buttonsHeld)();
  // Where the trace goes (empty: no trace).
  std::string (*tracePath)();
};
extern ScriptOutside TheScriptOutside;
void InstallDefaultScriptOutside();

// ReportError through the outside hooks with the file name put into fmt.
// With quit the engine halts at once (no further line runs).
void ScriptReportError(int quit, unsigned kind, const char* fmt, const char* fileName);
void ScriptMessageBox(const char* text);
// True once an error that closes the program was reported.
bool ScriptFatalError();
void ClearScriptFatalError();

// Longest run a context may make in one turn before it is stopped as hung:
// a count of lines, and a span of wall time that is checked every few
// thousand lines.  A termination request (SIGTERM, SIGINT) ends a long turn
// at the same checks, as a yield, so the program can close normally.
extern int64_t ScriptTurnLineLimit;
extern double ScriptTurnSecondsLimit;

// ---------------------------------------------------------------------------
// Trace (one line per executed script line, the non-zero global registers at
// exit).  Opened by InitScriptSystem when a trace path is set.

extern int64_t ScriptTraceStep;  // the update step number written to each line
void OpenScriptTrace(const std::string& path);
void CloseScriptTrace();         // writes the register lines, then closes
bool ScriptTraceOpen();
// A note for the author at the running line: a trace line whose command
// column is "! " and the text.
void TraceAuthorNote(const char* text);
