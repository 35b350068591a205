// Services of the tactical battle subsystem: the one SlgSystem, reached
// through SlgSystemInstance (null before the script system starts and after
// the application object is destroyed).  Main thread only; the computer
// opponent's worker searches a private copy of the battle (see
// opponent/opponent.cpp).  The only header of the folder that other folders
// include.
//
// Inside, the folder is one library in rooms that call downward only, each
// with its own header: rules (rules/rules.h), opponent, field
// (field/field.h), panels (panels/panels.h), turn (turn/turn.h) and
// commands (commands/commands.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>

// ---------------------------------------------------------------------------
// Records

// One battle unit: 2113 words, kept whole in the battle's rosters.
struct SlgUnit {
  int32_t words[2113];
};
static_assert(sizeof(SlgUnit) == 2113 * 4);

// Word offsets inside a unit.
enum SlgUnitWord : int {
  kUnitClass = 0,        // class and character number (names the "SlgChr%02d" script)
  kUnitFlags = 1,
  kUnitSpriteSet = 2,    // cache slot + 1 of the bound sprite set, 0 = none
  kUnitBodyCell = 3,     // the unit's body sprite cell (c .. c + 3 are its cells)
  kUnitDrawnX = 4,       // drawn position: the world position plus the frame's offsets
  kUnitDrawnY = 5,
  kUnitDrawnH = 6,
  kUnitWorldX = 7,       // world position x, y, h
  kUnitWorldY = 8,
  kUnitWorldH = 9,
  kUnitCellX = 10,
  kUnitCellY = 11,
  kUnitHeight = 12,
  kUnitFacing = 13,
  kUnitViewFacing = 14,  // the facing as the camera shows it
  kUnitAnimation = 15,
  kUnitAnimTicks = 16,
  kUnitFrame = 17,
  kUnitFrameTicks = 18,
  kUnitLoops = 19,       // non-zero once the animation has played through
  kUnitState = 20,       // action state of the turn cycle
  kUnitStateFrames = 21,
  kUnitStepIndex = 22,   // current entry of the step table, -1 none
  kUnitStepAnim = 23,
  kUnitSkill = 24,
  kUnitItems = 25,       // 160-bit equipped mask, words 25..29
  kUnitItems2 = 30,      // second item area, 30..34
  kUnitKept = 35,
  kUnitDrops = 36,       // four {item, weight}
  kUnitActionSlot = 44,  // the action record of the unit's current action
  kUnitBlock0 = 112,
  kUnitBlock1 = 161,
  kUnitBlock2 = 210,
  kUnitBlock3 = 259,
  kUnitBlock4 = 308,
  kUnitModifiers = 357,  // 256 × 6
  kUnitActions = 1893,   // 16 × {id, 1}
  kUnitPassives = 1925,  // 32
  kUnitGaugeSkills = 1957,
  kUnitFourthList = 1989,
  // The pairing of two battle units keeps its words in the record's spare
  // words 2021..2036, which no battle rule reads.
  kUnitPairGauge = 2021,  // gauge carried into the pairing
  kUnitPairFlags = 2022,  // kPairFlag while paired
  kUnitPartner = 2023,    // the other unit of the pair
  kUnitText1 = 2037,     // 48 bytes
  kUnitText2 = 2049,     // 256 bytes
};
constexpr int kStatBlockWords = 49;
constexpr int32_t kPairFlag = 0x80;
constexpr int kModifierCount = 256;

// Words of a stat block.
enum SlgStatWord : int {
  kStatLevel = 0,
  kStatNextExp = 1,
  kStatExp = 2,
  kStatFlagsA = 3,
  kStatFlagsB = 4,
  kStatPool1Max = 5,
  kStatPool1 = 6,
  kStatPool2Max = 7,
  kStatPool2 = 8,
  kStatGauge = 9,
  kStatWait = 10,
  kStatLastWait = 11,
  kStatAttackA = 12,  // attack and defence of the first kind, then of the second
  kStatDefenceA = 13,
  kStatAttackB = 14,
  kStatDefenceB = 15,
  kStatTurnKey = 16,
  kStatMoveType = 17,
  kStatMovePoints = 18,
  kStatLowStep = 19,
  kStatHighStep = 20,
  kStatGaugeRate = 21,
  kStatCritical = 22,
  kStatRates = 23,
  kStatPool3Max = 31,
  kStatPool3 = 32,
  kStatSkills = 33,
  kStatLearnt = 41,
};

