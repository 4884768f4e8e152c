/*
 * Runs KVX reads and writes on line handles and turns codec statuses into API errors. OpenReader
 * is the base of the read side: it opens the file, copies tags, identifier and info values into
 * the thread's state, then hands out a handle. ReadImage, GetDims and GetPalette each open such a
 * handle, use it and free it before returning, so they also replace the thread's input tags.
 * WriteImage does the same over OpenWriter and WriteRow.
 */
#include "codecs/kvx/kvx_codec.h"

#include "codecs/codec_util.h"
#include "codecs/image_result.h"
#include "core/debug.h"

#include <cstring>

// A status without a case maps to kErrNone, which Fail takes as success, so a new failure status
// needs its own case here.
int KvxCodec::MapStatus(int status) {
    switch (status) {
    case kKvxNoMemory: return kErrNoMemory;
    case kKvxReadFailed: return kErrRead;
    case kKvxWriteFailed: return kErrWrite;
    case kKvxBadArgument: return kErrBadArgument;
    case kKvxBadHeader: return kErrKvxHeaderRange;
    case kKvxNotKvx: return kErrNotKvx;
    case kKvxDeflateFailed: return kErrDeflate;
    case kKvxInflateFailed: return kErrInflate;
    default: return kErrNone;
    }
}

KvxKey KvxCallKey(const CPXThreadState &state, const char *password) {
    KvxKey key;
    if (password)
        key.SetPassword(password, true);
    else
        key.SetBytes(state.kvx.nullPasswordKey, static_cast<unsigned>(state.kvx.nullPasswordKeyLength));
    return key;
}

KvxReadHandle *KvxCodec::OpenReader(CPXIO &io, const KvxKey &key, UINT32 *width, UINT32 *height, RGBQUAD *palette,
                                    int depth) {
    KvxThreadSettings &kvx = state_.kvx;
    // Cleared before the open, so tags of an earlier file don't survive a failed one.
    kvx.inputTags.Clear();
    std::unique_ptr<KvxReadHandle> handle = NewLineHandle<KvxReader>(io);
    if (!handle) {
        error = kErrNoMemory;
        return nullptr;
    }
    KvxReader &reader = *handle->codec;
    int status = reader.Open(key);
    if (status == kKvxOk && depth == 8) {
        // Depth 8 can't go on without a palette to fill. The unique_ptr still owns the handle
        // here, so the early returns release it.
        if (!palette) {
            error = kErrNoPaletteOrDepth;
            return nullptr;
        }
        reader.FillPalette(palette);
        // Opening an R,G,B file at depth 8 still succeeds, with this flag off; ReadImage and
        // GetPalette check the pixel type themselves and refuse it.
        reader.deliverIndices = reader.PixelType() == kKvxIndexed;
    }
    if (status == kKvxOk) {
        for (KvxTagRecord &record : reader.Tags()) {
            auto *tag = new CFileDataTag;
            kvx.inputTags.Add(tag);
            tag->text = record.id;
            // A tag without data keeps just its text. The tag is already in the thread's list, so
            // a failed copy leaves it there.
            if (!record.data.empty() &&
                !tag->data.SetFromBuffer(record.data.data(), static_cast<int>(record.data.size()))) {
                status = kKvxNoMemory;
                break;
            }
            DebugMessage(0, "PXLib : Read KVX marker\n");
        }
    }
    // Covers both the open and the tag copy. The outputs below are written only past this point.
    if (Fail(status)) return nullptr;
    if (width) *width = reader.Width();
    if (height) *height = reader.Height();
    std::memcpy(kvx.inputId, reader.Id(), kKvxIdBytes);
    kvx.inputInfo1 = reader.Info1();
    kvx.inputInfo2 = reader.Info2();
    return PublishLineState(std::move(handle));
}

BOOL KvxCodec::ReadRow(KvxReadHandle *handle, BYTE *row) {
    if (!handle || !row) {
        error = kErrBadArgument;
        return FALSE;
    }
    return Fail(handle->codec->ReadRow(row)) ? FALSE : TRUE;
}

BOOL KvxCodec::CloseReader(KvxReadHandle *handle) { return DestroyLineHandle(handle, error); }

