// The command table: every script command name in its fixed order with its
// handler.  The one place that sees every command family.  Names of families
// not in the engine yet run NotBuiltYetCommand, so scripts go past them; the
// family, once built, replaces its entries here.
#include "script/table/table.h"

#include "battle/battle.h"
#include "calendar/calendar.h"
#include "movie/movie.h"
#include "script/cell/cell.h"
#include "script/flow/flow.h"
#include "script/registers/registers.h"
#include "script/catalog/catalog.h"
#include "script/datatable/datatable.h"
#include "script/excalc/excalc.h"
#include "script/freedb/freedb.h"
#include "script/message/message.h"
#include "script/page/page.h"
#include "script/thumb/thumb.h"
#include "graphics/picture/picture.h"
#include "script/save/save.h"
#include "script/save/snapshot.h"
#include "script/chip/chip.h"
#include "script/gui/gui.h"
#include "script/hover/hover.h"
#include "script/textinput/textinput.h"
#include "script/textwin/textwin.h"
#include "script/surface/surface.h"
#include "script/display/display.h"
#include "script/menu/menu.h"
#include "script/popup/popup.h"
#include "script/system/system.h"
#include "sound/sound.h"

namespace {
// Binds script command names to the functions that run them and wires the command families into
// the executor, the snapshot code and the tick hooks. The table is constant data and takes effect
// once InstallScriptCommandTable hands it to the executor. That call also resets the state the
// families keep between commands, then stores function addresses in global hook structures,
// through which snapshots reach the surfaces and text windows and a tick reaches a queued load. It
// has to run before the first command, snapshot or tick that depends on those hooks.
constexpr ScriptCommandHandler kNotBuilt = NotBuiltYetCommand;
}  // namespace

