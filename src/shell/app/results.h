// Result codes of the framework and the display device (their public values).
#pragma once

#include <cstdint>

using HResult = int32_t;
constexpr HResult kSOk = 0;
// The cast keeps the bit pattern in a signed 32-bit value, so a code with its top bit set is
// negative: 0x80004005 becomes -2147467259, and a plain hr < 0 test catches it.
constexpr HResult kEFail = static_cast<HResult>(0x80004005u);
constexpr HResult kEOutOfMemory = static_cast<HResult>(0x8007000Eu);
constexpr HResult kErrFileNotFound = static_cast<HResult>(0x80070002u);
// AppFrame::RunFrame compares with this before its general hr < 0 test and returns kSOk, so a lost
// device keeps the loop waiting instead of closing the program.
constexpr HResult kErrDeviceLost = static_cast<HResult>(0x88760868u);
// RunFrame answers this one with a device reset, so it too must be told apart before the hr < 0
// test.
constexpr HResult kErrDeviceNotReset = static_cast<HResult>(0x88760869u);
constexpr HResult kErrOutOfVideoMemory = static_cast<HResult>(0x8876017Cu);
constexpr HResult kErrDriverInternal = static_cast<HResult>(0x88760827u);
// The framework's own failures.
constexpr HResult kFwNoDirect3D = static_cast<HResult>(0x82000001u);
constexpr HResult kFwNoCompatibleDevices = static_cast<HResult>(0x82000003u);
constexpr HResult kFwNoWindowableDevices = static_cast<HResult>(0x82000004u);
constexpr HResult kFwNoHardwareDevice = static_cast<HResult>(0x82000005u);
constexpr HResult kFwHalNotCompatible = static_cast<HResult>(0x82000006u);
constexpr HResult kFwNoWindowedHal = static_cast<HResult>(0x82000007u);
constexpr HResult kFwNoDesktopFormatHal = static_cast<HResult>(0x82000008u);
constexpr HResult kFwNoHalThisMode = static_cast<HResult>(0x82000009u);
constexpr HResult kFwNonZeroRefCount = static_cast<HResult>(0x8200000Au);
constexpr HResult kFwMediaNotFound = static_cast<HResult>(0x8200000Bu);
constexpr HResult kFwResetFailed = static_cast<HResult>(0x8200000Cu);

