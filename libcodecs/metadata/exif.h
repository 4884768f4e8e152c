// The EXIF metadata of a JPEG (its APP1 "Exif" segment) or TIFF file (a
// directory and its EXIF sub-IFD), held by a handle that answers value and
// listing queries and keeps the JPEG thumbnail and the raw user comment.
#ifndef PX_LIBCODECS_METADATA_EXIF_H
#define PX_LIBCODECS_METADATA_EXIF_H

#include "core/io/cpxio.h"
#include "core/thread_state.h"
#include "libcodecs/metadata/exif_parse.h"
#include "pexilar_win.h"

// List selector bits.
enum ExifListBits : int {
    kExifIfd0 = 1,
    kExifSubIfd = 2,
    kExifInterop = 4,
    kExifIfd1 = 8,
    kExifGps = 0x10,
    kExifMakerNote = 0x20,
};

class CPXEXIFBase {
public:
    virtual ~CPXEXIFBase();
    int error = 0;
    ExifLists lists;
    HGLOBAL thumbnail = nullptr;
    uint32_t thumbnailLength = 0;
    HGLOBAL userComment = nullptr;
    uint32_t userCommentLength = 0;

    // Flags (JPEG): 1 keep the thumbnail, 2 parse the maker note, 4 keep the
    // raw user comment.
    BOOL Initialize(CPXIO &io, int directory, int flags, CPXThreadState &state);
    // Texts as zero-terminated GlobalAlloc blocks; lengths without the zero.
    BOOL GetString(int tag, int selector, char **text, int *length, int &lastError) const;
    BOOL GetTagList(char **text, int *length, int flags, int &lastError) const;
    // A fresh copy of a kept block, which the caller frees.
    BOOL CopyBlock(HGLOBAL block, uint32_t blockLength, HGLOBAL *data, int *length, int &lastError) const;

private:
    BOOL ReadJpeg(CPXIO &io, int flags, CPXThreadState &state);
};

#endif
