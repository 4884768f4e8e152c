// Exported entries of the library's own formats: each forwards to its frame.
#include "codecs/kvx/kvx_codec.h"
#include "codecs/kvx/kvx_id.h"
#include "codecs/zrl/zrl_codec.h"
#include "core/caller_memory.h"
#include "core/checked_size.h"
#include "core/frame.h"
#include "pexilar30.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// A copy of one input tag's bytes for the caller.
BOOL CopyTagData(int &error, const CFileDataTag &tag, HGLOBAL *data, UINT32 *length) {
    const int size = tag.data.Size();
    // An empty tag returns FALSE without touching error or the outputs. Both tag getters load the
    // thread's last error beforehand, so that earlier code is what remains.
    if (size <= 0) return FALSE;
    // The block is handed over through *data and no pointer to it is kept here, so releasing it is
    // up to the caller.
    HGLOBAL block = AllocCallerBlock(static_cast<uint64_t>(size));
    if (!block) {
        error = kErrNoMemory;
        return FALSE;
    }
    // The outputs are set after the allocation has succeeded, so a failed call leaves the caller's
    // variables as they were.
    std::memcpy(block, tag.data.Data(), static_cast<size_t>(size));
    *data = block;
    *length = static_cast<UINT32>(size);
    // Replaces the earlier error that the getters loaded; without this a successful copy would
    // still carry the old code.
    error = kErrNone;
    return TRUE;
}

// Gathers the arguments shared by the one-call writer and the line writer. The braces fill
// ZrlWriteParams by position, so the order must follow its fields: two swapped INT32 values would
// still compile. The pointers are passed along as they are, not the data behind them.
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
    // The lambda names its return type because the refusal returns a plain int 0, which need not
    // match the type WriteImage returns.
    return RunFrame<ZrlCodec, UINT32>(0, Io(dest), [&](ZrlCodec &codec, CPXIO &io) -> UINT32 {
        // The test comes before the division below, which drops the remainder: 8 gives 1 byte per
        // pixel, 24 gives 3 and 32 gives 4, while 7 would have given 0.
        if (bitsPerPixel < 8 || bitsPerPixel > 32) {
            codec.error = kErrBadArgument;
            return 0;
        }
        return codec.WriteImage(io, image, ZrlParams(width, height, password, bitsPerPixel / 8, rowsPerBlock,
                                                     filterFlags, paletteColours, palette, tagData, tagLengths,
                                                     tagCount));
    });
}

// Takes bytes per pixel, where _PX3WriteZRL takes bits: RGB is 3 here and 24 there. The returned
// handle is what _PX3WriteNextZRLLine and _PX3DestroyWriteZRLLines expect.
HPX3ZRLWRITE PX_STDCALL _PX3InitWriteZRLLines(HPX3IO dest, UINT32 width, UINT32 height, const char *password,
                                              INT32 bytesPerPixel, INT32 rowsPerBlock, INT32 filterFlags,
                                              INT32 paletteColours, const RGBQUAD *palette,
                                              const BYTE *const *tagData, const UINT32 *tagLengths, INT32 tagCount,
                                              UINT_PTR) {
    return RunFrame<ZrlCodec, HPX3ZRLWRITE>(nullptr, Io(dest), [&](ZrlCodec &codec, CPXIO &io) {
        return codec.OpenWriter(io, ZrlParams(width, height, password, bytesPerPixel, rowsPerBlock, filterFlags,
                                              paletteColours, palette, tagData, tagLengths, tagCount));
    });
}

// Lines<ZrlWriteHandle> gives the lambda the handle as its real type. Each call passes one row.
BOOL PX_STDCALL _PX3WriteNextZRLLine(HPX3ZRLWRITE handle, const BYTE *row) {
    return RunFrame<ZrlCodec, BOOL>(FALSE, Lines<ZrlWriteHandle>(handle),
                                    [&](ZrlCodec &codec, ZrlWriteHandle *lines) { return codec.WriteRow(lines, row); });
}

// Ends the sequence that _PX3InitWriteZRLLines began. The result comes from CloseWriter, so check
// it as well as the results of the rows.
BOOL PX_STDCALL _PX3DestroyWriteZRLLines(HPX3ZRLWRITE handle) {
    return RunFrame<ZrlCodec, BOOL>(FALSE, Lines<ZrlWriteHandle>(handle),
                                    [&](ZrlCodec &codec, ZrlWriteHandle *lines) { return codec.CloseWriter(lines); });
}

