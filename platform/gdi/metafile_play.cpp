// Placeholder until the record player lands: nothing can be played yet.
#include "gdi/metafile_play.h"

namespace pxw {

bool PlayEmfRecords(HDC, const uint8_t *, size_t, const RECT &) { return false; }

bool PlayWmfRecords(HDC, const uint8_t *, size_t, int, int32_t, int32_t, const RECT &) { return false; }

}  // namespace pxw
