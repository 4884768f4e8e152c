// The lossless JPEG transformations from a memory source into a null
// destination. The first six bytes choose the transform: the code (8 and
// above: a crop), the flag bits 0x100, 0x200, 0x400, and the crop's left,
// top, width and height (left and top signed, so crops off the image are
// tried too); the JPEG follows.
#include "fuzz_input.h"
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr size_t kPrefix = 6;
// Coefficient arrays of the whole image stay in memory: larger images are
// only checked for their header, so one input stays within the fuzzer's
// memory limit.
constexpr uint64_t kMaxFuzzPixels = 1u << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size <= kPrefix || size > (1u << 20)) return 0;
    const uint8_t *jpeg = data + kPrefix;
    const UINT32 length = static_cast<UINT32>(size - kPrefix);
    FuzzSource source(jpeg, length);
    if (!source) return 0;
    int mcuW = 0, mcuH = 0;
    _PX3GetJPGMCUSize(source, &mcuW, &mcuH);
    source.Rewind();
    _PX3CanDoLosslessTransform(source, data[0]);
    source.Rewind();
    UINT32 w = 0, h = 0, bpp = 0;
    const BOOL header = _PX3GetJPGDims(source, &w, &h, &bpp, nullptr);
    if (header && static_cast<uint64_t>(w) * h <= kMaxFuzzPixels) {
        source.Rewind();
        HPX3IO dest = _PX3OpenNullDest(0);
        const UINT32 flags = static_cast<UINT32>(data[0] & 7) | (static_cast<UINT32>(data[1] & 7) << 8);
        if (data[0] >= 8) {
            RECT crop;
            crop.left = static_cast<int8_t>(data[2]);
            crop.top = static_cast<int8_t>(data[3]);
            crop.right = crop.left + data[4];
            crop.bottom = crop.top + data[5];
            _PX3JPGTransformCrop(source, dest, &crop, flags);
        } else {
            _PX3JPGTransform(source, dest, flags);
        }
        _PX3CloseDest(dest);
    }
    return 0;
}
