// The cursor system: the mouse cursor and up to 256 small animated sprites
// that follow or surround it (the cursor effects), every image cut from one
// cursor surface by its cell table.  Slot 0 is the cursor itself.  It shows
// as the system pointer's picture (icon mode in a window, hardware mode in
// full screen) or, when the current mode's picture is off, as a quad drawn
// on top of everything in the Direct3D pass.  Main thread only.
#pragma once

#include <cstdint>

#include "platform/d3d/d3d.h"

constexpr int kCursorSlotCount = 256;
constexpr int kCursorAnimationCount = 256;
constexpr int kCursorFramesPerAnimation = 32;
constexpr int kCursorSlotFields = 61;
constexpr int kCursorBehaviourCount = 27;

// Fields: 0 image, 1..3 as the scripts keep them (1 image, 2/3 offsets),
// 8 a value kept for the scripts, 9 duration in steps, 10 next (the next
// frame is f + next + 1; -1 stays).
struct CursorAnimationFrame {
  int32_t v[11];
};

// One 4-byte field, read as the field's type.
union CursorField {
  int32_t i;
  uint32_t u;
  float f;
};
// 61 fields.  Fields that hold pointers in memory hold numbers here: the
// owner is 1, behaviours are indexes of the behaviour table, the emitter is
// its slot number + 1 (0 = none).
enum CursorSlotField : int {
  kCsOwner = 0,
  kCsState = 1,
  kCsBehaviour0 = 2,  // .. 5
  kCsAnimation = 6,
  kCsFrame = 7,
  kCsFrameCounter = 8,
  kCsEmitter = 9,
  kCsParam10 = 10,  // behaviour parameters 10..25
  kCsDepthFlags = 26,
  kCsX = 27,
  kCsY = 28,
  kCsZ = 29,
  kCsZBias = 30,
  kCsVelocityX = 31,
  kCsVelocityY = 32,
  kCsFrictionX = 33,
  kCsFrictionY = 34,
  kCsAccelX = 35,
  kCsAccelY = 36,
  kCsAccelFactorX = 37,
  kCsAccelFactorY = 38,
  kCsScaleX = 39,
  kCsScaleY = 40,
  kCsScaleZ = 41,
  kCsPitch = 48,
  kCsYaw = 49,
  kCsRoll = 50,
  kCsBlend = 57,
  kCsAlpha = 58,
  kCsTextureFactor = 59,
  kCsColour = 60,
};
struct CursorEffectSlot {
  CursorField f[kCursorSlotFields];
};
static_assert(sizeof(CursorEffectSlot) == 244);

constexpr uint32_t kCursorShown = 0x1, kCursorHidden = 0x2, kCursorAnimated = 0x10, kCursorPaused = 0x20,
                   kCursorSecondPass = 0x80000000u;

class CursorSystem;
using CursorBehaviour = int32_t (*)(CursorSystem* system, int32_t slot);
extern const CursorBehaviour CursorBehaviourTable[kCursorBehaviourCount];

// What the cursor needs of layers above it.  Null members are "none".
struct CursorSystemHooks {
  // Builds the surface's cell table from the CellI lines at the label of the
  // script.  None: no table.
  bool (*buildCellTable)(int32_t surface, const char* script, const char* label);
  // The custom cursor may show (the script's cursor mode, forced visibility,
  // message hiding).  None: it may.
  bool (*customCursorMayShow)();
  // Forced visibility alone.  None: not forced.
  bool (*cursorForcedVisible)();
  // Position of the key-wait icon of text window `window` when it waits for
  // a key with an icon kind in `kindMask` (pen x added with flag 0x1, pen y
  // with 0x10); false when it does not.
  bool (*keyWaitIconPosition)(int32_t window, uint32_t kindMask, uint32_t penFlags, float* x, float* y);
  // Full screen; none: windowed.
  bool (*isFullscreen)();
};
extern CursorSystemHooks TheCursorSystemHooks;

class CursorSystem {
 public:
  CursorSystem(int32_t surface, int32_t iconMode, int32_t hardwareMode);
  ~CursorSystem();

  void RestoreDevice(d3d::Device* device);
  void InvalidateDevice();
  void CreateDeviceResources();
  void ReleaseDeviceResources();
  void Reset();
  void ReleaseAll();
  int32_t LoadCursorSurface();
  void SetCursorMode(int32_t iconMode, int32_t hardwareMode);
  int32_t BuildCursorImages();
  int32_t UpdateFirstPass();
  int32_t UpdateSecondPass();
  int32_t UpdateCursor(int32_t force);
  int32_t DrawEffects();

  void SetState(int32_t slot, uint32_t state);
  void SetBehaviours(int32_t slot, int32_t b0, int32_t b1, int32_t b2, int32_t b3);
  int32_t SetAnimation(int32_t slot, int32_t animation, int32_t force);
  CursorEffectSlot* Slot(int32_t slot);

  d3d::Device* device = nullptr;
  int32_t arrowShown = 0;
  int32_t systemCursorRaised = 0;
  int32_t cursorSurface = -1;
  char pictureName[256] = {};
  char tableScript[256] = {};
  char tableLabel[256] = {};
  int32_t imageCount = 0;
  int32_t iconMode = 0;
  bool iconsBuilt = false;  // the pointer pictures of icon mode
  int32_t hardwareMode = 0;
  d3d::Surface** cursorImages = nullptr;
  int32_t imageChanged = 0;
  int32_t quadCapacity = 0;
  int32_t quadCount = 0;
  d3d::VertexBuffer* vertexBuffer = nullptr;
  int32_t effectsChanged = 0;
  d3d::StateBlock* savedState = nullptr;
  d3d::StateBlock* cursorState = nullptr;
  CursorAnimationFrame animations[kCursorAnimationCount][kCursorFramesPerAnimation] = {};
  CursorEffectSlot slots[kCursorSlotCount] = {};
  int32_t lastShow = -1;
  // The icon-mode pictures: one 32 x 32 A8R8G8B8 picture per image.
  uint32_t* icons = nullptr;
  int32_t iconHotspots[2 * 256] = {};

 private:
  int32_t UpdatePass(bool second);
  void FreeIcons();
  void FreeCursorImages();
  bool SystemShowsSlot0() const;
  void WriteQuads();
  void UpdateVisibility(int32_t force);
};

extern CursorSystem* TheCursorSystem;

// The application's calls.
void CreateCursorSystem();
void DeleteCursorSystem();
void CursorUpdatePass(int pass);  // 1 first, 2 second pass of the step
void CursorUpdateCursor(int force);
void CursorDrawEffects();
void CursorRestoreDevice();
void CursorCreateDeviceResources();
void CursorReleaseDeviceResources();
void CursorInvalidateDevice();