// Position matters as much as the name: DebugS is entry 0, DebugW entry 1, Connect entry 2, and
// ScriptCommandDocs follows the same numbering, so an insertion in the middle shifts each later
// entry in both arrays. The explicit size makes a surplus row a compile error, but a missing row
// compiles and leaves a zeroed entry, with a null name and a null handler, after the terminator.
// With a count of 300, for example, the names fill entries 0 to 299 and the null-named terminator
// sits at entry 300.
const ScriptCommandEntry ScriptCommandTable[kScriptCommandCount + 1] = {
    // accepted, no effect
    {"DebugS", EmptyCommand},
    {"DebugW", EmptyCommand},
    // flow control
    {"Connect", CmdConnect},
    {"Jump", CmdJump},
    {"ExtJump", CmdExtJump},
    {"ForceJump", CmdForceJump},
    {"Call", CmdCall},
    {"ExtCall", CmdExtCall},
    {"Return", CmdReturn},
    {"ClrRet", CmdClrRet},
    {"GetLabel", CmdGetLabel},
    {"GetExtLabel", CmdGetExtLabel},
    {"CallSub", CmdCallSub},
    {"ExtCallSub", CmdExtCallSub},
    {"CallPop", CmdCallPop},
    {"CallPush", CmdCallPush},
    {"ReserveJump", CmdReserveJump},
    {"Wait", CmdWait},
    {"WaitR", CmdWaitR},
    {"If", CmdIf},
    {"On", CmdOn},
    {"If2", CmdIf2},
    {"Else", CmdElse},
    {"Switch", CmdSwitch},
    {"Case", CmdCase},
    // accepted, no effect
    {"EndIf", EmptyCommand},
    {"EndSwitch", EmptyCommand},
    // flow control
    {"Loop", CmdLoop},
    {"SkipReset", CmdSkipReset},
    // surfaces
    {"FileExist", CmdFileExist},
    {"ShaderInfo", CmdShaderInfo},
    {"SInit", CmdSInit},
    {"SChk", CmdSChk},
    {"SMake", CmdSMake},
    {"LoadPic", CmdLoadPic},
    {"SSize", CmdSSize},
    {"LoadPicAdd", CmdLoadPicAdd},
    {"SMode", CmdSMode},
    {"SErase", CmdSErase},
    {"SFillR", CmdSFillR},
    {"SCopy", CmdSCopy},
    {"SCopyR", CmdSCopyR},
    // accepted, no effect
    {"SPrintf", EmptyCommand},
    // cells
    {"CellTSet", CmdCellTSet},
    {"CellTReset", CmdCellTReset},
    {"CellI", CmdCellI},
    // accepted, no effect
    {"MdlInit", EmptyCommand},
    {"MdlChk", EmptyCommand},
    {"MdlLoad", EmptyCommand},
    {"MdlErase", EmptyCommand},
    {"MdlMode", EmptyCommand},
    {"MdlAnime", EmptyCommand},
    {"TweenCtrl", EmptyCommand},
    // cells
    {"CInit", CmdCInit},
    {"CChk", CmdCChk},
    {"CAChk", CmdCAChk},
    {"CAnime", CmdCAnime},
    {"CExtAnime", CmdCExtAnime},
    {"CAStop", CmdCAStop},
    {"CMake", CmdCMake},
    {"CUpdate", CmdCUpdate},
    {"CShow", CmdCShow},
    {"CShowGroup", CmdCShowGroup},
    {"CDrawMode", CmdCDrawMode},
    // accepted, no effect
    {"CStencil", EmptyCommand},
    // cells
    {"CPos", CmdCPos},
    {"CPosM", CmdCPosM},
    // accepted, no effect
    {"CPosP", EmptyCommand},
    // cells
    {"CDrawSurf", CmdCDrawSurf},
    {"CGroup", CmdCGroup},
    {"CSurf", CmdCSurf},
    {"CReduct", CmdCReduct},
    {"CCKey", CmdCCKey},
    {"CRedraw", CmdCRedraw},
    {"CErase", CmdCErase},
    {"CReductXY", CmdCReductXY},
    {"CReductR", CmdCReductR},
    {"CRotate", CmdCRotate},
    {"CToneC", CmdCToneC},
    {"CAlphaM", CmdCAlphaM},
    {"CSrcC", CmdCSrcC},
    {"CClip", CmdCClip},
    {"CExtDraw", CmdCExtDraw},
    {"CExtPrm", CmdCExtPrm},
    // accepted, no effect
    {"COvl", EmptyCommand},
    // cells
    {"CCell", CmdCCell},
    {"CCellA", CmdCCellA},
    {"CCopy", CmdCCopy},
    {"CCopyReg", CmdCCopyReg},
    {"CWrk", CmdCWrk},
    {"CLWrk", CmdCLWrk},
    // accepted, no effect
    {"CAdjMsg", EmptyCommand},
    // cells
    {"Write", CmdWrite},
    {"DispOff", CmdDispOff},
    // accepted, no effect
    {"ScreenPos", EmptyCommand},
    {"ScreenClip", EmptyCommand},
    // cells
    {"MChkChr", CmdMChkChr},
    {"RedrawWait", CmdRedrawWait},
    // data tables
    {"PrmMapCtrl", CmdPrmMapCtrl},
    {"PalAlloc", CmdPalAlloc},
    {"PalLoad", CmdPalLoad},
    {"PalFree", CmdDataTableFree},
    {"PalGet", CmdPalGet},
    {"PalSet", CmdPalSet},
    {"PalSetGroup", CmdPalSetGroup},
    {"RstExAlloc", CmdRstExAlloc},
    {"RstExFree", CmdDataTableFree},
    {"RstExGet", CmdRstExGet},
    {"RstExSet", CmdRstExSet},
    {"RstExAuto", CmdRstExAuto},
    {"LTblAlloc", CmdLTblAlloc},
    {"LTblLoad", CmdLTblLoad},
    {"LTblFree", CmdDataTableFree},
    {"LTblSet", CmdLTblSet},
    {"LTblSet2", CmdLTblSet2},
    {"PDiv16Alloc", CmdPDiv16Alloc},
    {"PDiv16Free", CmdDataTableFree},
    {"PDiv16Get", CmdPDiv16Get},
    {"PDiv16Set", CmdPDiv16Set},
    {"PDiv16Auto", CmdPDiv16Auto},
    {"GLineAlloc", CmdGLineAlloc},
    {"GLineLoad", CmdGLineLoad},
    {"GLineFree", CmdDataTableFree},
    {"GLineGet", CmdGLineGet},
    {"GLineSet", CmdGLineSet},
    {"GLineSet2", CmdGLineSet2},
    // accepted, no effect
    {"GLineAuto", EmptyCommand},
    // data tables
    {"PDivAlloc", CmdPDiv16Alloc},
    {"PDivFree", CmdDataTableFree},
    {"PDivGet", CmdPDiv16Get},
    {"PDivSet", CmdPDiv16Set},
    {"PDivAuto", CmdPDiv16Auto},
    // accepted, no effect
    {"GFillAlloc", EmptyCommand},
    {"GFillFree", EmptyCommand},
    {"GFillGet", EmptyCommand},
    {"GFillSet", EmptyCommand},
    // data tables
    {"GChrAlloc", CmdGChrAlloc},
    {"GChrLoad", CmdGChrLoad},
    {"GChrFree", CmdDataTableFree},
    {"GChrGet", CmdGChrGet},
    {"GChrSet", CmdGChrSet},
    {"GChrSet2", CmdGChrSet2},
    // accepted, no effect
    {"OvlCtrl", EmptyCommand},
    // display, input and cursor
    {"RedrawAll", CmdRedrawAll},
    {"ForceNoDraw", CmdForceNoDraw},
    {"PartsBuilt", CmdPartsBuilt},
    {"KeyJump", CmdKeyJump},
    {"KeyStsGet", CmdKeyStsGet},
    {"KeyStsSet", CmdKeyStsSet},
    {"ExKeyStsGet", CmdExKeyStsGet},
    {"KeyMouse", CmdKeyMouse},
    {"KeyReset", CmdKeyReset},
    {"Mouse", CmdMouse},
    {"MPos", CmdMPos},
    {"MClip", CmdMClip},
    {"MouseReset", CmdMouseReset},
    {"CurCtrl", CmdCurCtrl},
    {"TSet", TSetCommand},
    // message window
    {"MsgKeySet", CmdMsgKeySet},
    {"MsgKeySts", CmdMsgKeySts},
    {"MsgCSet", CmdMsgCSet},
    {"MsgCReset", CmdMsgCReset},
    {"MsgHideGet", CmdMsgHideGet},
    {"MsgHideSet", CmdMsgHideSet},
    {"MsgHideUpd", CmdMsgHideUpd},
    {"MsgHideReset", CmdMsgHideReset},
    {"CurHideGet", CmdCurHideGet},
    {"CurHideSet", CmdCurHideSet},
    {"MsgSmooth", CmdMsgSmooth},
    {"MsgConfig", CmdMsgConfig},
    {"MsgRect", CmdMsgRect},
    {"MsgFace", CmdMsgFace},
    {"MsgVoice", CmdMsgVoice},
    {"MsgReinit", CmdMsgReinit},
    // sound and movie
    {"SndInit", CmdSndInit},
    {"Config", CmdConfig},
    {"PcmPlay", CmdPcmPlay},
    {"PcmLoad", CmdPcmLoad},
    {"PcmLPlay", CmdPcmLPlay},
    {"PcmStop", CmdPcmStop},
    {"PcmVol", CmdPcmVol},
    {"PcmGetPos", CmdPcmGetPos},
    {"MLoad", CmdMLoad},
    {"MLPlay", CmdMLPlay},
    {"MPlay", CmdMPlay},
    {"MStop", CmdMStop},
    {"MVol", CmdMVol},
    {"MGetPos", CmdMGetPos},
    {"SeMVol", CmdSeMVol},
    {"VoiceMVol", CmdVoiceMVol},
    {"BgmMVol", CmdBgmMVol},
    {"MovieS", CmdMovieS},
    {"VoiceInit", CmdVoiceInit},
    {"VoiceChrSet", CmdVoiceChrSet},
    {"VoiceChrGet", CmdVoiceChrGet},
    {"SysVoice", CmdSysVoice},
    {"SndDCTCtrl", CmdSndDCTCtrl},
    // accepted, no effect
    {"ExtGame", EmptyCommand},
    // system
    {"GameEnd", CmdGameEnd},
    {"MsgBox", CmdMsgBox},
    {"WinMenu", CmdWinMenu},
    {"CfgCtrl", CmdCfgCtrl},
    // pop-up menus
    {"ExCmdCtrl", CmdExCmdCtrl},
    // system
    {"SysReset", CmdSysReset},
    // registers
    {"RegSetStr", CmdRegSetStr},
    {"RegSetNum", CmdRegSetNum},
    {"RegLoad", CmdRegLoad},
    {"RegPrintf", CmdRegPrintf},
    {"RegCopy", CmdRegCopy},
    {"RegFill", CmdRegFill},
    {"RegStrLen", CmdRegStrLen},
    {"RegStrCut", CmdRegStrCut},
    {"RegCalc", CmdRegCalc},
    // global save and slot saves
    {"IFNameSet", CmdIFNameSet},
    {"IFileChk", CmdIFileChk},
    {"ISaveGbl", CmdISaveGbl},
    {"IGblFlgGet", CmdIGblFlgGet},
    {"IGblFlgSet", CmdIGblFlgSet},
    {"IGblFlgMsk", CmdIGblFlgMsk},
    {"IGblValGet", CmdIGblValGet},
    {"IGblValSet", CmdIGblValSet},
    {"ISave", CmdISave},
    // pages and history
    {"IPageInit", CmdIPageInit},
    {"IPageReset", CmdIPageReset},
    // global save and slot saves
    {"ILoadGbl", CmdILoadGbl},
    // loads
    {"ILoad", CmdILoad},
    {"ILoadCall", CmdILoadCall},
    {"ILoadReg", CmdILoadReg},
    // pages and history
    {"IHistReset", CmdIHistReset},
    {"IHistCntGet", CmdIHistCntGet},
    {"IHistGet", CmdIHistGet},
    {"IMsgDisp", CmdIMsgDisp},
    // file catalogue
    {"IFileSet", CmdIFileSet},
    {"IFileNum", CmdIFileNum},
    {"IFileVal", CmdIFileVal},
    {"IFileStr", CmdIFileStr},
    {"IFileReset", CmdIFileReset},
    {"ISurfSet", CmdISurfSet},
    {"ISurfReset", CmdISurfReset},
    {"IChrSet", CmdIChrSet},
    {"IChrReset", CmdIChrReset},
    // pages and history
    {"IHistRewind", CmdIHistRewind},
    {"IHistChk", CmdIHistChk},
    {"IPageStart", CmdIPageStart},
    {"IPageEnd", CmdIPageEnd},
    {"ISelStart", CmdISelStart},
    {"ISelEnd", CmdISelEnd},
    {"ISelect", CmdISelect},
    {"ISelSet", CmdISelSet},
    {"ISkipGet", CmdISkipGet},
    {"ISkipSet", CmdISkipSet},
    // music record and quick saves
    {"IMPlay", CmdIMPlay},
    {"IMStop", CmdIMStop},
    {"IQSaveCtrl", CmdIQSaveCtrl},
    // pages and history
    {"IGblSelSet", CmdIGblSelSet},
    {"IGblSelDel", CmdIGblSelDel},
    {"IGblPageMode", CmdIGblPageMode},
    // back-log window
    {"HistoryCtrl", CmdHistoryCtrl},
    // choice menus
    {"MenuInit", CmdMenuInit},
    {"SetMenu", CmdSetMenu},
    {"Menu", CmdMenu},
    {"MenuCSet", CmdMenuCSet},
    {"MenuCReset", CmdMenuCReset},
    {"MenuStsGet", CmdMenuStsGet},
    {"MenuStsSet", CmdMenuStsSet},
    {"SetMenuRect", CmdSetMenuRect},
    {"SMenuInit", CmdSMenuInit},
    {"SetSMenu", CmdSetSMenu},
    {"SMenu", CmdSMenu},
    {"SMenuCSet", CmdSMenuCSet},
    {"SMenuCReset", CmdSMenuCReset},
    {"SMenuStsGet", CmdSMenuStsGet},
    {"SMenuStsSet", CmdSMenuStsSet},
    // thumbnails and application info
    {"SEKWaitSet", CmdSEKWaitSet},
    // particle chips
    {"ChipMode", CmdChipMode},
    {"ChipAlloc", CmdChipAlloc},
    {"ChipPrm", CmdChipPrm},
    {"ChipDel", CmdChipDel},
    {"ChipUpdate", CmdChipUpdate},
    // hover buttons
    {"MWBTSet", CmdMWBTSet},
    {"MWBTUpdate", CmdMWBTUpdate},
    // thumbnails and application info
    {"ScrSnap", CmdScrSnap},
    {"ColFilter", CmdColFilter},
    {"GetAppInfo", CmdGetAppInfo},
    {"SetAppInfo", CmdSetAppInfo},
    // GUI windows
    {"MenuCtrl", CmdMenuCtrl},
    // text input
    {"IMMCtrl", CmdIMMCtrl},
    // event calendar
    {"EvtCtrl", CmdEvtCtrl},
    // ExCalc
    {"ExCalc", CmdExCalc},
    // FreeDB
    {"FreeDBCtrl", CmdFreeDBCtrl},
    // battle
    {"SlgCtrl", CmdSlgCtrl},
    {nullptr, EmptyCommand},
};

