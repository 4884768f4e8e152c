/*
 * Moves ICC profiles both ways between files and callers. For reading, CPXICCProfileMain::Read
 * guesses the file type and passes the source to JPEG, PNG or TIFF code, which delivers one block
 * and its length; the JPEG path gathers its pieces from the marker list in the thread state once
 * the header has been read. For writing, SetOutputIccProfile puts a profile into the same thread
 * state, and IccMarkerWriter later cuts it into numbered chunks, so the profile must be set before
 * the chunks are asked for.
 */
#include "libcodecs/metadata/icc_profile.h"

#include "core/caller_memory.h"
#include "core/checked_size.h"
#include "core/errors.h"
#include "core/exceptions.h"
#include "core/thread_state.h"
#include "codecs/detect/file_type.h"
#include "libcodecs/jpeg/jpeg_reader.h"
#include "libcodecs/png/png_codec.h"
#include "libcodecs/tiff/tiff_codec.h"

#include <cstring>
#include <vector>

namespace {

constexpr char kIccIdentifier[] = "ICC_PROFILE";  // 12 bytes with the NUL
// Stored input marker records start with 4 zero bytes before the payload.
constexpr int kRecordPrefix = 4;
constexpr int kRecordProfileOffset = kRecordPrefix + kIccChunkHeaderBytes;

}  // namespace

int IccMarkerWriter(const CPXThreadState &state, PXPtrVector<PXArray<uint8_t>> &chunks) {
    chunks.Clear();
    if (state.outputIccProfile.Size() == 0) return 0;
    const PXArray<uint8_t> &profile = state.outputIccProfile;
    const int length = profile.Size();
    // Rounds up: 131038 bytes fill exactly 2 chunks, and one byte more makes it 3.
    const int count = (length + kIccChunkProfileBytes - 1) / kIccChunkProfileBytes;
    if (count > kIccMaxChunks) throw PXException("ICC profile too large for JPEG");
    for (int k = 1, offset = 0; k <= count; ++k, offset += kIccChunkProfileBytes) {
        const int part = std::min(length - offset, kIccChunkProfileBytes);
        auto *chunk = new PXArray<uint8_t>;
        // The chunk joins the list before it gets its bytes, so the bad_alloc below leaves it
        // reachable through chunks instead of lost.
        chunks.Add(chunk);
        uint8_t *p = chunk->SetSize(part + kIccChunkHeaderBytes);
        if (!p) throw std::bad_alloc();
        std::memcpy(p, kIccIdentifier, sizeof kIccIdentifier);
        // Numbers start at 1, and the limit checked above lets both values fit their bytes.
        p[12] = static_cast<uint8_t>(k);
        p[13] = static_cast<uint8_t>(count);
        std::memcpy(p + kIccChunkHeaderBytes, profile.Data() + offset, static_cast<size_t>(part));
    }
    return 1;
}

BOOL CPXICCProfileMain::Read(CPXIO &io, UINT32 pageIndex, HGLOBAL *profile, UINT32 *length) {
    error = kErrNone;
    if (profile) *profile = nullptr;
    if (length) *length = 0;
    if (!profile || !length) {
        error = kErrBadArgument;
        return FALSE;
    }
    FileTypeGuesser guesser;
    const FileTypeCode type = guesser.Guess(io);
    // The readers below start from the beginning of the source, wherever the guess left it.
    if (!io.Seek(0, 0)) {
        error = kErrRead;
        return FALSE;
    }
    switch (type) {
        case kFileJpeg: return ReadJpeg(io, profile, length);
        case kFilePng: {
            PngCodec codec(state_);
            BOOL ok = codec.ReadIccProfile(io, profile, length);
            error = codec.error;
            return ok;
        }
        case kFileTiff: {
            TiffCodec codec;
            BOOL ok = codec.GetBinaryTag(io, static_cast<int>(pageIndex), TIFFTAG_ICCPROFILE, profile, length);
            error = codec.error;
            return ok;
        }
        default: error = kErrBadArgument; return FALSE;
    }
}

BOOL CPXICCProfileMain::ReadJpeg(CPXIO &io, HGLOBAL *profile, UINT32 *length) {
    JpegReader reader(state_);
    JpegHeaderInfo info;
    if (!reader.ReadHeader(io, info)) {
        error = reader.error;
        return FALSE;
    }
    // Chunks are joined in file order; their sequence numbers are not trusted
    // to reorder them.
    std::vector<const CFileDataTag *> chunks;
    uint64_t total = 0;
    const PXPtrVector<CFileDataTag> &markers = state_.jpeg.inputMarkers;
    for (int i = 0; i < markers.Count(); ++i) {
        const CFileDataTag *tag = markers.At(i);
        // 4 prefix bytes and 14 header bytes come first, so a record needs at least 19 bytes to
        // carry one profile byte; this also keeps the subtraction below positive.
        if (tag->id != static_cast<UINT32>(kIccJpegMarker) || tag->data.Size() < kRecordProfileOffset + 1) continue;
        if (std::memcmp(tag->data.Data() + kRecordPrefix, kIccIdentifier, 10) != 0) continue;
        chunks.push_back(tag);
        total += static_cast<uint64_t>(tag->data.Size() - kRecordProfileOffset);
    }
    // A JPEG without a profile gives FALSE while error keeps the kErrNone that Read set, which
    // tells it apart from a failure.
    if (chunks.empty()) return FALSE;
    HGLOBAL block = AllocCallerBlock(total);
    if (!block) {
        error = kErrNoMemory;
        return FALSE;
    }
    BYTE *out = static_cast<BYTE *>(block);
    for (const CFileDataTag *tag : chunks) {
        const size_t n = static_cast<size_t>(tag->data.Size() - kRecordProfileOffset);
        std::memcpy(out, tag->data.Data() + kRecordProfileOffset, n);
        out += n;
    }
    *profile = block;
    *length = static_cast<UINT32>(total);
    return TRUE;
}

BOOL SetOutputIccProfile(CPXThreadState &threadState, const BYTE *data, UINT32 length, int &error) {
    CPXThreadState *state = &threadState;
    if (!data && length != 0) {
        error = kErrBadArgument;
        return FALSE;
    }
    // On these failures the previous profile is dropped as well, whereas the null pointer refused
    // above leaves it in place.
    if (length == 0 || length > kMaxCallerBlock ||
        !state->outputIccProfile.SetFromBuffer(data, static_cast<int>(length))) {
        state->outputIccProfile.Release();
        error = kErrNoMemory;
        return FALSE;
    }
    return TRUE;
}
