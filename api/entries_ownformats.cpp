// Exported entries of the library's own formats: each forwards to its frame.
#include "codecs/zrl/zrl_codec.h"
#include "core/caller_memory.h"
#include "core/frame.h"
#include "pexilar30.h"

#include <cstring>

namespace {

// The frame of a codec call: the codec lives on the frame's stack (raising the
// call depth) and its error becomes the thread's last error.
template <class Codec, class T, class Body>
T CodecFrame(T failValue, Body &&body) {
    return ApiFrame<T>(failValue, [&](CPXThreadState &, int &error) -> T {
        Codec codec;
        const T result = body(codec);
        error = codec.error;
        return result;
    });
}

template <class Codec, class T, class Body>
T CodecFrameIO(T failValue, void *handle, Body &&body) {
    return ApiFrameIO<T>(failValue, handle, [&](CPXThreadState &, int &error, CPXIO &io) -> T {
        Codec codec;
        const T result = body(codec, io);
        error = codec.error;
        return result;
    });
}

// A copy of one input tag's bytes for the caller.
BOOL CopyTagData(int &error, const CFileDataTag &tag, HGLOBAL *data, UINT32 *length) {
    const int size = tag.data.Size();
    if (size <= 0) return FALSE;
    HGLOBAL block = AllocCallerBlock(static_cast<uint64_t>(size));
    if (!block) {
        error = kErrNoMemory;
        return FALSE;
    }
    std::memcpy(block, tag.data.Data(), static_cast<size_t>(size));
    *data = block;
    *length = static_cast<UINT32>(size);
    return TRUE;
}

ZrlWriteParams ZrlParams(UINT32 width, UINT32 height, const char *password, INT32 bytesPerPixel,
                         INT32 rowsPerBlock, INT32 filterFlags, INT32 paletteColours, const RGBQUAD *palette,
                         const BYTE *const *tagData, const UINT32 *tagLengths, INT32 tagCount) {
    return ZrlWriteParams{width,       height,  password, bytesPerPixel, rowsPerBlock, filterFlags,
                          paletteColours, palette, tagData,  tagLengths,    tagCount};
}

}  // namespace

// ---- ZRL ----

UINT32 PX_STDCALL _PX3WriteZRL(HPX3IO dest, const BYTE *image, UINT32 width, UINT32 height, const char *password,
                               INT32 bitsPerPixel, INT32 rowsPerBlock, INT32 filterFlags, INT32 paletteColours,
                               const RGBQUAD *palette, const BYTE *const *tagData, const UINT32 *tagLengths,
                               INT32 tagCount, UINT_PTR) {
    return CodecFrameIO<ZrlCodec, UINT32>(0, dest, [&](ZrlCodec &codec, CPXIO &io) -> UINT32 {
        if (bitsPerPixel < 8 || bitsPerPixel > 32) {
            codec.error = kErrBadArgument;
            return 0;
        }
        return codec.WriteImage(io, image, ZrlParams(width, height, password, bitsPerPixel / 8, rowsPerBlock,
                                                     filterFlags, paletteColours, palette, tagData, tagLengths,
                                                     tagCount));
    });
}

HPX3ZRLWRITE PX_STDCALL _PX3InitWriteZRLLines(HPX3IO dest, UINT32 width, UINT32 height, const char *password,
                                              INT32 bytesPerPixel, INT32 rowsPerBlock, INT32 filterFlags,
                                              INT32 paletteColours, const RGBQUAD *palette,
                                              const BYTE *const *tagData, const UINT32 *tagLengths, INT32 tagCount,
                                              UINT_PTR) {
    return CodecFrameIO<ZrlCodec, HPX3ZRLWRITE>(nullptr, dest, [&](ZrlCodec &codec, CPXIO &io) {
        return codec.OpenWriter(io, ZrlParams(width, height, password, bytesPerPixel, rowsPerBlock, filterFlags,
                                              paletteColours, palette, tagData, tagLengths, tagCount));
    });
}

