// ScrSnap and ColFilter.
#include <cstring>

#include "script/save/save.h"
#include "script/save/snapshot.h"
#include "script/thumb/thumb.h"
#include "script/thumb/thumb_internal.h"
#include "script/vm/vm.h"

namespace {

// Reads the numeric arguments of two script commands and hands them to the thumbnail and colour
// filter code. Each Num call returns the position behind its argument, so the nested calls read
// left to right. An empty argument leaves the variable's preset value. In replay both commands
// still parse, then return before changing anything.
const char* Num(const char* p, int32_t* v) { return CalcExpression(p, v); }

}  // namespace

void CmdScrSnap(const char* args) {
  int32_t op = -1, a = 0, b = 0, c = 0;
  Num(Num(Num(Num(args, &op), &a), &b), &c);
  if (InReplay()) return;
  switch (op) {
    case 0: ThumbnailSourceSurface = a; break;
    case 16:
      ScaleSurfaceToRgb24(SaveThumbnail, ShownFrameOr(a), kThumbnailWidth, kThumbnailHeight, 2, 2);
      // Operation 16 also refreshes the picture inside the current page snapshot; 17 fills only
      // the preview buffer.
      std::memcpy(CurrentPageSnapshot + SnapThumbnail, SaveThumbnail, sizeof SaveThumbnail);
      break;
    case 17: ScaleSurfaceToRgb24(PreviewThumbnail, ShownFrameOr(a), kThumbnailWidth, kThumbnailHeight, 2, 2); break;
    case 32: DrawRgb24ToSurface(a, b, c, SaveThumbnail, kThumbnailWidth, kThumbnailHeight); break;
    case 33: DrawRgb24ToSurface(a, b, c, PreviewThumbnail, kThumbnailWidth, kThumbnailHeight); break;
    default: break;
  }
}

void CmdColFilter(const char* args) {
  int32_t dst = -1, src = -1, level = 0, mode = 0;
  int32_t values[12] = {};
  const char* p = Num(Num(Num(Num(args, &dst), &src), &level), &mode);
  for (int32_t& v : values) p = Num(p, &v);
  if (InReplay()) return;
  static const int32_t kGrey[12] = {255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255};
  static const int32_t kSepia[12] = {255, 0, 255, 255, 128, 0, 105, 255, 128, 0, 90, 255};
  if (mode == 1) {
    ApplyColorFilter(dst, nullptr, src, nullptr, level, 1, kGrey);
  } else if (mode == 17) {
    ApplyColorFilter(dst, nullptr, src, nullptr, level, 1, kSepia);
  } else {
    // Modes 1 and 17 use fixed curves and leave ColorFilterParams alone; here the given curves are
    // kept. The mask turns mode 18 into 2.
    std::memcpy(ColorFilterParams, values, sizeof values);
    ApplyColorFilter(dst, nullptr, src, nullptr, level, mode & 15, ColorFilterParams);
  }
}
