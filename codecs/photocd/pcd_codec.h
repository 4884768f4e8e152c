// Kodak Photo CD: image packs at six resolutions (192 x 128 to 6144 x 4096)
// and the thumbnails of overview packs, read to R,G,B.
//
// An image pack stores luma and two half-resolution chroma channels for the
// three base levels in 2048-byte sectors; the 4Base and 16Base levels add
// Huffman-coded residuals to an upsampled lower level.
#ifndef PX_CODECS_PHOTOCD_PCD_CODEC_H
#define PX_CODECS_PHOTOCD_PCD_CODEC_H

#include "core/io/cpxio.h"
#include "core/workers.h"

#include <cstdint>

class PcdCodec {
public:
    int error = 0;

    // The image at resolution level 1-6 (other levels are clamped), turned
    // upright: packed R,G,B rows, or with `dib` a packed 24-bit DIB, in a
    // block from OutputImageBuffer; null on failure.
    void *ReadImage(CPXIO &io, UINT32 *width, UINT32 *height, int level, bool dib);
    // Thumbnail `index` of an overview pack, 192 x 128 before its turn.
    void *ReadIndexImage(CPXIO &io, UINT32 *width, UINT32 *height, int index, bool dib);
    // The number of thumbnails of an overview pack; 0 on failure.
    UINT32 GetIndexCount(CPXIO &io);

private:
    CallDepthGuard depth_;
};

// Doubles a w x h channel in place (rows `stride` bytes apart), rounding
// halves up.
void PcdUpsample(BYTE *channel, UINT32 stride, UINT32 width, UINT32 height);

// One pixel of Y, C1, C2 to R, G, B with the first (Photo CD image pack) or
// second coefficient set and its tone table.
void PcdYccToRgb(const BYTE ycc[3], bool firstSet, BYTE rgb[3]);

#endif
