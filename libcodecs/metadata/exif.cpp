/*
 * Loads EXIF tags from a JPEG or TIFF into per-directory lists, then answers queries from them
 * with newly allocated blocks. Initialize picks the reader by the detected file type; GetString
 * and GetTagList search the lists chosen by selector bits, and CopyBlock duplicates a kept block.
 * The error member left by loading also serves later queries: GetString and CopyBlock pass it on
 * when there is nothing to return.
 */
#include "libcodecs/metadata/exif.h"

#include "codecs/detect/file_type.h"
#include "core/caller_memory.h"
#include "core/debug.h"
#include "core/errors.h"
#include "libcodecs/jpeg/jpeg_reader.h"
#include "libcodecs/metadata/exif_tiff.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace CPXEXIFData;

namespace {

constexpr int kApp1 = 0xE1;
constexpr uint32_t kMaxTextBytes = 2147348478;

// The selected lists in their fixed order.
std::vector<const ExifTagList *> Selected(const ExifLists &l, int selector) {
    // The order depends on this table, not on the selector: 9 gives ifd0, then ifd1. Unknown bits
    // are ignored, which lets GetTagList carry its 0x100 option in the same value. The pointers
    // refer into l and share its lifetime.
    std::vector<const ExifTagList *> out;
    const std::pair<int, const ExifTagList *> all[] = {{kExifIfd0, &l.ifd0},     {kExifSubIfd, &l.exif},
                                                       {kExifInterop, &l.interop}, {kExifIfd1, &l.ifd1},
                                                       {kExifGps, &l.gps},         {kExifMakerNote, &l.makerNote}};
    for (const auto &[bit, list] : all)
        if (selector & bit) out.push_back(list);
    return out;
}

// A zero-terminated copy of the text for the caller; false (error 1) when
// it cannot be had.
bool HandOut(const std::string &text, char **out, int *length) {
    // The limit is below the largest int, 2147483647, so the length cast further down cannot
    // overflow.
    if (text.size() > kMaxTextBytes) return false;
    HGLOBAL block = AllocCallerBlock(text.size() + 1);
    if (!block) return false;
    std::memcpy(block, text.data(), text.size());
    *out = static_cast<char *>(block);
    *length = static_cast<int>(text.size());
    return true;
}

}  // namespace

CPXEXIFBase::~CPXEXIFBase() {
    if (thumbnail) GlobalFree(thumbnail);
    if (userComment) GlobalFree(userComment);
}

// The directory matters only for TIFF and the flags only for JPEG. Other file types fail with
// kErrBadArgument.
BOOL CPXEXIFBase::Initialize(CPXIO &io, int directory, int flags, CPXThreadState &state) {
    if (thumbnail) GlobalFree(thumbnail);
    thumbnail = nullptr;
    thumbnailLength = 0;
    FileTypeGuesser guesser;
    const FileTypeCode type = guesser.Guess(io);
    error = guesser.error;
    BOOL ok = FALSE;
    switch (type) {
    case kFileJpeg:
        if (!io.Seek(0, 0)) {
            error = kErrRead;
            return FALSE;
        }
        ok = ReadJpeg(io, flags, state);
        break;
    case kFileTiff: ok = ReadExifFromTiff(io, directory, lists, error); break;
    default: error = kErrBadArgument; return FALSE;
    }
    DebugMessage(1, "EXIF Tags: %d, Interop: %d, IFD1: %d, subIFD:%d, GPS: %d\n", int(lists.ifd0.Count()),
                 int(lists.interop.Count()), int(lists.ifd1.Count()), int(lists.exif.Count()), int(lists.gps.Count()));
    return ok;
}

// The first APP1 segment that parses as EXIF wins; later ones are not looked at.
BOOL CPXEXIFBase::ReadJpeg(CPXIO &io, int flags, CPXThreadState &state) {
    JpegReader reader(state);
    JpegHeaderInfo info;
    if (!reader.ReadHeader(io, info)) {
        error = reader.error;
        return FALSE;
    }
    const PXPtrVector<CFileDataTag> &markers = state.jpeg.inputMarkers;
    for (int i = 0; i < markers.Count(); ++i) {
        const CFileDataTag *tag = markers.At(i);
        if (tag->id != static_cast<UINT32>(kApp1)) continue;
        // A copy: the parse's lists keep no pointer into it.
        std::vector<uint8_t> segment(tag->data.Data(), tag->data.Data() + tag->data.Size());
        // Parsing goes into a temporary, so a rejected segment leaves the object's lists as they
        // were.
        ExifLists parsed;
        CPXRawEXIFParse parser(parsed);
        if (!parser.ParseExifBlock(segment.data(), static_cast<uint32_t>(segment.size()), (flags & 2) != 0,
                                   (flags & 4) == 0))
            continue;  // XMP and other APP1 segments
        error = kErrNone;
        // A requested thumbnail or comment that cannot be had does not fail the load: the tags are
        // kept and TRUE is returned with kErrExifNoValue in error.
        if ((flags & 1) && parser.GetExifThumbnail(&thumbnail, &thumbnailLength) != kErrNone)
            error = kErrExifNoValue;
        if ((flags & 4) && parser.GetExifUserComment(&userComment, &userCommentLength) != kErrNone)
            error = kErrExifNoValue;
        lists = std::move(parsed);
        return TRUE;
    }
    // FALSE with kErrNone means that the header was read but no segment parsed as EXIF, as opposed
    // to a read failure.
    error = kErrNone;
    return FALSE;
}

// A tag present in several selected lists is answered from the first. A tag found in none still
// returns TRUE, with text and length untouched, so callers must initialise them and look at
// lastError.
BOOL CPXEXIFBase::GetString(int tag, int selector, char **text, int *length, int &lastError) const {
    for (const ExifTagList *list : Selected(lists, selector)) {
        const CEXIFTagBase *t = list->Find(static_cast<unsigned>(tag));
        if (!t) continue;
        if (!HandOut(t->ValueText(), text, length)) {
            lastError = kErrNoMemory;
            return FALSE;
        }
        return TRUE;
    }
    lastError = error;
    return TRUE;
}

BOOL CPXEXIFBase::GetTagList(char **text, int *length, int flags, int &lastError) const {
    std::string listing;
    for (const ExifTagList *list : Selected(lists, flags)) {
        for (size_t i = 0; i < list->Count(); ++i) {
            const CEXIFTagBase &t = list->At(i);
            // Without 0x100 a line starts with the tag in hex and its count: tag 271 with count 6
            // begins "0x10f, 6, ". With it only the name and value remain.
            if (!(flags & 0x100)) {
                char head[40];
                std::snprintf(head, sizeof head, "%#4x, %d, ", t.raw.tag, static_cast<int>(t.raw.count));
                listing += head;
            }
            listing += t.name + ", " + t.ValueText() + "\n";
        }
    }
    if (!HandOut(listing, text, length)) {
        lastError = kErrNoMemory;
        return FALSE;
    }
    return TRUE;
}

// The kept block stays owned by this object, so the caller's copy outlives it.
BOOL CPXEXIFBase::CopyBlock(HGLOBAL block, uint32_t blockLength, HGLOBAL *data, int *length, int &lastError) const {
    if (!block) {
        lastError = error;
        return FALSE;
    }
    HGLOBAL copy = AllocCallerBlock(blockLength);
    if (!copy) {
        lastError = kErrNoMemory;
        return FALSE;
    }
    std::memcpy(copy, block, blockLength);
    *data = copy;
    *length = static_cast<int>(blockLength);
    return TRUE;
}
