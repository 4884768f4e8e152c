// The KVX operations behind the exports: whole images, line-by-line handles,
// the header queries and the identifier. Each sets `error` (an API error code).
#ifndef PX_CODECS_KVX_KVX_CODEC_H
#define PX_CODECS_KVX_KVX_CODEC_H

#include "codecs/line_handle.h"
#include "codecs/kvx/kvx_reader.h"
#include "codecs/kvx/kvx_writer.h"
#include "core/errors.h"
#include "core/thread_state.h"
#include "core/workers.h"

using KvxReadHandle = LineHandle<KvxReader>;
using KvxWriteHandle = LineHandle<KvxWriter>;

// The key of a call: the 7-byte hash of the password, or the thread's key of
// a null password.
KvxKey KvxCallKey(const CPXThreadState &state, const char *password);

class KvxCodec {
public:
    int error = 0;

    // The thread's state holds the key of a null password, the input tags
    // and texts the reader fills and the output ones the writer takes.
    explicit KvxCodec(CPXThreadState &state) : state_(state) {}

    // The key of this call (see KvxCallKey).
    KvxKey CallKey(const char *password) const { return KvxCallKey(state_, password); }

    // depth 8 delivers palette indices of indexed files and needs `palette`
    // (filled); any other depth delivers R,G,B.
    KvxReadHandle *OpenReader(CPXIO &io, const KvxKey &key, UINT32 *width, UINT32 *height, RGBQUAD *palette,
                              int depth);
    BOOL ReadRow(KvxReadHandle *handle, BYTE *row);
    BOOL CloseReader(KvxReadHandle *handle);
    void *ReadImage(CPXIO &io, const KvxKey &key, UINT32 *width, UINT32 *height, int depth, RGBQUAD *palette,
                    UINT32 flags);
    BOOL GetDims(CPXIO &io, const KvxKey &key, UINT32 *width, UINT32 *height, UINT32 *bitsPerPixel);
    BOOL GetPalette(CPXIO &io, const KvxKey &key, UINT32 *colours, RGBQUAD *palette);
    BOOL ReadId(CPXIO &io, BYTE *id);

    KvxWriteHandle *OpenWriter(CPXIO &io, const KvxKey &key, const KvxWriteParams &params);
    BOOL WriteRow(KvxWriteHandle *handle, const BYTE *row);
    BOOL CloseWriter(KvxWriteHandle *handle);
    UINT32 WriteImage(CPXIO &io, const KvxKey &key, const BYTE *image, const KvxWriteParams &params);

    // The API error of a reader or writer status.
    static int MapStatus(int status);

private:
    bool Fail(int status) {
        error = MapStatus(status);
        return error != kErrNone;
    }

    CPXThreadState &state_;
    CallDepthGuard depth_;
};

#endif
