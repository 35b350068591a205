// What the command index tells an author about each script command: the family
// it belongs to and the arguments its handler reads, in the handler's order.
// One row per entry of ScriptCommandTable, in the same order; the index tool
// refuses to write an index when the two differ, and a test checks it too.
//
// Notation of the synopses (repeated at the top of the generated index):
//   name        a number: any expression
//   "name"      a string: a quoted literal, or the number of the register
//               that holds the string
//   nameReg     the number of a register the command writes (or reads);
//               a negative number means none
//   name=v      what the argument is when it is left empty or left off
//   a0…a7       a run of numbers
//   op: …       the arguments after op depend on it; "op 5: x, y" lists them
#include "script/table/table.h"

namespace {

// Supplies documentation rows as constant data: a command name, a family label and a synopsis of
// its arguments. The family labels are shared constants, so rows of one family carry identical
// text and a label is reworded in one place. The synopses are written by hand and nothing here
// parses script arguments, so a change to a handler's argument order, default or range has to be
// repeated in its row. Rows stand in command table order rather than grouped by family, which is
// why some labels reappear far apart.
constexpr const char* kIgnored = "accepted, no effect";
// Covers jumps, calls, waits and block commands. The synopses say where the script goes on, which
// differs between similar names: If jumps to its label when the value is not 0, while If2 runs on
// into its block then and skips ahead on 0. On counts labels from 0, so value 1 takes label1 and a
// value past the last label falls through. CallSub numbers its registers from base: with the
// default 2020, v2 goes to register 2022.
constexpr const char* kFlow = "flow control";
// These rows describe the handlers of the surface commands, so their defaults mirror the starting
// values of the handlers' locals, as with op=1 of SMode, and the range 0…993 of SInit follows from
// its count of 994. The place values of FileExist are bits that can combine: 0x300 is a scrambled
// file in an archive. SPrintf stands among these rows but belongs to the ignored commands.
constexpr const char* kSurfaces = "surfaces";
// The largest number of conventions meets here. "=current" marks an argument that keeps the cell's
// present value when left empty. Scales are fractions: CReduct with 32768 over the default 65536
// halves the cell. Angles count 65536 to a turn, so 16384 is a quarter turn. In CPosM the low four
// mask bits set a coordinate and the next four add to it, in the same order: mask 0x21 sets x and
// adds to y.
constexpr const char* kCells = "cells";
// Several table kinds share one pattern of Alloc, Load, Free, Get and Set, with the table number n
// first. A firstReg argument starts a run whose length is the record size: GLineGet with firstReg
// 100 fills registers 100 to 105, GChrGet 100 to 110. PalSetGroup selects by a bit test: mask
// 0x0F, base 0x10 and value 0x13 pick the indices whose low four bits are 3, such as 3, 19 and 35.
constexpr const char* kTables = "data tables";
// Joins redraw control, button states and the pointer. KeyStsGet numbers its second group as 128
// plus the first, so 130 is the pressed state before the precedence rules and 2 the same state
// after them. KeyMouse packs two switches into one operand: 0x10001 has both halves set, so the
// direction keys move the pointer and the mouse no longer does. CurCtrl writes its op numbers in
// decimal.
constexpr const char* kInput = "display, input and cursor";
// Used for the text window rows and once more much further down, for SEKWaitSet, because rows may
// not be moved out of table order to sit with their family. The MsgKeySts default can be checked
// from its listed bits: 0x1, 0x2, 0x4 and 0x8 make 0x0F, 0x40 and 0x80 make 0xC0, together 0xCF,
// so the listed switches all start on. CurHideGet and CurHideSet are filed here rather than under
// the cursor.
constexpr const char* kMessage = "message window";
// The rows come in two runs, with MovieS between BgmMVol and VoiceInit. Loading and playing can be
// separate steps: PcmLPlay plays what PcmLoad put into the channel, while PcmPlay names its own
// file. Its loop argument of -1 means the sound plays once, not endlessly. VoiceChrGet adds the
// string number to 16, so sub 18 fetches string 2, and the register given is then the first of
// eight.
constexpr const char* kSound = "sound";
// Labels the single row MovieS, whose arguments change meaning with op. m1 is a surface when op 0
// loads, the loop flag for op 3, the pause switch for op 4 and a register number for ops 128 to
// 130. The channel keeps its place after op throughout, but -1 stands for all channels only where
// the synopsis says so, for ops 1 and 4.
constexpr const char* kMovie = "movie";
// The synopses restate the decoding done by the system handlers and must change together with it.
// MsgBox packs its choices into bytes: kind 0x203 shows the warning icon with OK and Cancel, and
// resultReg then receives 0x1000000 or 0x2000000. CfgCtrl nests a second number: after op 0xFF00
// comes the setting, so the music volume is op 0xFF00, setting 32, then the value. The doubled
// backslash in the MsgBox text prints as a single one.
constexpr const char* kSystem = "system";
// Labels ExCmdCtrl alone, which stands between CfgCtrl and SysReset in table order. Its menus and
// its queued events are cleared by different ops: op 0 removes both, op 16 drops events but keeps
// the menus. SysReset relies on that difference, as its handler passes 16 and -1 to
// OperatePopupMenus, the pair this row lists as dropping the events of all menus.
constexpr const char* kPopup = "pop-up menus";
// Strings are packed four bytes to a register, with one byte kept for the terminator: RegSetStr
// with count 8 holds at most 31 bytes. The sign of a width selects the padding, so RegSetNum
// writes 7 as three spaces and 7 for width 4, but as 0007 for width -4. RegCalc packs its kinds
// into flags: 0x02030000 takes the operand as the number itself and a local register as the
// target, with value op 0.
constexpr const char* kRegisters = "registers";
// Slot numbers and quick-save ring places share one argument, told apart by adding 0x800000: ISave
// with 0x800003 writes ring place 3. The load path reads it the same way, taking the low 16 bits
// as the ring entry. IFileChk fills six registers from firstReg and reports a missing save through
// the month, so a script tests firstReg + 1. ILoadReg differs from ILoad in that it only copies
// saved registers and leaves the game as it is.
constexpr const char* kSaves = "saves and loads";
// Takes in page start and end, the back-log, recorded choices and the skip and auto modes.
// ISkipSet combines a flag word with an op: op 1 with 0x10000 switches skip mode on and leaves the
// other flags, op 2 with the same value switches it off, and another op replaces the whole word.
// The IGblPageMode values are bits too, so 0x30000 keeps pages out of both the snapshot and the
// back-log.
constexpr const char* kPages = "pages and back-log";
// Holds two groups under one label. The IFile commands manage catalogue entries, looked up by a
// mask over the values v0…v7. ISurfSet and IChrSet instead register surfaces and cells to be saved
// with the pages; the snapshot layout has 64 places for each kind. Registration also matters to
// LoadPicAdd, which looks a surface up in that list to decide which picture name a paste is
// recorded under. In both groups -1 resets everything.
constexpr const char* kCatalogue = "file catalogue";
// IMPlay takes its arguments in the same order as MPlay but makes no sound: it only notes which
// music a load should start. A script that wants the music both heard now and back after a load
// therefore needs both commands. IMStop clears the note, and its arguments do not matter. The
// sounding commands MPlay and MStop carry the sound label instead.
constexpr const char* kMusicRecord = "music record";
// Menu and SMenu are parallel sets with the same argument order; SMenu lacks the rectangle and the
// flag 0x8000. Flags add up: 0x5 gives the hover sound and lets the cancel button cancel. Two
// negative results must be told apart: -1 is a cancel, while -2 appears only with 0x8000 and means
// no decision yet. A script that polls with that flag has to go on asking on -2 and stop on -1.
constexpr const char* kChoice = "choice menus";
// Brings thumbnails, the colour filter and the window caption under one label. The ScrSnap ops
// pair up 16 apart: 16 makes and 32 draws the save thumbnail, 17 makes and 33 draws the preview.
// ColFilter lists twelve values v0…v11, the same number as the colour filter service a snapshot
// restore uses, so the two must stay equal in length. GetAppInfo returns strings in count
// registers, where SetAppInfo takes the number of a register string.
constexpr const char* kThumbs = "thumbnails and application info";
// Chip slots are numbered from 1, not 0, so a loop over them runs from 1 to 4096. The words of a
// chip do start at 0 and end at 101, which makes 102 of them. ChipPrm changes one word through a
// value op, so a script can add to a field without reading it first. ChipUpdate takes a number of
// steps, and a larger n moves the chips further in a single call.
constexpr const char* kChips = "particle chips";
// The two commands work as a pair: MWBTSet describes one button by its index, and MWBTUpdate then
// handles the first buttons up to count. Hover results do not go to a register named in the
// arguments, as they do for most queries, but to the fixed register 224, which scripts must
// therefore keep free for this use. The hover sound is off unless flag 0x40000 is given.
constexpr const char* kHover = "hover buttons";
// MenuCtrl numbers its control codes as the matching window code plus 4096: 1 and 4097 set a name,
// 2 and 4098 a text, 16 and 4112 change one value, 17 and 4113 a run of values, 18 and 4114 wait
// on a value, 19 and 4115 wait on the enabled and visible tests. Control codes take the control
// number as an extra first argument. Codes marked as waiting hold the script at that line until
// their test succeeds.
constexpr const char* kGui = "GUI windows";
// In the paired ops of IMMCtrl the even number reads and the odd one sets: 32 puts the open wish
// into a register, 33 changes it. The argument after op is therefore a register number in one case
// and a value in the other. A field is built up in steps, with 128 to define it, 129 for colours,
// 144 for its text and 145 to make it active, before 146 runs input step by step.
constexpr const char* kTextInput = "text input";
// Unlike the rows of CurCtrl, MenuCtrl and IMMCtrl, the EvtCtrl row begins with op and has no
// result register in front. Registers appear later, inside the arguments of the ops that report
// something, such as resultReg for 32 or stateReg for 48. Reading the row as if a result came
// first would shift the whole line by one argument.
constexpr const char* kCalendar = "event calendar";
// The sub-command sits in bits 16 to 23 of the code: SS = 0x20 makes 0x10200000, and SS = 0x00,
// which allocates, makes 0x10000000. Sub-commands not listed with their own arguments share a
// selection prefix of six numbers, table to options, that picks the points before their own values
// follow. resultReg receives 0 and so carries no information about the points.
constexpr const char* kExCalc = "point tables";
// The number of arguments depends on d, the count of dimensions. A table created with d = 3 takes
// three sizes s0…s2, and op 256 or 257 must then give three indices i0…i2 to name one element. Op
// 256 copies from the element into registers and 257 from registers into the element, with the
// same argument order, so only the op tells the direction.
constexpr const char* kFreeDb = "record tables";
// SlgCtrl has too many codes for one line, so its row gives ranges by purpose rather than
// arguments per code. The panel codes follow a rule: the panel number is added to a base for the
// action, so panel 5 opens with 0xD005, is driven with 0xE005 and drawn with 0xF005. The battle's
// own arguments come after resultReg and the code.
constexpr const char* kBattle = "battle";

// Stands beside kIgnored in the rows of commands that are accepted without effect, such as DebugS
// or the Mdl commands. These rows have to stay although they document nothing, since removing one
// would shift the later rows against the command table. SkipReset and IMStop also accept anything,
// but they have a family of their own and so spell out "any" with a remark.
constexpr const char* kAny = "any (ignored)";
// For commands without arguments whose name is left to speak for itself, such as Return or
// MenuInit. Where the effect needs a word, the row writes its own string beginning with "none", as
// SInit does to give the range of surfaces it frees. Changing this constant therefore does not
// change those rows.
constexpr const char* kNone = "none";

}  // namespace

