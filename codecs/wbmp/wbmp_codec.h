// Wireless Bitmap (WBMP) type 0: one bit per pixel, 1 white, 0 black.
#ifndef PX_CODECS_WBMP_WBMP_CODEC_H
#define PX_CODECS_WBMP_WBMP_CODEC_H

#include "core/io/cpxio.h"
#include "core/workers.h"
#include "pexilar_win.h"

struct WbmpCodec {
    int error = 0;
    CallDepthGuard depthGuard;

    BOOL ReadHeader(CPXIO &io, UINT32 &width, UINT32 &height);
    void *Read(CPXIO &io, UINT32 *width, UINT32 *height, RGBQUAD *palette, int depth, UINT32 flags);
    UINT32 Write(CPXIO &io, const BYTE *image, UINT32 width, UINT32 height);
};

#endif
