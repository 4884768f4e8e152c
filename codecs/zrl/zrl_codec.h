// The ZRL operations behind the exports: whole images, line-by-line handles
// and the header queries. Each sets `error` (an API error code).
#ifndef PX_CODECS_ZRL_ZRL_CODEC_H
#define PX_CODECS_ZRL_ZRL_CODEC_H

#include "codecs/line_handle.h"
#include "codecs/zrl/zrl_reader.h"
#include "codecs/zrl/zrl_writer.h"
#include "core/errors.h"
#include "core/thread_state.h"
#include "core/workers.h"

using ZrlWriteHandle = LineHandle<ZrlWriter>;
using ZrlReadHandle = LineHandle<ZrlReader>;

struct ZrlHeaderInfo {
    UINT32 *width = nullptr;
    UINT32 *height = nullptr;
    RGBQUAD *palette = nullptr;  // filled (256 entries) for output formats 0 and 1
    UINT32 *bitsPerPixel = nullptr;
    UINT32 *paletteCount = nullptr;
};

class ZrlCodec {
public:
    int error = 0;

    // The reader stores the tags of the file in the thread's state.
    explicit ZrlCodec(CPXThreadState &state) : state_(state) {}

    UINT32 WriteImage(CPXIO &io, const BYTE *image, const ZrlWriteParams &params);
    ZrlWriteHandle *OpenWriter(CPXIO &io, const ZrlWriteParams &params);
    BOOL WriteRow(ZrlWriteHandle *handle, const BYTE *row);
    BOOL CloseWriter(ZrlWriteHandle *handle);

    // outputFormat 0 (header queries only) or 1-4; headerOnly stops before
    // the start marker.
    ZrlReadHandle *OpenReader(CPXIO &io, const char *password, int outputFormat, bool headerOnly,
                              const ZrlHeaderInfo &info);
    BOOL ReadRow(ZrlReadHandle *handle, BYTE *row, UINT32 *rowNumber);
    BOOL CloseReader(ZrlReadHandle *handle);
    void *ReadImage(CPXIO &io, UINT32 *width, UINT32 *height, const char *password, int outputFormat,
                    RGBQUAD *palette);
    void *ReadImageAsDIB(CPXIO &io, UINT32 *width, UINT32 *height, const char *password);
    BOOL GetInfo(CPXIO &io, const char *password, const ZrlHeaderInfo &info);

    // The API error of a reader or writer status.
    static int MapStatus(int status);

private:
    bool Fail(int status) {
        error = MapStatus(status);
        return error != kErrNone;
    }
    void *ReadRows(ZrlReadHandle *handle, int outputFormat, bool dib, const RGBQUAD *palette);

    CPXThreadState &state_;
    CallDepthGuard depth_;
};

#endif
