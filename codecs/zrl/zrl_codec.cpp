/*
 * Writes and reads ZRL images through heap handles that each pair a reader or writer with a row
 * count. A caller opens a handle, passes rows one at a time and closes it, and the whole-image
 * calls drive the same handles in a loop. Statuses from the reader and writer are turned into API
 * codes in `error`, where a later success overwrites an earlier failure. Opening a reader also
 * replaces the tags held in the thread's state.
 */
#include "codecs/zrl/zrl_codec.h"

#include "codecs/codec_util.h"
#include "codecs/image_result.h"

// A status without a case becomes kErrNone, which Fail() takes for success, so a new failure
// status needs its own case here.
int ZrlCodec::MapStatus(int status) {
    switch (status) {
    case kZrlBadArgument: return kErrBadArgument;
    case kZrlCannotOpen: return kErrCannotOpen;
    case kZrlBadStructure:
    case kZrlBadVersion: return kErrBadZrlHeader;
    case kZrlReadFailed: return kErrRead;
    case kZrlWriteFailed: return kErrWrite;
    case kZrlReaderCipher: return kErrZrlReaderCipher;
    case kZrlWriterCipher: return kErrZrlWriterCipher;
    case kZrlInflateFailed: return kErrInflate;
    case kZrlDeflateFailed: return kErrDeflate;
    case kZrlNotIndexed: return kErrUnsupported;
    case kZrlTooFewRows: return kErrPastLastLine;
    case kZrlNoMemory: return kErrNoMemory;
    default: return kErrNone;
    }
}

ZrlWriteHandle *ZrlCodec::OpenWriter(CPXIO &io, const ZrlWriteParams &params) {
    return OpenLineHandle<ZrlWriter>(io, error, [&](ZrlWriter &writer) { return MapStatus(writer.Open(params)); });
}

BOOL ZrlCodec::WriteRow(ZrlWriteHandle *handle, const BYTE *row) {
    if (!handle || !row) {
        error = kErrBadArgument;
        return FALSE;
    }
    const int status = handle->codec->AddRow(row);
    // Counts calls, so a row the writer refused is counted as well.
    ++handle->rows;
    return Fail(status) ? FALSE : TRUE;
}

BOOL ZrlCodec::CloseWriter(ZrlWriteHandle *handle) {
    if (!handle) {
        error = kErrBadArgument;
        return FALSE;
    }
    // Taken back before it is finished, so that two closes of one handle
    // never finish it twice.
    const std::unique_ptr<ZrlWriteHandle> owned = ReclaimLineState(handle);
    if (!owned) {
        error = kErrInvalidIO;
        return FALSE;
    }
    return Fail(owned->codec->Finish()) ? FALSE : TRUE;
}

UINT32 ZrlCodec::WriteImage(CPXIO &io, const BYTE *image, const ZrlWriteParams &params) {
    if (!image) {
        error = kErrBadArgument;
        return 0;
    }
    // From here on the handle must reach CloseWriter on both paths, since that call finishes the
    // writer and gives up the handle.
    ZrlWriteHandle *handle = OpenWriter(io, params);
    if (!handle) return 0;
    const bool ok = WriteRowsWithProgress(error, params.height, [&](uint32_t y) {
        // Rows lie end to end without padding: with 300 bytes a row, row 2 starts at byte 600.
        return WriteRow(handle, image + static_cast<size_t>(y) * handle->codec->RowBytes()) == TRUE;
    });
    // CloseWriter sets `error` afresh, so the cause of a failed or cancelled row loop is kept here
    // and put back afterwards.
    const int failure = error;
    const BOOL closed = CloseWriter(handle);
    if (!ok) {
        error = failure;
        return 0;
    }
    UINT32 size = 0;
    if (!closed || !io.GetSize(&size)) return 0;
    return size;
}

