// Photoshop PSD files, version 1 (Adobe Photoshop File Formats
// Specification): the merged image of bitmap, grayscale, indexed, duotone,
// RGB and CMYK files with 1, 8 or 16 bits per channel, raw or PackBits, read
// to indices, RGB, raw CMYK or packed DIBs; the palette, the dimensions and
// resolution, the thumbnail resource; uncompressed indexed and RGB(A)
// writing; copying a file with a new image-resources section.
#ifndef PX_CODECS_PSD_PSD_CODEC_H
#define PX_CODECS_PSD_PSD_CODEC_H

#include "core/containers.h"
#include "core/io/cpxio.h"
#include "core/thread_state.h"
#include "core/workers.h"
#include "libcodecs/metadata/resolution.h"
#include "pexilar30.h"

#include <cstdint>
#include <vector>

enum PsdColourMode : uint16_t {
    kPsdBitmap = 0,
    kPsdGrayscale = 1,
    kPsdIndexed = 2,
    kPsdRgb = 3,
    kPsdCmyk = 4,
    kPsdDuotone = 8,
};

// What the header, colour mode data and image resources say.
struct PsdHeader {
    uint16_t channels = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    uint16_t depth = 0;
    uint16_t mode = 0;
    RGBQUAD palette[256] = {};
};

class PsdCodec {
public:
    explicit PsdCodec(CPXThreadState &state) : state_(state) {}

    int error = 0;
    // The image-resources section of the last header read.
    PXArray<uint8_t> resources;

    // Header, colour mode data (the palette) and image resources; with a
    // density wanted, the resolution of resource 1005.
    BOOL ReadHeader(CPXIO &io, UINT32 *width, UINT32 *height, UINT32 *mode, ResolutionRecord *density);
    BOOL GetPalette(CPXIO &io, UINT32 *colours, RGBQUAD *palette);
    void *Read(CPXIO &io, UINT32 *width, UINT32 *height, UINT32 bitDepth, RGBQUAD *palette, UINT32 flags);
    void *GetThumbnail(CPXIO &io, PsdThumbnailInfo *info);
    UINT32 Write(CPXIO &io, const BYTE *image, UINT32 width, UINT32 height, UINT32 bitDepth, const RGBQUAD *palette);
    BOOL CopyWithNewResources(CPXIO &source, CPXIO &destination);

    // PackBits into output[j x step + offset] for pixels j < pixelCount; false
    // when a run needs bytes the source lacks. `palette` (indexed files read
    // to RGB) turns each index into its red, green and blue.
    static bool DecodePackBits(uint8_t *output, uint32_t pixelCount, uint32_t step, uint32_t offset,
                               const uint8_t *source, uint32_t sourceLength, const RGBQUAD *palette = nullptr);

private:
    bool ReadHeaderFields(CPXIO &io, PsdHeader &h, ResolutionRecord *density);
    // The image to `bits` (8 indices, 24 RGB, 32 raw CMYK) in `out`; error
    // set and false part-way keeps the rows read.
    bool DecodeImage(CPXIO &io, const PsdHeader &h, int bits, uint8_t *out, bool cmykRaw);

    CPXThreadState &state_;
    CallDepthGuard depth_;
};

#endif