struct SlgSkillDef {
  int32_t w[135];
};
static_assert(sizeof(SlgSkillDef) == 135 * 4);
// The skill's target kind for the unit markers (1, 2 or other): the first of
// the three words the skill's flag sub-command fills, which no rule reads.
constexpr int kSkillTargetKindWord = 2;
struct SlgItemDef {
  int32_t w[146];
};
static_assert(sizeof(SlgItemDef) == 146 * 4);

// {unit, kind, code, value, duration, elapsed}
struct SlgResultEntry {
  int32_t unit, kind, code, value, duration, elapsed;
};
static_assert(sizeof(SlgResultEntry) == 24);

struct SlgActionRecord {
  int32_t w[1684];
};
static_assert(sizeof(SlgActionRecord) == 1684 * 4);
enum SlgActionWord : int {
  kActActor = 0,
  kActTargets = 9,    // 128
  kActFrom = 137,     // x, y, h
  kActSkill = 140,
  kActAim = 141,      // x, y, h
  kActEntries = 147,  // 256 × 6
  kActScore = 1683,
};
constexpr int kActionSlots = 1024;
constexpr int kResultEntries = 256;
inline SlgResultEntry* ActionEntries(SlgActionRecord& r) {
  return reinterpret_cast<SlgResultEntry*>(&r.w[kActEntries]);
}

struct SlgUnitWork {
  int32_t w[450];
};
static_assert(sizeof(SlgUnitWork) == 450 * 4);
constexpr int kWorkCandidates = 193, kWorkCandidateCount = 449;

// A 124-byte record of one cell layer, as stored in the map file.
struct SlgMapCell {
  int16_t x, y, unused, height;
  int32_t attributes;
  int32_t poolOffsets[14];
  int32_t spare[14];
};
static_assert(sizeof(SlgMapCell) == 124);

struct SlgMapObject {
  int32_t f[38];
};
static_assert(sizeof(SlgMapObject) == 38 * 4);

struct SlgMapSurface {
  int32_t surface;
  char name[260];
};

struct SlgEventTrigger {
  int32_t w[16];
};
static_assert(sizeof(SlgEventTrigger) == 64);

struct SlgStepEntry {
  int32_t unit, animation, code, duration, elapsed, follow;
};
static_assert(sizeof(SlgStepEntry) == 24);

// The battle camera block (twelve words): the target is what bound text
// windows follow.
struct SlgView {
  float targetX, targetY, targetZ;
  int32_t quarterTurn, secondInt;
  float distance;
  float carried[3];
  float pitch, yaw, roll;
};
static_assert(sizeof(SlgView) == 48);
// The isometric projection: the map's corner and size, tile 72 × 36, origin
// (400, 240).
struct SlgIsoParams {
  int32_t minX, minY, width, height;
  int32_t tileWidth, tileHeight, originX, originY;
};
static_assert(sizeof(SlgIsoParams) == 32);

// A camera key: the view's ten float words (target x, y, z, distance, the
// three carried floats, pitch, yaw, roll).
struct SlgCameraKey {
  float w[10];
};
static_assert(sizeof(SlgCameraKey) == 40);
struct SlgCameraMove {
  SlgCameraKey from, to;
  int32_t duration, elapsed;
};

// One entry of the field's draw list.
struct SlgDrawEntry {
  int32_t layer;
  int32_t x, y, h;  // depth keys
  int32_t sortA, sortB;
  int32_t type;
  int32_t drawX, drawY, drawH;
  int32_t subject, partner;
  int32_t spare[2];
};
static_assert(sizeof(SlgDrawEntry) == 14 * 4);
constexpr int kDrawListMax = 4096;