void *KvxCodec::ReadImage(CPXIO &io, const KvxKey &key, UINT32 *width, UINT32 *height, int depth,
                          RGBQUAD *palette, UINT32 flags) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (depth != 8 && depth != 24) {
        error = kErrBadArgument;
        return nullptr;
    }
    KvxReadHandle *handle = OpenReader(io, key, width, height, palette, depth);
    if (!handle) return nullptr;
    KvxReader &reader = *handle->codec;
    void *image = nullptr;
    // Refused in a branch rather than by returning, so that the handle is still freed below.
    if (depth == 8 && reader.PixelType() != kKvxIndexed) {
        error = kErrNoPaletteOrDepth;
    } else {
        // Depth 8 gives 1 byte a pixel and depth 24 gives 3. The lambda maps each row's status,
        // because ReadRowsIntoImage expects API errors.
        image = ReadRowsIntoImage(error, reader.Width(), reader.Height(), static_cast<UINT32>(depth / 8),
                                  (flags & 2) != 0, palette,
                                  [&](uint8_t *row) { return MapStatus(reader.ReadRow(row)); });
    }
    FreeLineHandle(handle);
    return image;
}

BOOL KvxCodec::GetDims(CPXIO &io, const KvxKey &key, UINT32 *width, UINT32 *height, UINT32 *bitsPerPixel) {
    // Depth 24 avoids the palette requirement of depth 8, so null can be passed.
    KvxReadHandle *handle = OpenReader(io, key, width, height, nullptr, 24);
    if (!handle) return FALSE;
    // The pixel type serves as the number of bytes in a pixel: 3 gives 8 x 3 = 24 bits.
    if (bitsPerPixel) *bitsPerPixel = 8u * static_cast<UINT32>(handle->codec->PixelType());
    FreeLineHandle(handle);
    return TRUE;
}

BOOL KvxCodec::GetPalette(CPXIO &io, const KvxKey &key, UINT32 *colours, RGBQUAD *palette) {
    if (colours) *colours = 0;
    KvxReadHandle *handle = OpenReader(io, key, nullptr, nullptr, palette, 8);
    if (!handle) return FALSE;
    // Taken before the handle is freed, as the reader goes with it.
    const bool indexed = handle->codec->PixelType() == kKvxIndexed;
    FreeLineHandle(handle);
    if (!indexed) {
        error = kErrNoPaletteOrDepth;
        return FALSE;
    }
    if (colours) *colours = 256;
    return TRUE;
}

BOOL KvxCodec::ReadId(CPXIO &io, BYTE *id) {
    if (!id) {
        error = kErrBadArgument;
        return FALSE;
    }
    // A reader on the stack is enough: the identifier needs no key, and the thread's state stays
    // untouched.
    KvxReader reader(io);
    if (Fail(reader.ReadId())) return FALSE;
    std::memcpy(id, reader.Id(), kKvxIdBytes);
    return TRUE;
}

KvxWriteHandle *KvxCodec::OpenWriter(CPXIO &io, const KvxKey &key, const KvxWriteParams &params) {
    return OpenLineHandle<KvxWriter>(
        io, error, [&](KvxWriter &writer) { return MapStatus(writer.Open(key, params, state_.kvx)); });
}

BOOL KvxCodec::WriteRow(KvxWriteHandle *handle, const BYTE *row) {
    if (!handle || !row) {
        error = kErrBadArgument;
        return FALSE;
    }
    // The count grows also after a failed row, so rows keep their places.
    return Fail(handle->codec->WriteRow(handle->rows++, row)) ? FALSE : TRUE;
}

// Every row record is complete when written: nothing is left to flush.
BOOL KvxCodec::CloseWriter(KvxWriteHandle *handle) { return DestroyLineHandle(handle, error); }

UINT32 KvxCodec::WriteImage(CPXIO &io, const KvxKey &key, const BYTE *image, const KvxWriteParams &params) {
    if (!image) {
        error = kErrBadArgument;
        return 0;
    }
    KvxWriteHandle *handle = OpenWriter(io, key, params);
    if (!handle) return 0;
    const bool ok = WriteRowsWithProgress(error, params.height, [&](uint32_t y) {
        // Rows are read from the top with no padding between them: with 300 bytes a row, row 2
        // starts at byte 600.
        return WriteRow(handle, image + static_cast<size_t>(y) * handle->codec->RowBytes()) == TRUE;
    });
    FreeLineHandle(handle);
    UINT32 size = 0;
    // Returns 0 when a row or the size query fails, otherwise the size that io reports once the
    // handle is freed.
    if (!ok || !io.GetSize(&size)) return 0;
    return size;
}