void *PX_STDCALL _PX3ReadZRL(HPX3IO source, UINT32 *width, UINT32 *height, const char *password,
                             INT32 outputBytes, RGBQUAD *palette, UINT32 flags) {
    return RunFrame<ZrlCodec, void *>(nullptr, Io(source), [&](ZrlCodec &codec, CPXIO &io) {
        // Bit value 2 selects the DIB form, and then outputBytes and palette play no part. For
        // example, flags 3 gives a DIB, while flags 1 gives plain pixels.
        return (flags & 2) ? codec.ReadImageAsDIB(io, width, height, password)
                           : codec.ReadImage(io, width, height, password, outputBytes, palette);
    });
}

HPX3ZRLREAD PX_STDCALL _PX3InitReadZRLLines(HPX3IO source, UINT32 *width, UINT32 *height, INT32 outputBytes,
                                            RGBQUAD *palette, const char *password) {
    return RunFrame<ZrlCodec, HPX3ZRLREAD>(nullptr, Io(source), [&](ZrlCodec &codec, CPXIO &io) -> HPX3ZRLREAD {
        // A line reader needs a real output format (0 only serves the queries).
        if (outputBytes == 0) {
            codec.error = kErrBadArgument;
            return nullptr;
        }
        // The outputs travel as one group, by position: width, height, palette.
        return codec.OpenReader(io, password, outputBytes, false, {width, height, palette});
    });
}

BOOL PX_STDCALL _PX3ReadNextZRLLine(HPX3ZRLREAD handle, BYTE *row, UINT32 *rowNumber) {
    return RunFrame<ZrlCodec, BOOL>(FALSE, Lines<ZrlReadHandle>(handle), [&](ZrlCodec &codec, ZrlReadHandle *lines) {
        return codec.ReadRow(lines, row, rowNumber);
    });
}

BOOL PX_STDCALL _PX3DestroyReadZRLLines(HPX3ZRLREAD handle) {
    return RunFrame<ZrlCodec, BOOL>(FALSE, Lines<ZrlReadHandle>(handle),
                                    [&](ZrlCodec &codec, ZrlReadHandle *lines) { return codec.CloseReader(lines); });
}

BOOL PX_STDCALL _PX3GetZRLDims(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 *bitsPerPixel,
                               const char *password) {
    return RunFrame<ZrlCodec, BOOL>(FALSE, Io(source), [&](ZrlCodec &codec, CPXIO &io) {
        // The group's order is width, height, palette, bits per pixel, colour count. This query
        // passes null for the palette and the count.
        return codec.GetInfo(io, password, {width, height, nullptr, bitsPerPixel, nullptr});
    });
}

BOOL PX_STDCALL _PX3GetZRLPalette(HPX3IO source, const char *password, UINT32 *colours, RGBQUAD *palette) {
    return RunFrame<ZrlCodec, BOOL>(FALSE, Io(source), [&](ZrlCodec &codec, CPXIO &io) {
        // The counterpart of the query above: the same GetInfo call, with the size and bit depth
        // null and the palette and count filled in.
        return codec.GetInfo(io, password, {nullptr, nullptr, palette, nullptr, colours});
    });
}

UINT32 PX_STDCALL _PX3GetZRLInputTagCount(void) {
    return SettingFrame<UINT32>(
        0, [](CPXThreadState &state, int &) { return static_cast<UINT32>(state.zrlInputTags.Count()); });
}

BOOL PX_STDCALL _PX3GetZRLInputTag(UINT32 index, HGLOBAL *data, UINT32 *length) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &state, int &error) {
        if (!data || !length) {
            error = kErrBadArgument;
            return FALSE;
        }
        // From here on, a bad index or an empty tag returns FALSE with the thread's earlier error
        // instead of a new one, which sets these cases apart from a null argument.
        error = state.lastError;
        // The comparison is unsigned, so a caller's -1 arrives as 4294967295 and is refused. An
        // index that passes is below Count and therefore fits the int that At takes. With two
        // tags, 0 and 1 are valid.
        if (index >= static_cast<UINT32>(state.zrlInputTags.Count())) return FALSE;
        return CopyTagData(error, *state.zrlInputTags.At(static_cast<int>(index)), data, length);
    });
}

// ---- KVX ----

UINT32 PX_STDCALL _PX3WriteKVX(HPX3IO dest, const BYTE *image, UINT32 width, UINT32 height, const char *password,
                               INT32 mode, INT32 depth, const RGBQUAD *palette, UINT_PTR) {
    return RunFrame<KvxCodec, UINT32>(0, Io(dest), [&](KvxCodec &codec, CPXIO &io) -> UINT32 {
        // Just these two depths go on, so the division below gives exactly 1 or 3 bytes per pixel.
        if (depth != 8 && depth != 24) {
            codec.error = kErrBadArgument;
            return 0;
        }
        // The password goes through CallKey first, as in the other KVX entries that take one. The
        // palette is dropped for 24 bits, so a caller may pass one at either depth.
        return codec.WriteImage(io, codec.CallKey(password), image,
                                {width, height, depth / 8, mode, depth == 8 ? palette : nullptr});
    });
}