// The initialiser is positional, so a new command needs its row at the same place as in
// ScriptCommandTable. The compiler only helps in one direction: a row beyond kScriptCommandCount
// is an error, but a missing one leaves an empty entry at the end without complaint. Long synopses
// are split into adjacent literals, which the language joins with nothing between them, so a piece
// that ends between two words must carry the space itself.
const ScriptCommandDoc ScriptCommandDocs[kScriptCommandCount] = {
    {"DebugS", kIgnored, kAny},
    {"DebugW", kIgnored, kAny},
    {"Connect", kFlow, "\"file\" (the main script starts again at the top of file.qvs)"},
    {"Jump", kFlow, "\"label\""},
    {"ExtJump", kFlow, "\"file\", \"label\" (the running context starts afresh at the label of file.qvs)"},
    {"ForceJump", kFlow,
     "op, n, … (forced jump n of 0…7); op 1: n, context, \"file\", \"label\", mask, p0…p8 (define it; it restarts "
     "the main script when a trigger bit of mask is set; p0 goes to register 198, p1…p8 to registers 180…187); "
     "op 0: n (set its trigger bits now); other op: n (clear it)"},
    {"Call", kFlow, "\"label\""},
    {"ExtCall", kFlow, "\"file\", \"label\""},
    {"Return", kFlow, kNone},
    {"ClrRet", kFlow, "none (empties every call stack)"},
    {"GetLabel", kFlow, "\"label\", nameReg=-1, offsetReg=-1 (the script's name and the label's offset; -1 when missing)"},
    {"GetExtLabel", kFlow, "\"file\", \"label\", offsetReg=-1"},
    {"CallSub", kFlow, "\"label\", base=2020, v0…v9 (each value given goes to register base+i, then Call)"},
    {"ExtCallSub", kFlow, "\"file\", \"label\", base=2020, v0…v9"},
    {"CallPop", kFlow,
     "n=1, depthReg=-1, nameReg=-1, offsetReg=-1 (n > 0 drops n frames and reports the new top; 0 reports the "
     "depth; n < 0 reports the frame n below the top without dropping it)"},
    {"CallPush", kFlow, "\"file\", offset (pushes a return frame without jumping)"},
    {"ReserveJump", kFlow,
     "kind=-1, context=-1, \"file\", \"label\" (kind 1 jump, 2 call, taken at the context's next WaitR; kind 0 "
     "clears the context's, context -2 clears all; context -1 is the main script; empty file: this script)"},
    {"Wait", kFlow, "frames"},
    {"WaitR", kFlow, "frames (takes the context's reserved jump first, when there is one)"},
    {"If", kFlow, "value, \"label\" (jumps when value is not 0)"},
    {"On", kFlow, "value, \"label0\", \"label1\", … (jumps to label number value; out of range goes on)"},
    {"If2", kFlow, "value (0: continues after the next Else or EndIf line)"},
    {"Else", kFlow, "none (continues after the next EndIf line)"},
    {"Switch", kFlow, "value (continues after the first Case line with that value, else at EndSwitch)"},
    {"Case", kFlow, "value (read by Switch; reached in the flow it ends the case: continues at EndSwitch)"},
    {"EndIf", kFlow, "none (marks the end of an If2 block)"},
    {"EndSwitch", kFlow, "none (marks the end of a Switch block)"},
    {"Loop", kFlow, "count, \"label\" (runs the lines from the label to here count times; count < 0 resets the loop)"},
    {"SkipReset", kFlow, "any (does nothing)"},
    {"FileExist", kSurfaces,
     "resultReg=-1, mode=0, \"category\", \"name\" (1 when found, else 0; mode 1: where it was found, 0x100 in an "
     "archive, 0x200 scrambled, 0x10000 in a category folder, 0x1000000 in the second folder)"},
    {"ShaderInfo", kSurfaces, "resultReg=-1, value (writes 0)"},
    {"SInit", kSurfaces, "none (frees surfaces 0…993)"},
    {"SChk", kSurfaces,
     "resultReg, surface, \"name\"=\"\" (1 when the surface exists; with a name, 1 when it holds that picture)"},
    {"SMake", kSurfaces, "surface, width, height, flags=0, mask=0 (surfaces 0…999)"},
    {"LoadPic", kSurfaces, "surface, \"file\", flags=0, mask=0 (a picture of the Graph folder into surface 0…999)"},
    {"SSize", kSurfaces, "surface, widthReg, heightReg"},
    {"LoadPicAdd", kSurfaces, "surface, x, y, \"file\", flags=0 (pastes a picture into the surface at x, y)"},
    {"SMode", kSurfaces, "surface, value, op=1 (op 0 clears the bits, 1 sets them, 2 toggles them, -1 reads the flag "
                         "word into register value)"},
    {"SErase", kSurfaces, "surface (< 0: every surface 0…999)"},
    {"SFillR", kSurfaces,
     "surface, x, y, width, height, colour (width or height < 0: to the edge; colour 0xAARRGGBB; 1001 is the frame)"},
    {"SCopy", kSurfaces, "destination, source (the whole source, cut to the destination)"},
    {"SCopyR", kSurfaces, "destination, dx, dy, source, sx, sy, width, height"},
    {"SPrintf", kIgnored, kAny},
    {"CellTSet", kCells, "surface, \"label\" (calls the label; its CellI lines make the surface's cell table)"},
    {"CellTReset", kCells, "surface (drops its cell table)"},
    {"CellI", kCells,
     "sx, sy, width, height, originX, originY (one cell-table entry; width or height 0 ends the table and returns)"},
    {"MdlInit", kIgnored, kAny},
    {"MdlChk", kIgnored, kAny},
    {"MdlLoad", kIgnored, kAny},
    {"MdlErase", kIgnored, kAny},
    {"MdlMode", kIgnored, kAny},
    {"MdlAnime", kIgnored, kAny},
    {"TweenCtrl", kIgnored, kAny},
    {"CInit", kCells, "none (frees every cell and stops every cell script)"},
    {"CChk", kCells, "resultReg, cell=-1 (the cell's id when it exists, else -1; cell -1: the running context's id)"},
    {"CAChk", kCells, "resultReg, cell (1 while the cell runs a script)"},
    {"CAnime", kCells, "cell, \"label\" (the cell runs its own script from the label of this script)"},
    {"CExtAnime", kCells, "cell, \"file\", \"label\""},
    {"CAStop", kCells,
     "cell=-1, self=-1 (stops the cell's script, -1 every one; self 1: a cell that stopped itself ends its turn)"},
    {"CMake", kCells,
     "cell, surface, sx, sy, width, height, x, y, z, orderKey (cells 0…1499; the new cell is hidden)"},
    {"CUpdate", kCells, "cell (marks it for drawing)"},
    {"CShow", kCells, "cell, visible (0 hidden, 1 shown)"},
    {"CShowGroup", kCells,
     "selector, mask, value, push (the cells whose group mask 1 (selector 0) or 2 (1) meets mask: value > 0 shows, "
     "0 hides, < 0 takes back the kept visibility; push 1 keeps it first)"},
    {"CDrawMode", kCells, "cell, flags, op (op 0 sets, 1 or, 2 clears, 3 and, 255 reads the flags into register flags)"},
    {"CStencil", kIgnored, kAny},
    {"CPos", kCells,
     "cell, x=current, y=current, z=current, orderKey=current, num=0, den=0 (num and den not 0: position scale "
     "num/den)"},
    {"CPosM", kCells,
     "cell, mask, x, y, z, orderKey, num=0, den=0 (mask 0x1, 0x2, 0x4, 0x8 set x, y, z, orderKey; 0x10…0x80 add "
     "to them)"},
    {"CPosP", kIgnored, kAny},
    {"CDrawSurf", kCells, "cell, surface (where the cell is drawn to)"},
    {"CGroup", kCells, "cell, mask1=current, mask2=current"},
    {"CSurf", kCells, "cell, surface (the surface the cell shows)"},
    {"CReduct", kCells, "cell, scale=65536, den=65536 (all three scale factors scale/den)"},
    {"CCKey", kCells, "cell, colourKey=0xFFFFFF (0x00FFFFFF: no colour key)"},
    {"CRedraw", kCells, "cell (does nothing)"},
    {"CErase", kCells, "cell (< 0: every cell)"},
    {"CReductXY", kCells, "cell, sx=current, sy=current, sz=current, den=65536 (scale factors sx/den, sy/den, sz/den)"},
    {"CReductR", kCells,
     "cell, fx, fy, fz, sx=current, sy=current, sz=current, den=65536 (fx…fz are 32-bit float bit patterns, "
     "default 0x3F800000 = 1.0, multiplied into the scales)"},
    {"CRotate", kCells,
     "cell, addMask, rx, ry, rz, rxReg=-1, ryReg=-1, rzReg=-1 (65536 units a turn; mask 0x1, 0x2, 0x4 add instead "
     "of setting; the registers get the new angles)"},
    {"CToneC", kCells, "cell, colour, strength=255 (255: no tone)"},
    {"CAlphaM", kCells, "cell, amount=256, mode (mode 1 blend, 2 add, 3 subtract; any other: opaque)"},
    {"CSrcC", kCells,
     "cell, sx, sy, width, height, originX, originY (an empty argument or 0x80000000 keeps that field)"},
    {"CClip", kCells, "cell, left, top, right, bottom (all 0: no clipping)"},
    {"CExtDraw", kCells, "cell, effect=-1 (a drawing effect of the cell; -1 removes it)"},
    {"CExtPrm", kCells,
     "cell, index, value, op (effect parameter index, 0 the extra value, 1…18 the parameters; op a value op, "
     "240…245 and 255 write into register value)"},
    {"COvl", kIgnored, kAny},
    {"CCell", kCells, "cell, item, surface=-1 (rectangle and origin from the surface's cell table; -1: the cell's own)"},
    {"CCellA", kCells, "cell, item, frames (shows the item, then waits frames)"},
    {"CCopy", kCells, "destination, source (the drawing parameters, not the visibility)"},
    {"CCopyReg", kCells, "firstReg, cell (the cell's drawing record into 32 registers)"},
    {"CWrk", kCells, "cell, index, value, op (work value index 0…3 of the cell, -1 the running one; op a value op)"},
    {"CLWrk", kCells, "context, index, value, op (local register 0…63 of the context, -1 the running one; op a value op)"},
    {"CAdjMsg", kIgnored, kAny},
    {"Write", kCells, "surface, cell (draws the cell into the surface now)"},
    {"DispOff", kCells, "none (hides every cell and clears the frame)"},
    {"ScreenPos", kIgnored, kAny},
    {"ScreenClip", kIgnored, kAny},
    {"MChkChr", kCells, "resultReg, cell (the pixel of the cell's picture under the pointer minus its colour key; "
                        "0 when the pointer is not over it)"},
    {"RedrawWait", kCells, "none (waits until a frame has been drawn)"},
    {"PrmMapCtrl", kTables, "op, n, a, b, c, scale=1 (op 0 builds displacement map n; 255 frees it)"},
    {"PalAlloc", kTables, "n, count"},
    {"PalLoad", kTables, "n, \"file\", countReg (a colour file of the Graph folder)"},
    {"PalFree", kTables, "n"},
    {"PalGet", kTables, "n, first, count, firstReg"},
    {"PalSet", kTables, "n, index, colour, op, alpha=255"},
    {"PalSetGroup", kTables, "n, mask, base, value, colour, op, alpha=255 (every index i with (base or (i and mask)) = "
                             "value)"},
    {"RstExAlloc", kTables, "n, count, force=1 (force 0 keeps a table of that size)"},
    {"RstExFree", kTables, "n"},
    {"RstExGet", kTables, "n, index, dxReg, dyReg, keyReg"},
    {"RstExSet", kTables, "n, index, dxReg, dyReg, keyReg"},
    {"RstExAuto", kTables, "n, modes, first, end, a, b, c, d, e, f"},
    {"LTblAlloc", kTables, "n, rows"},
    {"LTblLoad", kTables, "n, \"file\", countReg (a text table of the Dat folder)"},
    {"LTblFree", kTables, "n"},
    {"LTblSet", kTables, "n, row, firstReg (the row's 8 values from 8 registers)"},
    {"LTblSet2", kTables, "n, first, count, column, value"},
    {"PDiv16Alloc", kTables, "n, columns, rows"},
    {"PDiv16Free", kTables, "n"},
    {"PDiv16Get", kTables, "n, column, row, xReg, yReg"},
    {"PDiv16Set", kTables, "n, column, row, mode, x, y, angle, length"},
    {"PDiv16Auto", kTables, "n, mode, p1…p12"},
    {"GLineAlloc", kTables, "n, count"},
    {"GLineLoad", kTables, "n, \"file\", countReg"},
    {"GLineFree", kTables, "n"},
    {"GLineGet", kTables, "n, index, firstReg, num=1, den=1, angleMode=0 (the record into 6 registers)"},
    {"GLineSet", kTables, "n, index, firstReg, num=1, den=1, angleMode=0 (the record from 6 registers)"},
    {"GLineSet2", kTables, "n, first, count, field, value, num=1, den=1"},
    {"GLineAuto", kIgnored, kAny},
    {"PDivAlloc", kTables, "n, columns, rows (as PDiv16Alloc)"},
    {"PDivFree", kTables, "n"},
    {"PDivGet", kTables, "n, column, row, xReg, yReg"},
    {"PDivSet", kTables, "n, column, row, mode, x, y, angle, length"},
    {"PDivAuto", kTables, "n, mode, p1…p12"},
    {"GFillAlloc", kIgnored, kAny},
    {"GFillFree", kIgnored, kAny},
    {"GFillGet", kIgnored, kAny},
    {"GFillSet", kIgnored, kAny},
    {"GChrAlloc", kTables, "n, count"},
    {"GChrLoad", kTables, "n, \"file\", countReg"},
    {"GChrFree", kTables, "n"},
    {"GChrGet", kTables, "n, index, firstReg, num=1, den=1 (the record into 11 registers)"},
    {"GChrSet", kTables, "n, index, firstReg, num=1, den=1 (the record from 11 registers)"},
    {"GChrSet2", kTables, "n, first, count, field, value, num=1, den=1"},
    {"OvlCtrl", kIgnored, kAny},
    {"RedrawAll", kInput, "none (the next frame is drawn whole)"},
    {"ForceNoDraw", kInput, "value=current"},
    {"PartsBuilt", kInput,
     "destination, x, y, partsSurface, partsX, partsY, partWidth, partHeight, partMask, middleColumns, middleRows "
     "(draws a frame picture out of up to 16 parts)"},
    {"KeyJump", kInput,
     "mask, held=0, \"label\" (jumps when a virtual button of mask was pressed this step, or is held when held is "
     "not 0)"},
    {"KeyStsGet", kInput,
     "kind, resultReg=-1 (kind 0 held, 1 repeat, 2 pressed, 3 released, 4 slow repeat; 128…132 the same before the "
     "precedence rules)"},
    {"KeyStsSet", kInput, "kind, value, op (op 1 or, 2 clears, other sets; for the rest of this step)"},
    {"ExKeyStsGet", kInput,
     "resultReg=-1, mode, combine, slot1=-1 … slot16=-1 (1 when one of the key slots is down; mode 2 pressed, 3 "
     "released, other held)"},
    {"KeyMouse", kInput,
     "value (one operand, not an expression; low half not 0: the direction keys move the pointer; high half not 0: "
     "the pointer no longer follows the mouse)"},
    {"KeyReset", kInput, "none (forgets every button state and repeat)"},
    {"Mouse", kInput, "mode, \"cursor\"=\"\" (255 shows the pointer whatever the mode, -255 ends that; other: the "
                      "cursor mode)"},
    {"MPos", kInput, "x, y (moves the pointer)"},
    {"MClip", kInput, "x, y, width, height (keeps the pointer inside; full screen only)"},
    {"MouseReset", kInput, kNone},
    {"CurCtrl", kInput,
     "resultReg, op, …; op 257: surface, \"picture\", \"script\", \"label\" (load the cursor); 258: iconMode, "
     "hardwareMode; 259: animation, frame, v0, image, dx, dy, v8, duration, next; 513: slot, b0, b1, b2, b3 "
     "(behaviours); 514: slot, value, op (state word, written to resultReg); 515: slot, animation, force; 528: slot, "
     "depthFlags; 529: slot, sx, sy, sz, den; 530: slot, pitch, yaw, roll; 531: slot, alpha, blend, colour, "
     "textureFactor; 532: slot, index, value"},
    {"TSet", kMessage,
     "cell, size, layout1, layout2, layout3, colour=-1, delay, flags (binds a text window to the cell; size row "
     "0…26; delay in frames a character; flags 0x10 space mode, 0x80000000 the page wait ignores hiding)"},
    {"MsgKeySet", kMessage,
     "skipKey, pageKey, skipModeKey, skipEndKeys, autoModeKey, autoEndKeys (virtual-button masks; defaults 0xA010, "
     "0xA010, 0x8000, 0xA03F, 0x2000, 0xA03F)"},
    {"MsgKeySts", kMessage,
     "value, op (the message key switches: op 1 or, 2 clears, other sets; 0x1 the key that skips the delay, 0x2 the "
     "page key, 0x4 and 0x8 the skip-mode keys, 0x40 and 0x80 the auto-mode keys; default 0xCF)"},
    {"MsgCSet", kMessage, "cell, mode=-1 (a cell hidden and shown with the message window)"},
    {"MsgCReset", kMessage, "cell (-1 empties the list)"},
    {"MsgHideGet", kMessage, "resultReg (1 while the message window is hidden)"},
    {"MsgHideSet", kMessage, "value (0 show, 128 show without restoring, 129 hide without keeping, other hide)"},
    {"MsgHideUpd", kMessage, "none (carries out the request)"},
    {"MsgHideReset", kMessage, kNone},
    {"CurHideGet", kMessage, "resultReg"},
    {"CurHideSet", kMessage, "value"},
    {"MsgSmooth", kMessage, "value (0 off, 1 on, 128 keep the state, 129 take it back)"},
    {"MsgConfig", kMessage,
     "op, r0=-1 … r7=-1 (op 0 copies the eight message settings into registers r0…r7, op 1 sets them from there; "
     "-1 skips one: text speed, auto delay in milliseconds and voice wait for unread pages; skip stops only at an "
     "unread page after a read one; text speed, auto delay and voice wait for read pages; a choice ends the skip)"},
    {"MsgRect", kMessage, "key, op, v0=-1 … v3=-1 (a value op on an anchor rectangle)"},
    {"MsgFace", kMessage, "ignored, op, face=-1, value=-1 (a value op on the speaker's face and value)"},
    {"MsgVoice", kMessage, "key, op, v0=-1 … v3=-1 (a value op on a replayed voice record)"},
    {"MsgReinit", kMessage, "cell=-1 (draws the cell's text again; -1 every text)"},
    {"SndInit", kSound, "none (restarts sound and movies)"},
    {"Config", kSound,
     "kind, unused, voiceLevelReg, seLevelReg, bgmLevelReg (kind 0 reads the sound format levels, other sets them)"},
    {"PcmPlay", kSound, "channel, \"file\", loop=-1, value=-1, left=100, right=100 (loop -1: once)"},
    {"PcmLoad", kSound, "channel, \"file\""},
    {"PcmLPlay", kSound, "channel, \"file\", loop=-1, value=-1, left=100, right=100 (plays what PcmLoad loaded)"},
    {"PcmStop", kSound, "channel (< 0: every channel)"},
    {"PcmVol", kSound, "channel, left=100, right=100, flags=0"},
    {"PcmGetPos", kSound, "channel, resultReg"},
    {"MLoad", kSound, "channel, \"file\", loopStart=-2, loopEnd=-2"},
    {"MLPlay", kSound, "channel, \"file\", loopStart=-1, loopEnd=-1, left=100, right=100"},
    {"MPlay", kSound, "channel, \"file\", loopStart=-1, loopEnd=-1, left=100, right=100 (music)"},
    {"MStop", kSound, "channel"},
    {"MVol", kSound, "channel, left=100, right=100, flags=0"},
    {"MGetPos", kSound, "channel, resultReg"},
    {"SeMVol", kSound, "left=100, right=100 (master volume of sound effects)"},
    {"VoiceMVol", kSound, "left=100, right=100 (master volume of voices)"},
    {"BgmMVol", kSound, "left=100, right=100 (master volume of music)"},
    {"MovieS", kMovie,
     "op, channel, \"file\", m1=-1, m2=-1, m3…m7=0, m8=-1 (channels 0…7); op 0: load (m1 surface, m2 x, m3 y, m4 "
     "width, m5 height, m6 flags, m7 loop, m8 a cell shown while it plays); 1: stop and close (channel -1: "
     "all); 2: display (surface, x, y, width, height, mode); 3: loop flag m1; 4: pause m1 = 1, resume 0 (channel "
     "-1: all); 16: add a source (m1…m7 as op 0); 32: play (m1, m2 cells shown while it plays); 128, 129, "
     "130: playing, loop or paused flag into register m1"},
    {"VoiceInit", kSound,
     "\"a\", \"b\", cell0, cell1, cell2, cell3 (the strings are kept; cell k's script stops when voice slot k "
     "starts a new voice)"},
    {"VoiceChrSet", kSound,
     "character, mode, voiceFlag, \"s0\" … \"s7\" (mode 0x80: the name string mode and 15 is drawn with the face; "
     "voiceFlag: the global flag that lets the character speak, -1 always; strings are name and ruby pairs)"},
    {"VoiceChrGet", kSound, "resultReg, character, sub (0 mode, 1 voice flag, 16+i string i into 8 registers)"},
    {"SysVoice", kSound,
     "op, …; op 0: clear the system voices; 1: character, entry, weight, flags, \"file\"; 16: channel, character, "
     "entry, playedReg (entry -1 a weighted choice); 17: resultReg, channel (1 while it plays)"},
    {"SndDCTCtrl", kSound,
     "resultReg, op, v0…v18 (the spectrum probe); op 256: channel, enable (-1 only reads); 512: channel, "
     "percent=100 (analyse); 513: channel, r1, r2, r3, r4, mode (a band level 0…65535); 769, 770, 771: draw bars, "
     "peaks or a curve"},
    {"ExtGame", kIgnored, kAny},
    {"GameEnd", kSystem, "ask=0 (1 asks first; the program then closes)"},
    {"MsgBox", kSystem,
     "kind, textReg, resultReg (kind: byte 0 icon 1, 2 information, 3 warning; byte 1 buttons 2 OK and Cancel, 3 "
     "Yes and No, 4 Yes, No and Cancel; byte 2 default button; \\n in the text breaks the line; result 0x1000000 "
     "OK, 0x2000000 Cancel, 0x3000000 Yes, 0x4000000 No)"},
    {"WinMenu", kSystem, "kind, i1, i2, i3, test, … (the window has no system menu here: does nothing)"},
    {"CfgCtrl", kSystem,
     "op, …; op 1 and 3: slot, v0…v15; 2: slot, \"s0\"…\"s15\"; 17, 18, 19: resultReg, slot, index (read a value, "
     "a string, a second value); 0xFE00: resultReg, 16 (the font faces chosen and the text size); 0xFF00: setting, "
     "value (setting 0 full screen 0 or 1; 1 frame timing; 2 cursor kind; 16 text size row; 17 smoothing; 18 v0…v7 "
     "the eight message settings; 32, 33, 34 music, effect, voice volume 0…100; 48 quick-save setting)"},
    {"ExCmdCtrl", kPopup,
     "resultReg, op, …; op 0: clear every menu and event; 1: menu, row, v0…v15 (define); 2: menu, row, column "
     "(read); 16: menu (drop its events, -1 all); 17: menu (count events); 18: a, b (select an event); 19: a, b, "
     "event (insert); 20: a, b, event (replace); 21: a, b (delete); 240: empty the queue"},
    {"SysReset", kSystem, "none (resets the cursor and the pop-up event queue)"},
    {"RegSetStr", kRegisters, "firstReg, count, \"text\" (at most 4 × count - 1 bytes)"},
    {"RegSetNum", kRegisters,
     "firstReg, count, fullWidth, width, radix=10, signed, value (width > 0 pads with spaces, < 0 with zeros)"},
    {"RegLoad", kRegisters, "firstReg, count, \"file\" (the file's bytes; count <= 0: the whole file)"},
    {"RegPrintf", kRegisters,
     "firstReg, count, \"format\", v1…v8 (%d %i %u %x %X %c; %s takes the number of a register string)"},
    {"RegCopy", kRegisters, "destination, source, count"},
    {"RegFill", kRegisters, "firstReg, count, value"},
    {"RegStrLen", kRegisters, "resultReg, stringReg"},
    {"RegStrCut", kRegisters,
     "destinationReg, count, sourceReg, mode, start, length (mode 0 bytes, 1 characters, 2 characters and escapes, "
     "256 by character number, 512 by line)"},
    {"RegCalc", kRegisters,
     "target, operand, flags (bits 0…7 the value op; bits 16…19 the operand's kind and 24…27 the target's: 0 global "
     "register, 1 work value, 2 local register, 3 the number itself; bits 20 and 28 float)"},
    {"IFNameSet", kSaves,
     "kind, \"folder\", \"base\", \"extension\", \"magic\" (kind 0 global save, 1 slot saves, 2 quick-save file)"},
    {"IFileChk", kSaves,
     "slot, firstReg (the save's year, month, day, hour, minute, second; month 0 when there is none)"},
    {"ISaveGbl", kSaves, "none (writes the global save)"},
    {"IGblFlgGet", kSaves, "resultReg, flag"},
    {"IGblFlgSet", kSaves, "flag, value=1"},
    {"IGblFlgMsk", kSaves, "flag (clears it)"},
    {"IGblValGet", kSaves, "firstReg, firstValue, count"},
    {"IGblValSet", kSaves, "firstValue, firstReg, count"},
    {"ISave", kSaves, "slot (slot + 0x800000: into the quick-save ring at that place)"},
    {"IPageInit", kPages, "none (reads the page index)"},
    {"IPageReset", kPages, kNone},
    {"ILoadGbl", kSaves, "none (reads the global save)"},
    {"ILoad", kSaves,
     "slot (loaded at the next tick; slot + 0x800000: a quick-save ring entry; < 0 only fires the forced jumps "
     "of 0x2000000)"},
    {"ILoadCall", kSaves, "slot, \"script\", \"label\" (as ILoad, then continues at the label)"},
    {"ILoadReg", kSaves, "firstReg, slot, from, count (saved registers from…from+count-1, without loading)"},
    {"IHistReset", kPages, "none (empties the back-log)"},
    {"IHistCntGet", kPages, "resultReg"},
    {"IHistGet", kPages, "index, pageReg, attributeReg"},
    {"IMsgDisp", kPages, "page, cell, target=-1, attribute=-1 (shows a page of the back-log again in the cell's window)"},
    {"IFileSet", kCatalogue, "id, \"name\", a0…a7, \"s0\"…\"s3\""},
    {"IFileNum", kCatalogue, "resultReg, mask, v0…v7"},
    {"IFileVal", kCatalogue, "firstReg, n, mask, v0…v7"},
    {"IFileStr", kCatalogue, "firstReg, n, string, mask, v0…v7"},
    {"IFileReset", kCatalogue, "id=-1 (-1: every entry)"},
    {"ISurfSet", kCatalogue, "surface (saved and restored with every page)"},
    {"ISurfReset", kCatalogue, "surface=-1 (-1: every one)"},
    {"IChrSet", kCatalogue, "cell (saved and restored with every page)"},
    {"IChrReset", kCatalogue, "cell=-1 (-1: every one)"},
    {"IHistRewind", kPages, "page"},
    {"IHistChk", kPages, "resultReg (1 while a back-log page is replayed)"},
    {"IPageStart", kPages, "page, attribute (the attribute is read from the page index)"},
    {"IPageEnd", kPages, "cell, wait=1 (waits for the page key; 0 ends the page at once)"},
    {"ISelStart", kPages, "value, cell"},
    {"ISelEnd", kPages, kNone},
    {"ISelect", kPages, "a, b (ignored)"},
    {"ISelSet", kPages, "value (records the choice taken on this page)"},
    {"ISkipGet", kPages, "resultReg"},
    {"ISkipSet", kPages,
     "flags, op (op 1 or, 2 clears, other sets; 0x10000 skip mode, 0x20000 auto mode, 0x100000 and 0x200000 end "
     "them at the next page, 0x1000000 and 0x2000000 let the player's keys start them)"},
    {"IMPlay", kMusicRecord, "channel, \"file\", loopStart, loopEnd, left, right (the music a load plays; plays nothing)"},
    {"IMStop", kMusicRecord, "any (clears the music record)"},
    {"IQSaveCtrl", kSaves,
     "op, …; op 0: empty the quick-save ring; 1: read the ring file; 16 countReg; 17 n (cut to n); 32 "
     "positionReg; 33 n; 48 pushedReg; 49 value; 128: \"script\", \"label\" (the page hook); 144 resultReg; 145 "
     "value"},
    {"IGblSelSet", kPages, "page, op, value (a value op on the choices remembered for the page)"},
    {"IGblSelDel", kPages, "page"},
    {"IGblPageMode", kPages, "value (0x10000 pages keep no snapshot, 0x20000 they stay out of the back-log)"},
    {"HistoryCtrl", kPages,
     "stateReg, op, … (the back-log window); op 0: reset; 16: show; 32: hide; 48; 64: one frame of input; 128: x, "
     "y, mode (text offset and output mode)"},
    {"MenuInit", kChoice, kNone},
    {"SetMenu", kChoice, "item, cell, value (item 0…31)"},
    {"Menu", kChoice,
     "count, resultReg=-1, flags (waits for a decision: the item, or -1 on cancel; flags 0x1 hover sound, 0x2 "
     "decide sound, 0x4 the cancel button cancels, 0x8 with sound, 0x10 the pointer outside the rectangle cancels, "
     "0x20 with sound, 0x40 a release elsewhere cancels, 0x80 with sound, 0x8000 never waits: -2 while undecided)"},
    {"MenuCSet", kChoice, "cell (a cell shown with the menu)"},
    {"MenuCReset", kChoice, "cell (-1 empties the list)"},
    {"MenuStsGet", kChoice, "item, resultReg"},
    {"MenuStsSet", kChoice, "item, value, op (op 1 or, 2 clears, other sets)"},
    {"SetMenuRect", kChoice, "x, y, width, height"},
    {"SMenuInit", kChoice, kNone},
    {"SetSMenu", kChoice, "item, cell, value"},
    {"SMenu", kChoice, "count, resultReg=-1, flags (as Menu, without 0x8000 and without a rectangle)"},
    {"SMenuCSet", kChoice, "cell"},
    {"SMenuCReset", kChoice, "cell (-1 empties the list)"},
    {"SMenuStsGet", kChoice, "item, resultReg"},
    {"SMenuStsSet", kChoice, "item, value, op"},
    {"SEKWaitSet", kMessage,
     "op, value, channel0=-1 … channel3=-1 (a value op on the key-wait voice flags, then the channels of voice "
     "slots 0…3)"},
    {"ChipMode", kChips, "value=0"},
    {"ChipAlloc", kChips, "resultReg, kind, firstCell, cellStep, endCell, surface, size"},
    {"ChipPrm", kChips, "slot, word, value, op (a value op on word 0…101 of chip slot 1…4096)"},
    {"ChipDel", kChips, "id"},
    {"ChipUpdate", kChips, "n (runs n steps of the chips)"},
    {"MWBTSet", kHover, "index, cell, baseImage, hitCell=-1 (button 0…15)"},
    {"MWBTUpdate", kHover,
     "count, hover0, hover1, hover2, hover3, flags (hovered buttons in register 224; flags 0x40000 hover sound)"},
    {"ScrSnap", kThumbs,
     "op, a, b, c (op 0: the thumbnail source surface a; 16: the save thumbnail from surface a; 17: the preview "
     "from surface a; 32: draws the save thumbnail into surface a at b, c; 33: draws the preview)"},
    {"ColFilter", kThumbs, "destination, source, level, mode, v0…v11 (mode 1 grey, 17 sepia, other: three curves)"},
    {"GetAppInfo", kThumbs, "code, resultReg, count (code 0 the caption; a string goes into count registers)"},
    {"SetAppInfo", kThumbs, "code, valueReg (code 0 sets the window caption from a register string)"},
    {"MenuCtrl", kGui,
     "resultReg, window, code, … (window 0…63); code 0: p0, flags, cell, p3…p6 (define the window); 1 \"name\"; 2 "
     "\"text\"; 3: k, \"label\" (its script k, in this script); 16: int, value, op; 17: first, count, v…; 18: int, "
     "value, op, test (waits while 0); 19: enabledTest, visibleTest (waits while 0); 24: mode, int, value, op (lock "
     "levels); 4096: control, type, flags, cell, a0…a3 (define control 0…63); 4097: control, \"name\"; 4098: "
     "control, \"text\"; 4112: control, int, value, op; 4113: control, first, count, v…; 4114: control, int, value, "
     "op, test (waits while 0); 4115: control, enabledTest, visibleTest (waits while 0); 4352: control, event, "
     "p…; 8192: controlSwitch, inputSwitch; 8208: kind, x, y, total (move the pointer); 8209: what, index; 8210 "
     "(waits for the move); 8211; 8224: word, record, value, p3…p9; 8225: what, record, int; 8226 (waits); 8255 "
     "(waits for a release); 0xFFFF clears every window"},
    {"IMMCtrl", kTextInput,
     "resultReg, op, …; op 0: reset the input wishes; 16/17, 32/33, 48/49, 64/65, 80/81, 96/97: read (even, "
     "into a register) or set (odd) the enable, open, input, conversion, sentence wish and the composition limit; "
     "128: field, cell, maxBytes, lineBytes, size, width, height, pitch, lineHeight, shadowA, shadowB, effect "
     "(define field 0…3); 129: field, entry, c0…c4 (colours); 144: field, \"text\"; 145: field (make it active); "
     "146: flags, xReg, yReg (one input step, its result into resultReg); 147 (close); 148: firstReg, which (the "
     "active field's text, or composition segment 1…5); 255: field=-1 (clear, -1 all)"},
    {"EvtCtrl", kCalendar,
     "op, …; op 0: reset; 1: id, \"name\" (character); 2: id, group, 16 pairs cell, duration; 3: id, \"name\", "
     "v0…v11 (place); 4: \"name\", id, v0…v12 (event); 16…29: list, position and event arguments (clear, remove, "
     "find, append, insert); 31: close the calendar; 32: resultReg, reseed; 33, 34: event fields from and to "
     "registers; 35, 36: pack, unpack bytes; 37, 38: the same on events by id; 39: indexReg, idReg; 48: stateReg, "
     "advance (a step of the lists); 49: sort; 50: resultReg, list; 51: list (pop); 64: baseReg, mask, days1, "
     "days2, minutes (dates); 65, 66: baseReg, mask; 240: build the event map; 241: stateReg, u, u, u, marker (a "
     "frame of the map); 242: inputReg, kindReg, eventReg, markerReg, xReg, yReg; 248: outReg, inReg, count, "
     "exclude (rank)"},
    {"ExCalc", kExCalc,
     "resultReg, code, v0…v5, a… (code 0x10SS0000 with sub-command SS; 0x00: table, count (allocate); 0x10: "
     "table, first, count, k (new points); 0x11: table, to, from, n (copy); 0xE0: table, first, count (one step); "
     "0xE1: table, first, count (export into a point table); 0xFF: table (free); the others take table, first, "
     "count, anyMask, noneMask, options (the points chosen), then a…: 0x20 flags, 0x30…0x32 position, 0x40…0x4F "
     "velocity, 0x50…0x5F acceleration, 0x60 value, 0x70 and 0x71 colour, 0x7F fade, 0xF0 bounds; resultReg gets "
     "0)"},
    {"FreeDBCtrl", kFreeDb,
     "resultReg, n, op, …; op 0: value, elementSize, d, s0…s(d-1) (create); 1: \"file\", value, \"format\", d, "
     "s0…s(d-1) (load a text table); 256: firstReg, firstWord, count, i0…i(d-1) (element into registers); 257: the "
     "same from registers; 0x8000: mode, start, count, … (fill); 0xFFFF: destroy"},
    {"SlgCtrl", kBattle,
     "resultReg, code, … (the code's own numbers and strings: 0x0…0x143 battle data, rosters, rewards and lists; "
     "0x1200…0x12FF set-up and end; 0x1300…0x1370 field units and actions; 0x1400…0x1511 triggers and turn order; "
     "0x2000…0x4300 the per-frame steps; 0x5000…0x5301 bookkeeping; 0xD000+n, 0xE000+n, 0xF000+n open, drive and "
     "draw panel n)"},
};
