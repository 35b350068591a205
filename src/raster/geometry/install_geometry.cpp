/*
 * Binds effect numbers 1, 3, 21 and 22 to their drawing routines.
 */
#include "raster/geometry/geometry.h"

void InstallGeometryEffects() {
  InstallSoftwareEffect(1, DrawWaveDistortion);
  InstallSoftwareEffect(3, DrawRotated);
  InstallSoftwareEffect(21, DrawMeshWarp);
  InstallSoftwareEffect(22, DrawRowShift);
}