ZrlReadHandle *ZrlCodec::OpenReader(CPXIO &io, const char *password, int outputFormat, bool headerOnly,
                                    const ZrlHeaderInfo &info) {
    // Cleared before any check, so a failed open never leaves the tags of an earlier file behind.
    state_.zrlInputTags.Clear();
    // Format 0 is let through for GetInfo, which only needs the header; ReadImage refuses it
    // before coming here.
    if (outputFormat < 0 || outputFormat > kZrlOutRGBA) {
        error = kErrBadArgument;
        return nullptr;
    }
    std::unique_ptr<ZrlReadHandle> handle = NewLineHandle<ZrlReader>(io);
    if (!handle) {
        error = kErrNoMemory;
        return nullptr;
    }
    ZrlReader &reader = *handle->codec;
    int status = reader.OpenHeader(password);
    if (status == kZrlOk) {
        for (std::vector<uint8_t> &bytes : reader.Tags()) {
            auto *tag = new CFileDataTag;
            // Listed before it is filled, so a failed copy leaves no tag known only to this local
            // pointer. An empty tag is listed too and keeps its place in the order.
            state_.zrlInputTags.Add(tag);
            if (!bytes.empty() && !tag->data.SetFromBuffer(bytes.data(), static_cast<int>(bytes.size()))) {
                status = kZrlNoMemory;
                break;
            }
        }
    }
    // The header values go out before StartRows, so the caller may find them set even when the
    // open then fails. Null members of `info` are skipped.
    if (status == kZrlOk) {
        if (info.width) *info.width = reader.Width();
        if (info.height) *info.height = reader.Height();
        if (info.paletteCount) *info.paletteCount = reader.PaletteCount();
        if (info.bitsPerPixel) *info.bitsPerPixel = 8u * reader.BytesPerPixel();
        if (info.palette && outputFormat <= kZrlOutIndex) reader.CopyPalette(info.palette);
        if (!headerOnly) status = reader.StartRows(outputFormat);
    }
    // Until it is published the handle belongs to the unique_ptr, so this return frees it.
    if (Fail(status)) return nullptr;
    return PublishLineState(std::move(handle));
}

BOOL ZrlCodec::ReadRow(ZrlReadHandle *handle, BYTE *row, UINT32 *rowNumber) {
    if (!handle || !row) {
        error = kErrBadArgument;
        return FALSE;
    }
    if (Fail(handle->codec->ReadRow(row))) return FALSE;
    // Gives the count before this row is added; a failed read returns earlier and leaves the count
    // as it was.
    if (rowNumber) *rowNumber = handle->rows;
    ++handle->rows;
    return TRUE;
}

BOOL ZrlCodec::CloseReader(ZrlReadHandle *handle) { return DestroyLineHandle(handle, error); }

// Uses up the handle: it is freed whether or not an image came out, so callers must not touch or
// close it afterwards.
void *ZrlCodec::ReadRows(ZrlReadHandle *handle, int outputFormat, bool dib, const RGBQUAD *palette) {
    ZrlReader &reader = *handle->codec;
    void *image = ReadRowsIntoImage(error, reader.Width(), reader.Height(), ZrlReader::OutputBytes(outputFormat), dib,
                                    palette, [&](uint8_t *row) { return MapStatus(reader.ReadRow(row)); });
    FreeLineHandle(handle);
    return image;
}

void *ZrlCodec::ReadImage(CPXIO &io, UINT32 *width, UINT32 *height, const char *password, int outputFormat,
                          RGBQUAD *palette) {
    if (outputFormat == 0) {
        error = kErrBadArgument;
        return nullptr;
    }
    ZrlReadHandle *handle = OpenReader(io, password, outputFormat, false, {width, height, palette});
    return handle ? ReadRows(handle, outputFormat, false, nullptr) : nullptr;
}

// The DIB takes the file's own depth: indices with the palette for 1 byte a
// pixel, 24 bits for 3, and 32 bits (alpha kept) for 2 and 4.
void *ZrlCodec::ReadImageAsDIB(CPXIO &io, UINT32 *width, UINT32 *height, const char *password) {
    RGBQUAD palette[256];
    // Opened for the header only, because the output format depends on the bytes per pixel found
    // there. kZrlOutIndex makes OpenReader copy the palette, which it skips for higher formats.
    ZrlReadHandle *handle = OpenReader(io, password, kZrlOutIndex, true, {width, height, palette});
    if (!handle) return nullptr;
    const int bpp = handle->codec->BytesPerPixel();
    const int format = bpp == 1 ? kZrlOutIndex : bpp == 3 ? kZrlOutRGB : kZrlOutRGBA;
    // OpenReader stopped short of this step, and ReadRows needs it done. Whatever the status, a
    // failure is reported as a bad header.
    if (handle->codec->StartRows(format) != kZrlOk) {
        FreeLineHandle(handle);
        error = kErrBadZrlHeader;
        return nullptr;
    }
    return ReadRows(handle, format, true, palette);
}

BOOL ZrlCodec::GetInfo(CPXIO &io, const char *password, const ZrlHeaderInfo &info) {
    // Format 0 still fills the palette, if one was asked for, and needs no row decoding.
    ZrlReadHandle *handle = OpenReader(io, password, 0, true, info);
    if (!handle) return FALSE;
    FreeLineHandle(handle);
    return TRUE;
}