// The maps over the 64 × 64 field.
struct SlgReachMap {
  int32_t cell[64][64][3];  // value, cell-record index, direction bits
};
struct SlgRangeMap {
  int32_t cell[64][64][2];  // bits, cell-record index
};

constexpr int kSlgFirstRosterUnits = 17;
constexpr int kTurnBannerCell = 1210, kTurnNumberCell = 1211;
constexpr int kSlgBattleUnits = 128;
constexpr int kSlgMapRecordsMax = 4096;
constexpr int kSlgStringBytes = 1024;

// What a parse of a map file yields (the bytes stay in the caller's block).
struct SlgMapParse {
  int32_t recordCount, poolCount;
  const uint8_t* records;
  const uint8_t* pool;
};
// Checks a map file image whole: counts, size, cell coordinates and layers
// per cell.  False with a reason on any fault; nothing is read outside data.
bool ParseSlgMapFile(const uint8_t* data, size_t size, SlgMapParse* out, const char** error);

class SlgSystem {
 public:
  // Initial state: camera defaults, tables cleared, no map, no worker.
  SlgSystem();
  // Made with new only (there is no placement form: building one again in
  // place would keep the old tables), from zero pages: the unit and action
  // tables (most of the object's 12 MB) are left without initialisers and
  // take memory only once a battle writes them.
  static void* operator new(std::size_t bytes) {
    // A block this large comes from fresh pages, which calloc need not clear.
    void* p = std::calloc(1, bytes);
    if (!p) throw std::bad_alloc();
    return p;
  }
  static void operator delete(void* p) noexcept { std::free(p); }
  SlgSystem(const SlgSystem&) = delete;
  SlgSystem& operator=(const SlgSystem&) = delete;
  // At process exit: frees the map's surfaces and records, stops and joins
  // the worker (the object may be deleted only after it).
  void FinalCleanup();
  // Keeps the device and reloads the named map surfaces whose slot is empty.
  int RestoreDeviceObjects(void* device);
  // Frees the loaded map surfaces and forgets the device.
  int DeleteDeviceObjects();
  // The device-invalidate entry: returns 0.
  int InvalidateDeviceObjects();
  // Advances the field by `ticks`; the script tick calls it with 1.
  void UpdateScene(int ticks);
  // Replays the deferred commands while a pausing pop-up menu holds the input.
  int ReplayCommandQueue();

  // The dispatcher behind SlgCtrl (commands/slg_system.cpp): 16 ints, 16
  // second ints, 16 strings.
  int32_t ExecuteCommand(int32_t code, const int32_t* a, const int32_t* b, char* const* s);

  // Map (field/map_file.cpp, field/map_definition.cpp)
  int LoadMap(const char* mapFile, const char* definitionFile);
  int LoadMapDefinition(const char* definitionFile);
  int UnloadMap();
  // Applies a parsed map image to the grids, bounds, iso params and draw order.
  void InstallMap(const SlgMapParse& map);
  // Reads the lines of a definition text (NUL-terminated) into the surface
  // table and map objects.
  void ParseMapDefinition(const char* text);

  // Units (rules/unit_stats.cpp)
  int ApplyLevelStats(int unitKind, int unitIndex, int level);
  int ComputeEffectiveStats(int unitIndex, int kind, int detail, int elapsed);
  SlgUnit* UnitRef(int kind, int index);
  bool IsSkillUsable(const SlgUnit& unit, int skill) const;
  int32_t ComputeCappedGain(const SlgUnit& unit, int32_t amount) const;
  int IsFootprintOccupied(const SlgUnit& unit, const int32_t (*map)[64][2]) const;
  const SlgSkillDef* Skill(int id) const { return id >= 1 && id < 512 ? &skills[id] : nullptr; }
  const SlgItemDef* Item(int id) const { return id >= 1 && id < 128 ? &items[id] : nullptr; }

