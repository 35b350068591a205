/*
 * Registers nine draw routines under their effect numbers; each number must stay paired with the
 * routine that reads that effect's parameters.
 */
#include "raster/pixelfx/pixelfx.h"

void InstallPixelEffects() {
  InstallSoftwareEffect(0, FillColourRect);
  InstallSoftwareEffect(2, DrawMaskBlend);
  InstallSoftwareEffect(17, DrawHalfSize);
  InstallSoftwareEffect(18, DrawDisplacement);
  InstallSoftwareEffect(19, DrawColourRemap);
  InstallSoftwareEffect(20, DrawMosaic);
  InstallSoftwareEffect(23, DrawBlur);
  InstallSoftwareEffect(34, DrawMaskThreshold);
  InstallSoftwareEffect(35, DrawMaskModulate);
}
