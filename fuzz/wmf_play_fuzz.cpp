// The record player over arbitrary WMF bytes without a placeable header (the
// first byte picks the target's depth, the destination, the map mode and
// whether extents are given).
#include "gdi/metafile_play.h"
#include "play_target.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    PlayTarget t(data[0]);
    const int mode = (data[0] & 0x40) ? MM_ISOTROPIC : MM_ANISOTROPIC;
    pxw::PlayWmfRecords(t.dc, data + 1, size - 1, mode, (data[0] & 0x80) ? 0 : 2000, 1500, t.Dest(data[0]));
    return 0;
}
