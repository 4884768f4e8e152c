/*
 * Reads and edits the comment and marker lists and the encoder settings held in one
 * JpegThreadSettings. The input lists are filled by the decoder and copied out by index; the
 * output lists are built entry by entry or taken over from the input lists as a whole. Captured
 * markers carry a four-byte zero prefix that output markers do not have, so CopyJpegInputToOutput
 * has to drop it.
 */
#include "libcodecs/jpeg/jpeg_metadata.h"

#include "core/caller_memory.h"
#include "core/errors.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kRecordPrefix = 4;  // the zero bytes before a captured payload

// A record that the caller's bytes could not be copied into is not added.
bool CopyInto(PXArray<uint8_t> &to, const uint8_t *from, int size) {
    return size <= 0 || to.SetFromBuffer(from, size);
}

}  // namespace

// The unsigned comparison with the count also refuses every index on an empty list.
char *GetJpegInputText(JpegThreadSettings &s, UINT32 index, int &error) {
    if (index >= static_cast<UINT32>(s.inputText.Count())) {
        error = kErrBadArgument;
        return nullptr;
    }
    const std::string &text = s.inputText.At(static_cast<int>(index))->text;
    auto *copy = static_cast<char *>(AllocCallerBlock(static_cast<uint64_t>(text.size()) + 1));
    if (!copy) {
        error = kErrNoMemory;
        return nullptr;
    }
    std::memcpy(copy, text.data(), text.size());
    return copy;
}

BOOL GetJpegInputMarker(JpegThreadSettings &s, UINT32 index, bool copy, HGLOBAL *data, UINT32 *length,
                        UINT32 *markerId, int &error) {
    // Cleared before the checks, so a refused index or a failed allocation leaves null and zeros
    // behind instead of stale values.
    if (data) *data = nullptr;
    if (length) *length = 0;
    if (markerId) *markerId = 0;
    if ((copy && !data) || index >= static_cast<UINT32>(s.inputMarkers.Count())) {
        error = kErrBadArgument;
        return FALSE;
    }
    const CFileDataTag *tag = s.inputMarkers.At(static_cast<int>(index));
    if (copy) {
        HGLOBAL block = AllocCallerBlock(static_cast<uint64_t>(tag->data.Size()));
        if (!block) {
            error = kErrNoMemory;
            return FALSE;
        }
        std::memcpy(block, tag->data.Data(), static_cast<size_t>(tag->data.Size()));
        *data = block;
    }
    // The stored size includes the captured prefix: a marker with a 14-byte payload is reported as
    // 18 bytes.
    if (length) *length = static_cast<UINT32>(tag->data.Size());
    if (markerId) *markerId = tag->id;
    return TRUE;
}

BOOL AddJpegOutputText(JpegThreadSettings &s, const char *text, int &error) {
    if (!text) {
        error = kErrBadArgument;
        return FALSE;
    }
    auto *tag = new CFileDataTag;
    tag->text = text;
    s.outputText.Add(tag);
    return TRUE;
}

BOOL AddJpegOutputMarker(JpegThreadSettings &s, const BYTE *data, UINT32 length, UINT32 markerId, int &error) {
    // Only application markers and comments may be inserted: any other code
    // would be read as part of the image's own structure.
    const bool insertable = (markerId >= 0xE0 && markerId <= 0xEF) || markerId == 0xFE;
    if (!insertable || (!data && length != 0)) {
        error = kErrBadArgument;
        return FALSE;
    }
    // Tested after the id, so an empty marker with a refused id is still an error, while one with
    // an accepted id succeeds and adds nothing.
    if (length == 0) return TRUE;
    // The array takes its size as an int, so a larger length would turn negative in the cast
    // below.
    if (length > 0x7FFFFFFF) {
        error = kErrNoMemory;
        return FALSE;
    }
    auto *tag = new CFileDataTag;
    tag->id = markerId;
    if (!CopyInto(tag->data, data, static_cast<int>(length))) {
        // The tag is not in the list yet, so it has to be freed here.
        delete tag;
        error = kErrNoMemory;
        return FALSE;
    }
    s.outputMarkers.Add(tag);
    return TRUE;
}

// Replaces the output lists rather than adding to them; the input lists stay unchanged.
void CopyJpegInputToOutput(JpegThreadSettings &s) {
    s.outputText.Clear();
    s.outputMarkers.Clear();
    for (int i = 0; i < s.inputText.Count(); ++i) {
        const CFileDataTag *from = s.inputText.At(i);
        auto *tag = new CFileDataTag(*from);
        s.outputText.Add(tag);
    }
    for (int i = 0; i < s.inputMarkers.Count(); ++i) {
        const CFileDataTag *from = s.inputMarkers.At(i);
        auto *tag = new CFileDataTag;
        tag->id = from->id;
        tag->text = from->text;
        // An 18-byte record leaves its 14 payload bytes. The minimum keeps the offset inside a
        // record shorter than the prefix.
        tag->data.AssignTail(from->data, std::min(kRecordPrefix, from->data.Size()));
        s.outputMarkers.Add(tag);
    }
}

void SetJpegSmoothing(JpegThreadSettings &s, UINT32 factor) { s.smoothing = factor >= 100 ? 100 : static_cast<int>(factor); }

// If either array is null, custom sampling is switched off and the stored factors stay as they
// were. Otherwise both arrays must hold samplingCount entries, up to kJpegSamplingSlots.
void SetJpegSampling(JpegThreadSettings &s, const UINT32 *horizontal, const UINT32 *vertical) {
    if (!horizontal || !vertical) {
        s.customSampling = 0;
        return;
    }
    // libjpeg accepts factors from 1 to 4: a 0 becomes 1 and a 7 becomes 4.
    auto clamp = [](UINT32 v) { return static_cast<int>(std::clamp<UINT32>(v, 1, 4)); };
    for (int i = 0; i < s.samplingCount && i < kJpegSamplingSlots; ++i) {
        s.hSampling[i] = clamp(horizontal[i]);
        s.vSampling[i] = clamp(vertical[i]);
    }
    s.customSampling = 1;
}