  // Grids (rules/reach_map.cpp, rules/range_area_maps.cpp; the overlays and
  // the draw list in field/overlays.cpp)
  int BuildReachMap(SlgReachMap* map, int points, int flags);
  int BuildTargetRangeMap(SlgRangeMap* range);
  int BuildAreaMap(const SlgRangeMap* range, SlgRangeMap* area, int ax, int ay, int ah, int require, int unit,
                   int skill);
  int BuildAreaForCurrentTarget(const SlgRangeMap* range, SlgRangeMap* area);
  // Highlight overlays appended to the draw list (pulsing with the field clock).
  int AddReachOverlay(const SlgReachMap* map);
  int AddAreaOverlay(const SlgRangeMap* area, const SlgRangeMap* other);
  int AddTargetRangeOverlay(const SlgRangeMap* map);
  int AddCursorOverlay();
  // Appends an entry; false when the list is full.
  bool AppendDrawEntry(const SlgDrawEntry& e);
  // Appends a highlight entry, leaving `drawReserve` entries free for the
  // field's cells and the cursor; false when there is no room.
  bool AppendOverlayEntry(const SlgDrawEntry& e);
  // The three maps for the selected unit.
  void RebuildMaps();
  // The layer of a cell whose height equals h, or -1.
  int LayerAtHeight(int x, int y, int h) const;

  // Effects (rules/effects.cpp)
  int AllocActionSlot();
  int InvokeEffect(int slot);
  int ApplyPendingModifiers(int slot, int unit, int flags);
  int32_t ComputeExperience(int target, int actor, int skill, int32_t amount) const;
  int32_t ApplyImmunity(int target, int actor, int skill, int32_t amount) const;

  // Triggers and turns (rules/triggers.cpp)
  int CheckEventTriggers(uint32_t mask, int unit);

  // Computer opponent (opponent/opponent.cpp, opponent/opponent_scoring.cpp)
  // Copies what the search needs into the private world and starts the
  // worker on it; 0 when no worker could be started.
  int StartAiThread();
  // Lets the worker go; 1 while it searches.  Once it has ended (on the
  // virtual clock: at once, the poll waits for it) its candidates are taken
  // into the live battle and 0 is answered.
  int PollAiThread();
  // Ends a running search and drops what it found.
  int StopAiThread();
  // The search itself, on this object's units and maps (the worker runs it
  // on the private world).
  void RunAiSearch();
  // The two halves of the worker's hand-over, on the main thread: the copy
  // of what the search reads into the private world, and the taking of the
  // world's candidates into this battle (dropped when the turn moved on).
  void TakeSearchCopy();
  void PublishSearch();
  int32_t ScoreAiCandidate(SlgUnitWork& work, SlgActionRecord& record);
  void ScoreAiPositions(SlgUnitWork& work);
  void AdjustAiScoresByProfile(SlgUnitWork& work);
  void SimulateAiMove(SlgUnitWork& work, int gx, int gy, int32_t base, int32_t lengthWeight, int32_t extra,
                      int32_t remainingWeight);

  // Camera (field/camera.cpp)
  int32_t CameraCommand(int32_t code, const int32_t* a);
  // Advances the running camera move by one frame.
  void AdvanceCameraMove();
  // The per-frame view build: eye, view matrix, frustum and device transform.
  void BuildView();
  // The screen point of a world point: {x, y, 0, 0, 1.0f}.
  void ProjectToScreen(int32_t* out, int32_t x, int32_t y, int32_t h) const;
  SlgCameraKey ViewKey() const;
  void SetViewKey(const SlgCameraKey& k);

  // Battle start and end (commands/field_commands.cpp), snapshot copy
  // (commands/snapshot_block.cpp).
  void StartBattle(const char* mapFile, const char* definitionFile);
  void EndBattle();
  void CaptureRosterSnapshot(uint32_t* unitWords, uint32_t* formation) const;
  void RestoreRosterSnapshot(const uint32_t* unitWords, const uint32_t* formation);

