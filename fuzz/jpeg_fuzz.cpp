// The JPEG reader over a memory source: whole-image reads in each layout, the
// line reader, the ICC reader and the marker rewriter.
#include "fuzz_input.h"
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>

namespace {

// libjpeg keeps whole progressive images in memory; images above this many
// pixels are only read for their header, so one input stays within the
// fuzzer's memory limit.
constexpr uint64_t kMaxFuzzPixels = 1u << 22;

void ReadAll(const uint8_t *data, size_t size, UINT32 bpp, UINT32 flags) {
    FuzzSource source(data, size);
    if (!source) return;
    UINT32 w = 0, h = 0;
    if (void *image = _PX3ReadJPG(source, &w, &h, bpp, flags)) GlobalFree(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    FuzzSource source(data, size);
    if (!source) return 0;
    UINT32 w = 0, h = 0, bpp = 0, space = 0, coding = 0;
    ResolutionRecord density;
    const BOOL header = _PX3GetJPGDimsEx2(source, &w, &h, &bpp, &space, &coding, &density);
    source.Rewind();
    HGLOBAL profile = nullptr;
    UINT32 length = 0;
    if (_PX3GetICCProfile(source, 0, &profile, &length, 0)) GlobalFree(profile);
    source.Rewind();
    HPX3IO dest = _PX3OpenNullDest(0);
    _PX3CopyJPGWithNewMarkers(source, dest, size & 0x3F);
    _PX3CloseDest(dest);
    if (!header || static_cast<uint64_t>(w) * h > kMaxFuzzPixels) return 0;

    const UINT32 flags = data[size - 1] & 0x1F;
    ReadAll(data, size, bpp == 32 && (flags & 1) ? 32 : bpp == 8 ? 8 : 24, flags);
    ReadAll(data, size, 24, flags ^ 2);

    source.Rewind();
    if (void *lines = _PX3InitReadJPGLines(source, &w, &h, bpp, flags)) {
        uint8_t *row = new uint8_t[static_cast<size_t>(w) * 4];
        UINT32 index = 0;
        for (UINT32 y = 0; y < h / 2 + 1 && _PX3ReadNextJPGLine(lines, row, &index); ++y) {
        }
        delete[] row;
        _PX3DestroyReadJPGLines(lines);
    }
    _PX3ClearJPGInputMarkers();
    _PX3ClearJPGInputText();
    return 0;
}
