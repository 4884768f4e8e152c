// The record player over arbitrary EMF bytes (the first byte picks the
// target's depth and the destination).
#include "gdi/metafile_play.h"
#include "play_target.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    PlayTarget t(data[0]);
    pxw::PlayEmfRecords(t.dc, data + 1, size - 1, t.Dest(data[0]));
    return 0;
}