BOOL PX_STDCALL _PX3WriteNextZRLLine(HPX3ZRLWRITE handle, const BYTE *row) {
    return CodecFrame<ZrlCodec, BOOL>(
        FALSE, [&](ZrlCodec &codec) { return codec.WriteRow(static_cast<ZrlWriteHandle *>(handle), row); });
}

BOOL PX_STDCALL _PX3DestroyWriteZRLLines(HPX3ZRLWRITE handle) {
    return CodecFrame<ZrlCodec, BOOL>(
        FALSE, [&](ZrlCodec &codec) { return codec.CloseWriter(static_cast<ZrlWriteHandle *>(handle)); });
}

void *PX_STDCALL _PX3ReadZRL(HPX3IO source, UINT32 *width, UINT32 *height, const char *password,
                             INT32 outputBytes, RGBQUAD *palette, UINT32 flags) {
    return CodecFrameIO<ZrlCodec, void *>(nullptr, source, [&](ZrlCodec &codec, CPXIO &io) {
        return (flags & 2) ? codec.ReadImageAsDIB(io, width, height, password)
                           : codec.ReadImage(io, width, height, password, outputBytes, palette);
    });
}

HPX3ZRLREAD PX_STDCALL _PX3InitReadZRLLines(HPX3IO source, UINT32 *width, UINT32 *height, INT32 outputBytes,
                                            RGBQUAD *palette, const char *password) {
    return CodecFrameIO<ZrlCodec, HPX3ZRLREAD>(nullptr, source, [&](ZrlCodec &codec, CPXIO &io) -> HPX3ZRLREAD {
        // A line reader needs a real output format (0 only serves the queries).
        if (outputBytes == 0) {
            codec.error = kErrBadArgument;
            return nullptr;
        }
        return codec.OpenReader(io, password, outputBytes, false, {width, height, palette});
    });
}

BOOL PX_STDCALL _PX3ReadNextZRLLine(HPX3ZRLREAD handle, BYTE *row, UINT32 *rowNumber) {
    return CodecFrame<ZrlCodec, BOOL>(
        FALSE, [&](ZrlCodec &codec) { return codec.ReadRow(static_cast<ZrlReadHandle *>(handle), row, rowNumber); });
}

BOOL PX_STDCALL _PX3DestroyReadZRLLines(HPX3ZRLREAD handle) {
    return CodecFrame<ZrlCodec, BOOL>(
        FALSE, [&](ZrlCodec &codec) { return codec.CloseReader(static_cast<ZrlReadHandle *>(handle)); });
}

BOOL PX_STDCALL _PX3GetZRLDims(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 *bitsPerPixel,
                               const char *password) {
    return CodecFrameIO<ZrlCodec, BOOL>(FALSE, source, [&](ZrlCodec &codec, CPXIO &io) {
        return codec.GetInfo(io, password, {width, height, nullptr, bitsPerPixel, nullptr});
    });
}

BOOL PX_STDCALL _PX3GetZRLPalette(HPX3IO source, const char *password, UINT32 *colours, RGBQUAD *palette) {
    return CodecFrameIO<ZrlCodec, BOOL>(FALSE, source, [&](ZrlCodec &codec, CPXIO &io) {
        return codec.GetInfo(io, password, {nullptr, nullptr, palette, nullptr, colours});
    });
}

UINT32 PX_STDCALL _PX3GetZRLInputTagCount(void) {
    CPXThreadState *state = GetThreadState();
    return state ? static_cast<UINT32>(state->zrlInputTags.Count()) : 0;
}

BOOL PX_STDCALL _PX3GetZRLInputTag(UINT32 index, HGLOBAL *data, UINT32 *length) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &state, int &error) {
        if (!data || !length) {
            error = kErrBadArgument;
            return FALSE;
        }
        if (index >= static_cast<UINT32>(state.zrlInputTags.Count())) {
            error = state.lastError;
            return FALSE;
        }
        const BOOL ok = CopyTagData(error, *state.zrlInputTags.At(static_cast<int>(index)), data, length);
        if (!ok && error == kErrNone) error = state.lastError;
        return ok;
    });
}