HPX3KVXWRITE PX_STDCALL _PX3InitWriteKVXLines(HPX3IO dest, UINT32 width, UINT32 height, const RGBQUAD *palette,
                                              INT32 bitsPerPixel, const char *password, INT32 mode, UINT_PTR) {
    return RunFrame<KvxCodec, HPX3KVXWRITE>(nullptr, Io(dest), [&](KvxCodec &codec, CPXIO &io) {
        // Bits become bytes here too: 8 gives 1 and 24 gives 3. Unlike _PX3WriteKVX, this passes
        // the palette on at any depth.
        return codec.OpenWriter(io, codec.CallKey(password), {width, height, bitsPerPixel / 8, mode, palette});
    });
}

BOOL PX_STDCALL _PX3WriteNextKVXLine(HPX3KVXWRITE handle, const BYTE *row) {
    return RunFrame<KvxCodec, BOOL>(FALSE, Lines<KvxWriteHandle>(handle),
                                    [&](KvxCodec &codec, KvxWriteHandle *lines) { return codec.WriteRow(lines, row); });
}

BOOL PX_STDCALL _PX3DestroyWriteKVXLines(HPX3KVXWRITE handle) {
    return RunFrame<KvxCodec, BOOL>(FALSE, Lines<KvxWriteHandle>(handle),
                                    [&](KvxCodec &codec, KvxWriteHandle *lines) { return codec.CloseWriter(lines); });
}

BOOL PX_STDCALL _PX3AddKVXOutputTag(const char *name, const void *data, UINT32 length) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &state, int &error) {
        if (!name || !data) {
            error = kErrBadArgument;
            return FALSE;
        }
        // A length refused below returns FALSE with the thread's earlier error, not with a new
        // code.
        error = state.lastError;
        // Refuses empty and oversized data before the length is narrowed to int for SetFromBuffer.
        if (length == 0 || length > kMaxCallerBlock) return FALSE;
        // The unique_ptr owns the tag until it joins the list, so the early return after a failed
        // copy frees it.
        auto tag = std::make_unique<CFileDataTag>();
        // strnlen stops at kKvxTagNameSize, so a longer name is cut to that size and a name
        // filling the whole field needs no terminator.
        tag->text.assign(name, strnlen(name, kKvxTagNameSize));
        if (!tag->data.SetFromBuffer(static_cast<const uint8_t *>(data), static_cast<int>(length))) {
            error = kErrNoMemory;
            return FALSE;
        }
        // release() gives up ownership to the list; keeping it in the unique_ptr would delete a
        // tag the list still points to.
        state.kvx.outputTags.Add(tag.release());
        // Clears the earlier error loaded above, now that the tag is stored.
        error = kErrNone;
        return TRUE;
    });
}

void PX_STDCALL _PX3ClearKVXOutputTags(void) {
    // Runs without a frame, so no error code is set; when there is no thread state the call does
    // nothing.
    if (CPXThreadState *state = GetThreadState()) state->kvx.outputTags.Clear();
}

BOOL PX_STDCALL _PX3SetKVXOutputInfo(const char *info1, const char *info2, const BYTE *id) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &state, int &error) {
        // All three are tested before anything is stored, so a refused call leaves the previous
        // output info whole.
        if (!info1 || !info2 || !id) {
            error = kErrBadArgument;
            return FALSE;
        }
        state.kvx.outputInfo1 = info1;
        state.kvx.outputInfo2 = info2;
        // The id is raw bytes, not a string: exactly kKvxIdBytes are read, whatever their values.
        std::memcpy(state.kvx.outputId, id, kKvxIdBytes);
        return TRUE;
    });
}

BOOL PX_STDCALL _PX3MakeKVXID(const char *text1, const char *text2, BYTE *id) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &, int &error) {
        if (!text1 || !text2 || !id) {
            error = kErrBadArgument;
            return FALSE;
        }
        // The id is made in a local object and copied out, leaving the thread's state alone. To
        // have it used for output, the caller passes it on to _PX3SetKVXOutputInfo. The buffer
        // must hold kKvxIdBytes.
        KvxIdObject made;
        made.Make(text1, text2);
        std::memcpy(id, made.Bytes(), kKvxIdBytes);
        return TRUE;
    });
}

void *PX_STDCALL _PX3ReadKVX(HPX3IO source, UINT32 *width, UINT32 *height, INT32 depth, RGBQUAD *palette,
                             const char *password, UINT32 flags) {
    return RunFrame<KvxCodec, void *>(nullptr, Io(source), [&](KvxCodec &codec, CPXIO &io) {
        // The depth is passed on undivided, unlike in the writers, which turn it into bytes per
        // pixel first.
        return codec.ReadImage(io, codec.CallKey(password), width, height, depth, palette, flags);
    });
}

