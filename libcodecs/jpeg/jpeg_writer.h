// Encoding JPEG through libjpeg: the whole-image writer and the line writer,
// with the thread's encoder settings, comments, markers and ICC profile.
#ifndef PX_LIBCODECS_JPEG_JPEG_WRITER_H
#define PX_LIBCODECS_JPEG_JPEG_WRITER_H

#include "core/line_registry.h"
#include "core/thread_state.h"
#include "core/workers.h"
#include "libcodecs/jpeg/jpeg_glue.h"
#include "pexilar30.h"

enum JpegWriteFlags : UINT32 {
    kJpegWriteProgressive = 1,
    kJpegWriteYcck = 2,
    kJpegWriteYCbCr = 4,
    kJpegWriteNoJfif = 8,
};

// The line writer's handle.
struct JpegWriteContext {
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    std::unique_ptr<CPXIO> io;
    bool created;

    ~JpegWriteContext() {
        if (created) jpeg_destroy_compress(&cinfo);
    }
};

class JpegWriter {
public:
    int error = 0;

    // The writer takes the thread's JPEG settings, output lists and profile.
    explicit JpegWriter(CPXThreadState &state) : state_(state) {}

    // The density written into the file's header (none: the default).
    void SetDensity(const ResolutionRecord *density) {
        if (density) density_ = *density;
    }
    // The destination's size after the write, 0 on failure.
    UINT32 WriteImage(CPXIO &io, const BYTE *image, UINT32 width, UINT32 height, UINT32 quality, UINT32 bitsPerPixel,
                      UINT32 flags);
    JpegWriteContext *Open(CPXIO &io, UINT32 width, UINT32 height, UINT32 quality, UINT32 flags, UINT32 bitsPerPixel);
    BOOL WriteRow(JpegWriteContext *context, const BYTE *row);
    BOOL Close(JpegWriteContext *context);

private:
    CPXThreadState &state_;
    ResolutionRecord density_ = {1, 1, 0};
    CallDepthGuard depth_;
};

#endif