  // Panels, menus, scroll and command bar (panels/panel_frame.cpp,
  // panels/status_panels.cpp, panels/list_menus.cpp, panels/scroll_bar.cpp;
  // row builders in panels/panels.h)
  // The 0xd000, 0xe000 and 0xf000 families: n is the panel's GUI window.
  int32_t PanelCommand(int32_t code, const int32_t* a);
  // 0x2000 (pointer to the centre on joystick use) and 0x2200 (scrolling,
  // unit cycling, command bar, camera move).
  int32_t ScrollCommand(int32_t code);
  // The two panel steps of 0x4200 after the view build.
  void CommandBarVisibilityStep();
  void DrawUnitOrderStrip();
  // The second step of 0x4300: windows 18, 19 and 21 shown or hidden by the
  // interface bits 0x4000000, 0x8000000 and 0x2000000 of stateFlags.
  void ShowInterfaceWindows();
  void StatusPanel(int32_t arg);
  void UnitBox(int32_t arg);
  int32_t SkillMenuStep(int32_t arg);
  int32_t ItemMenuStep(int32_t arg);
  int32_t ItemMenuInput();

  // Units on the field, turn cycle and player input (turn/field_units.cpp,
  // turn/turn_cycle.cpp, turn/player_input.cpp)
  // Sub-command 0x2300: advances the whole battle by one frame.
  int32_t BattleUpdate();
  // The field-unit sub-commands that stage sprites, animations and steps.
  int32_t FieldUnitCommand(int32_t code, const int32_t* a, const int32_t* b, char* const* s);

  // Field scene, renderer, sprite sets and unit sprites (field/field_scene.cpp,
  // field/field_render.cpp, field/sprite_sets.cpp, field/unit_sprites.cpp)
  // Draws the sorted draw list into surface 1001; the number of entries drawn.
  int RenderField();
  // Binds unit `unit` to the sprite set (character, animation) and shows its
  // frame; 0 when the set is missing (animation != 0) or no cache surface is free.
  int SetUnitAnimation(int unit, int32_t character, int32_t animation, int32_t facing);
  // Releases the set bound to unit `unit` (its use count falls); the unit is
  // left without one.
  void UnbindSpriteSet(int unit);
  // Whether screen point {x, y} lies in the diamond of cell {x, y, height}.
  int IsPointInCell(const int32_t* point, const int32_t* cell) const;
  int PickCursorCell();
  // Sub-command 0x4300, first step: the four sprite cells of every battle unit.
  int32_t PlaceUnitSprites();
  // The cache slot of set (character, animation), or -1.
  int FindSpriteSet(int32_t character, int32_t animation) const;
  // Puts a new set into the cache, replacing the set with the same ids (its
  // units are unbound, its texture freed); the slot, or -1 when the cache is
  // full (the set is then deleted).
  int StoreSpriteSet(void* set);
  // Sub-command 0x1301: the set (character, animation) made from engine
  // surface `surface`'s cell table, replacing the set with the same ids
  // (which goes even when the surface has no table).
  void RegisterSpriteSet(int32_t character, int32_t animation, const char* picture, int32_t surface,
                         int32_t evictionBias, float firstFloat, float shadowSize, int32_t headHeight);
  // Sub-command 0x1302: words 1..10 of frame entry (facing 0..3, frame
  // 0..31) of set (character, animation) from words[0..9].
  void SetSpriteFrame(int32_t character, int32_t animation, int32_t facing, int32_t frame, const int32_t* words);
  // Deletes every set and frees their textures.
  void ResetSpriteSetCache();
  // Forgets the sets' textures (freed by the battle end) and the blocks they used.
  void ForgetSpriteSetTextures();

  // ---- State -----------------------------------------------------------
  void* device = nullptr;
  // Computer opponent hand-shake.  The worker touches only `aiWorld` (and
  // these atomics) while `aiRunning` is set; `aiStop` is what the search of
  // an object checks between candidates.
  std::thread aiThread;
  std::atomic<int32_t> aiStarted{0}, aiGo{0}, aiDone{0}, aiRunning{0}, aiStop{0};
  uint32_t aiRandomSeed = 0;
  std::unique_ptr<SlgSystem> aiWorld;  // made at the first computer turn

