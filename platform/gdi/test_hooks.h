// Hooks for the layer's own tests and the library's failure tests: they let
// a test give a DC other raster capabilities, make one named call fail once,
// or count live GDI objects. Nothing in the library calls them.
#ifndef PX_PLATFORM_GDI_TEST_HOOKS_H
#define PX_PLATFORM_GDI_TEST_HOOKS_H

#include "pexilar_win.h"

#include <cstddef>

namespace pxw {

// RASTERCAPS of this DC from now on; -1 gives it the device's again.
bool SetDcCapsForTest(HDC dc, int rasterCaps);
// The next call of that name (its Windows name, such as "BitBlt",
// "CreateCompatibleDC", "GetDIBits", "SelectObject", "GetObject",
// "CreateCompatibleBitmap", "CreateDIBitmap", "CreateDIBSection",
// "CreatePalette", "CreateEnhMetaFileA", "GetEnhMetaFileBits",
// "GetEnhMetaFileHeader", "GetMetaFileBitsEx", "GetWinMetaFileBits",
// "SetWinMetaFileBits") fails once; "StretchDIBits" (and "SetDIBitsToDevice"
// on a recording DC) then reports one line fewer than it drew. An empty name
// clears the hook.
void FailNextCall(const char *call);
// GDI objects alive that are not stock objects.
size_t LiveGdiObjects();

}  // namespace pxw

#endif
