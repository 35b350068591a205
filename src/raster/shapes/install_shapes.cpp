/*
 * Registers the shape effects by kind number; DrawPolyline needs kind 6 installed before it runs.
 */
#include "raster/shapes/shapes.h"

void InstallShapeEffects() {
  InstallSoftwareEffect(6, DrawThickLine);
  InstallSoftwareEffect(7, DrawPolyline);
  InstallSoftwareEffect(15, DrawStampList);
  InstallSoftwareEffect(29, DrawNumber);
  InstallSoftwareEffect(32, FillDiamond);
}
