// What the graphics core and the picture loaders report about slots goes to
// the snapshot registration lists; graphics cannot see them, so the hooks are
// installed from here.
#include "graphics/graphics.h"
#include "graphics/picture/picture.h"
#include "script/catalog/catalog.h"
#include "script/surface/surface.h"

void InstallSurfaceRecording() {
  SurfaceCreatedHook = RecordSurfaceCreated;
  SurfaceFreedHook = RecordSurfaceFreed;
  PictureLoadedHook = RecordPictureLoaded;
  PicturePastedHook = RecordPicturePasted;
}
