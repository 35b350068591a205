// What the graphics core and the picture loaders report about slots goes to
// the snapshot registration lists; graphics cannot see them, so the hooks are
// installed from here.
#include "graphics/graphics.h"
#include "graphics/picture/picture.h"
#include "script/catalog/catalog.h"
#include "script/surface/surface.h"

namespace {

void OnSlotRegistration(int32_t number, int32_t /*fileId*/, const SurfaceImageRecord& rec, bool freed) {
  if (freed)
    RecordSurfaceFreed(number);
  else
    RecordSurfaceCreated(number, rec.v[0], rec.v[1], static_cast<uint32_t>(rec.v[2]));
}

void OnPictureLoaded(int32_t number, const char* path, int32_t width, int32_t height, uint32_t flags) {
  RecordPictureLoaded(number, path, width, height, flags);
}

void OnPicturePasted(int32_t number, const char* path, int32_t width, int32_t height, int32_t x, int32_t y,
                     uint32_t flags) {
  RecordPicturePasted(number, path, width, height, x, y, flags);
}

}  // namespace

void InstallSurfaceRecording() {
  SurfaceRegistrationHook = OnSlotRegistration;
  PictureLoadedHook = OnPictureLoaded;
  PicturePastedHook = OnPicturePasted;
}