  int32_t active = 0;  // non-zero while a battle runs

  char mapFileName[260]{};
  uint8_t* mapCells = nullptr;   // records as loaded
  int32_t mapCellCount = 0;
  uint8_t* mapPool = nullptr;    // uint16 pool
  int32_t mapPoolCount = 0;
  char mapDefinitionName[260]{};
  SlgMapSurface mapSurfaces[16]{};
  SlgMapObject mapObjects[1024]{};
  int32_t drawOrder[66 * 66][2]{};
  int32_t drawOrderCount = 0;
  SlgIsoParams iso{0, 0, 0, 0, 72, 36, 400, 240};
  int32_t fieldRedraw = 0;
  SlgDrawEntry drawList[kDrawListMax]{};
  int32_t drawCount = 0;
  int32_t drawReserve = 0;  // entries the overlays leave free
  int32_t cursorCell[3]{-1, -1, -1};
  int32_t cursorUnit = -1;

  SlgSkillDef skills[512]{};
  SlgItemDef items[128]{};
  int32_t levelExp[128]{};
  int32_t growth[2][32][8][kStatBlockWords]{};
  int32_t learn[2][32][8][2]{};
  SlgUnit rosterA[32];
  int32_t formationList[32]{};
  int32_t partyPool = 0;
  int32_t inventory[128]{};
  SlgUnit rosterB[32];
  int32_t battlePool = 0;
  int32_t dropList[128]{};
  int32_t battleExpPool = 0;
  int32_t pickList[16][2]{};
  int32_t pickCount[2]{};
  int32_t slotList[16][6]{};
  int32_t slotCount = 0;
  int32_t markedCells[64][3]{};
  int32_t markedCount = 0;
  int32_t equipmentSave[2][10]{};

  SlgView defaultView{};
  SlgView view{};

  SlgCameraKey cameraKeys[4]{};
  SlgCameraMove cameraMove{};

  int32_t deferred[16][16]{};
  int32_t deferredEnabled = 0;

  int32_t cellRecordGrid[64][64][4]{};
  int32_t layerCount[64][64]{};
  int32_t cellAttr[64][64][4]{};
  int32_t cellHeight[64][64][4]{};
  int32_t layerGrid[64][64][4]{};
  int32_t recordLayers[kSlgMapRecordsMax]{};

  SlgUnit units[kSlgBattleUnits];
  SlgUnit aiCopy[kSlgBattleUnits];
  SlgUnit aiSaved[kSlgBattleUnits];  // the units while a simulated move runs
  SlgReachMap distanceMap{};
  SlgUnitWork unitWork[kSlgBattleUnits];
  SlgActionRecord actions[kActionSlots];
  int32_t actionRing = 0;

  void* spriteSets[4096]{};
  int32_t textureBudget = 256;
  int32_t textureBlocksUsed = 0;

  int32_t workAttr[64][64][4]{};
  SlgReachMap reach{};
  SlgRangeMap range{};
  int32_t aimCell[3]{};
  SlgRangeMap area{};

  int32_t fieldClock = 0;
  int32_t stateFlags = 0;
  int32_t mapBounds[4]{63, 0, 63, 0};  // min x, max x, min y, max y

  SlgStepEntry steps[256]{};
  int32_t stepCount = 0;
  int32_t stepsRemaining = 0;

  uint32_t turnWord = 0;
  SlgEventTrigger triggers[256]{};
  int32_t turnOrder[128]{};
  int32_t turnOrderCount = 0;
  int32_t scrollCursor = 0, edgeActive = 0;
  // current, camera-follow, focus, hovered, selected; then the saved copies
  int32_t turnState[5]{-1, -1, -1, -1, -1};
  int32_t turnStateSaved[5]{-1, -1, -1, -1, -1};