HPX3KVXREAD PX_STDCALL _PX3InitReadKVXLines(HPX3IO source, UINT32 *width, UINT32 *height, INT32 depth,
                                            RGBQUAD *palette, const char *password) {
    return RunFrame<KvxCodec, HPX3KVXREAD>(nullptr, Io(source), [&](KvxCodec &codec, CPXIO &io) {
        // OpenReader takes the palette before the depth, the reverse of ReadImage above.
        return codec.OpenReader(io, codec.CallKey(password), width, height, palette, depth);
    });
}

// The third parameter is unnamed and never written, so callers must count rows themselves; the ZRL
// reader does pass its row number pointer on.
BOOL PX_STDCALL _PX3ReadNextKVXLine(HPX3KVXREAD handle, BYTE *row, UINT32 *) {
    return RunFrame<KvxCodec, BOOL>(FALSE, Lines<KvxReadHandle>(handle),
                                    [&](KvxCodec &codec, KvxReadHandle *lines) { return codec.ReadRow(lines, row); });
}

BOOL PX_STDCALL _PX3DestroyReadKVXLines(HPX3KVXREAD handle) {
    return RunFrame<KvxCodec, BOOL>(FALSE, Lines<KvxReadHandle>(handle),
                                    [&](KvxCodec &codec, KvxReadHandle *lines) { return codec.CloseReader(lines); });
}

BOOL PX_STDCALL _PX3GetKVXDims(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 *bitsPerPixel,
                               const char *password) {
    return RunFrame<KvxCodec, BOOL>(FALSE, Io(source), [&](KvxCodec &codec, CPXIO &io) {
        return codec.GetDims(io, codec.CallKey(password), width, height, bitsPerPixel);
    });
}

BOOL PX_STDCALL _PX3GetKVXPalette(HPX3IO source, const char *password, UINT32 *colours, RGBQUAD *palette) {
    return RunFrame<KvxCodec, BOOL>(FALSE, Io(source), [&](KvxCodec &codec, CPXIO &io) {
        return codec.GetPalette(io, codec.CallKey(password), colours, palette);
    });
}

// Takes no password and makes no CallKey call, so the id can be asked for without one.
BOOL PX_STDCALL _PX3GetKVXID(HPX3IO source, BYTE *id) {
    return RunFrame<KvxCodec, BOOL>(FALSE, Io(source),
                                    [&](KvxCodec &codec, CPXIO &io) { return codec.ReadId(io, id); });
}

UINT32 PX_STDCALL _PX3GetKVXInputTagCount(void) {
    return SettingFrame<UINT32>(
        0, [](CPXThreadState &state, int &) { return static_cast<UINT32>(state.kvx.inputTags.Count()); });
}

BOOL PX_STDCALL _PX3GetKVXInputTag(UINT32 index, char *name, HGLOBAL *data, UINT32 *length) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &state, int &error) {
        if (!name || !data || !length) {
            error = kErrBadArgument;
            return FALSE;
        }
        error = state.lastError;
        // The same unsigned test as for ZRL tags: a caller's -1 becomes a huge index and is
        // refused.
        if (index >= static_cast<UINT32>(state.kvx.inputTags.Count())) return FALSE;
        const CFileDataTag &tag = *state.kvx.inputTags.At(static_cast<int>(index));
        // The data is copied first because it is the step that can fail; the name buffer is
        // untouched unless it succeeds.
        if (!CopyTagData(error, tag, data, length)) return FALSE;
        // The caller's buffer must hold kKvxTagNameSize + 1 bytes. Zeroing all of them supplies
        // the terminator, even for a name of full length; a 3-character name leaves zeros from the
        // fourth byte on.
        std::memset(name, 0, kKvxTagNameSize + 1);
        std::memcpy(name, tag.text.data(), std::min<size_t>(tag.text.size(), kKvxTagNameSize));
        return TRUE;
    });
}

BOOL PX_STDCALL _PX3GetKVXInputInfo(char *info1, char *info2, BYTE *id) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &state, int &error) {
        if (!info1 || !info2 || !id) {
            error = kErrBadArgument;
            return FALSE;
        }
        // strncpy fills the rest of the field with zeros, so kKvxInfoSize bytes are written
        // however short the text is, and each buffer must have room for that many.
        std::strncpy(info1, state.kvx.inputInfo1.c_str(), kKvxInfoSize);
        std::strncpy(info2, state.kvx.inputInfo2.c_str(), kKvxInfoSize);
        std::memcpy(id, state.kvx.inputId, kKvxIdBytes);
        return TRUE;
    });
}