// Can be run again in the same process: each hook below is a plain assignment that replaces the
// earlier value with the same one, so no list of hooks grows. The family reset does discard live
// script state each time, including data tables, ExCalc tables and recorded surface names, so a
// call in the middle of a running script would lose them. Nothing is returned, so a caller gets no
// word of a failure from here.
void InstallScriptCommandTable() {
  // A handler receives just its argument text, not the name it was called by, as the signature of
  // CmdIMMCtrl shows. Names that share a handler therefore behave identically: PalFree, LTblFree
  // and GChrFree each run CmdDataTableFree, and PDivGet does exactly what PDiv16Get does. A change
  // to such a handler changes each name that points at it.
  SetScriptCommandTable(ScriptCommandTable);
  // Walks ScriptFamilyResets from first to last, so the order of that array is the order of the
  // resets: the global save, the file catalogue, the text windows, then the message settings and
  // the pages that share state with those windows. It stands ahead of the hook assignments below,
  // so the resets cannot count on hooks from this call; on the first call in a process those still
  // hold whatever they started with.
  ResetScriptFamilies();
  // Comes after the family reset, which has just emptied the recorded surface file names through
  // ClearSurfaceFileNames(-1), so recording starts from an empty set of names.
  InstallSurfaceRecording();
  // A snapshot restore rebuilds registered surfaces with the picture loaders.
  TheSnapshotServices.loadSurface = LoadSurfaceSlot;
  // The two loaders need separate hooks because a surface can be built by a plain load or by an
  // additive one, as the commands LoadPic and LoadPicAdd show. Swapping the two assignments would
  // still compile if their signatures match, and would rebuild surfaces by the wrong route.
  TheSnapshotServices.loadSurfaceAdd = LoadSurfaceSlotAdd;
  // The same function that the "surface" family reset calls with -1 to drop the whole set of
  // names. A restore and a process start thus clear one shared record, and a change to what its
  // argument means has to suit both callers.
  TheSnapshotServices.clearRecordedNames = ClearSurfaceFileNames;
  // This hook and the next are the writing and reading sides of one record of surface file names.
  // They have to stay a matching pair: if one were pointed at another store, a name written
  // through recordName could not be found again through recordedName.
  TheSnapshotServices.recordName = RecordSurfaceFileName;
  TheSnapshotServices.recordedName = RecordedSurfaceFileName;
  // A load queued by ILoad is carried out at the start of the next tick.
  TheScriptTickHooks.executePendingLoad = ExecutePendingLoad;
  // The text windows were already put in their start state by ResetTextWindows, the third entry of
  // the family list, so this runs on reset windows. Moving it above the family reset would let
  // that reset undo whatever window state it sets up.
  InstallTextWindows();
  // The text windows' share of a snapshot runs from SnapTextWindows up to SnapMessageCells, where
  // the next region begins. Checking its length against kTextWindowSnapshotWords at compile time
  // stops the build when a window gains or loses saved state without the layout following. If the
  // region were 40 words long and the windows wrote 44, the last four would land on the message
  // cells.
  static_assert(SnapMessageCells - SnapTextWindows == kTextWindowSnapshotWords);
  // The hook is given the start of the whole snapshot, not of its own block, so it adds the offset
  // itself. The pointer is to uint32_t, so the offset counts words and not bytes: an offset of 10
  // moves 40 bytes on. The lambda captures nothing and so stays valid after this function returns.
  SnapshotBlockHooks[SnapBlockTextWindows].capture = [](uint32_t* s) { CaptureTextWindows(s + SnapTextWindows); };
  // Has to use the same offset as the capture hook above. With a different one, the windows would
  // be rebuilt from words that belong to another part of the snapshot, and the compile-time check
  // on the length would not notice.
  SnapshotBlockHooks[SnapBlockTextWindows].restore = [](const uint32_t* s) { RestoreTextWindows(s + SnapTextWindows); };
}