  int32_t setupScriptWords[4]{256, 256, 256, 256};
  int32_t alphaLevels[6]{256, 256, 256, 256, 256, 256};
  int32_t panelState[2]{};
  int32_t orderStrip[10][8]{};
  int32_t orderStripDrawn[10][8]{};

  // Panels, menus, scroll and command bar: the member the status and member
  // panels show (a roster-A index; a battle unit for the unit box); the
  // strip's freeze and redraw flags are panelState[0] and [1].
  int32_t selectedMember = 0;

  // Turn cycle: the current unit's position and facing when it began to
  // move, and the computer's pause {length, count}.
  int32_t savedPosition[4]{};
  int32_t pauseTimer[2]{};

  // Field scene, renderer, sprite sets and unit sprites (field/field_scene.cpp,
  // field/field_render.cpp, field/sprite_sets.cpp, field/unit_sprites.cpp)
  SlgDrawEntry* drawSorted[kDrawListMax]{};
  int32_t pickEntries[4096][4]{};  // cell x, cell y, height, layer
  int32_t pickEntryCount = 0;
  int32_t pickedList[16]{};
  int32_t pickedCount = 0;
  int32_t pickedEntry = -1;
  int32_t fieldRendering = 0;   // set while RenderField draws (no nesting)
  uint64_t fieldDrawnHash = 0;  // what the field showed at the last scene update

  int32_t& currentUnit() { return turnState[0]; }
  int32_t currentUnit() const { return turnState[0]; }
  int32_t& selectedUnit() { return turnState[4]; }

 private:
  // The sub-command families behind ExecuteCommand.
  int32_t UnitCommand(int32_t code, const int32_t* a, char* const* s);  // rules/unit_commands.cpp
  int32_t DataCommand(int32_t code, const int32_t* a, char* const* s);  // rules/data_defs.cpp
  int32_t RewardCommand(int32_t code, const int32_t* a);                // rules/rewards.cpp
  int32_t TurnCommand(int32_t code, const int32_t* a);                  // rules/triggers.cpp
  int32_t BookkeepingCommand(int32_t code, const int32_t* a);           // commands/bookkeeping.cpp

 public:
  // Sub-command 0x1307: the targets' effect scripts (turn/effect_scripts.cpp).
  int32_t CallEffectScripts(const int32_t* a);

 private:
  int32_t FieldCommand(int32_t code, const int32_t* a, char* const* s);  // commands/field_commands.cpp
};

extern SlgSystem* SlgSystemInstance;

// Script command SlgCtrl (argument text in; reports through VmStatus and NextPc).
void CmdSlgCtrl(const char* args);

// ---------------------------------------------------------------------------
// Hooks the application installs at start-up

// Runs GUI command `command` on `window` with the first `count` of up to 16
// int parameters (the rest read as 0): the battle's panels are GUI windows of
// the script engine.  None: every panel call answers 0 and changes nothing.
extern int32_t (*GuiCommandHook)(int32_t window, int32_t command, const int32_t* params, int count);

namespace slg {
// The GUI layer's copy of this frame's input.
struct GuiInputView {
  const uint8_t* keyHeld;  // key slots, 0x80 = held; null: nothing held
  int32_t mouseX, mouseY;  // game coordinates
  uint32_t held, pressed, repeatA;
};
// Fills the view from the GUI layer's copy.  None: the live input.
extern void (*GuiInputCopyHook)(GuiInputView* out);
// The address of one element of a FreeDb table (a vector of one index), null
// when there is none.  None: no element.
extern const int32_t* (*GetFreeDbElementHook)(int32_t table, const int32_t* index);
}  // namespace slg

// Installs the battle's own hooks into the lower layers: the field renderer
// and the map-object lookup into the software effects 31 and 33.
void InstallBattleFieldEffects();

// The page snapshot's battle block (the roster extracts and the formation
// list), installed into the snapshot's block hooks by the composition root.
void CaptureBattleSnapshotBlock(uint32_t* snapshot);
void ReleaseBattleForSnapshot();
void RestoreBattleSnapshotBlock(const uint32_t* snapshot);
