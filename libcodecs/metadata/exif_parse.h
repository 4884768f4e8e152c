// The EXIF block of a JPEG APP1 "Exif" segment (EXIF 2.2, section 4.5): a
// TIFF structure whose IFDs are parsed into lists of tag objects.
#ifndef PX_LIBCODECS_METADATA_EXIF_PARSE_H
#define PX_LIBCODECS_METADATA_EXIF_PARSE_H

#include "libcodecs/metadata/exif_tags.h"
#include "pexilar_win.h"

#include <cstdint>

// The six lists a parse fills.
struct ExifLists {
    ExifTagList ifd0, exif, interop, ifd1, gps, makerNote;
};

class CPXRawEXIFParse {
public:
    explicit CPXRawEXIFParse(ExifLists &lists) : lists_(lists) {}
    virtual ~CPXRawEXIFParse() = default;

    int error = 0;

    // `block` is a captured segment: 4 bytes put in front by the capture, then
    // "Exif", two zero bytes and the TIFF header at offset 10.
    BOOL ParseExifBlock(const uint8_t *block, uint32_t length, bool parseMakerNote, bool userCommentAsText);
    // The IFD1 JPEG thumbnail as a new GlobalAlloc block: 0, 5 nothing
    // parsed, 57 none.
    int GetExifThumbnail(HGLOBAL *data, uint32_t *length);
    // The raw UserComment bytes: 0, 5, 57.
    int GetExifUserComment(HGLOBAL *data, uint32_t *length);

private:
    bool Read16(uint64_t offset, uint16_t &v) const;
    bool Read32(uint64_t offset, uint32_t &v) const;
    // Reads `count` entries at `first` into `list` (when given).
    bool ReadExifIFD(uint64_t first, uint32_t count, int kind, ExifTagList *list);
    // The IFD at `offset` from the base: its count, then its entries.
    bool ReadIfdAt(uint64_t offset, int kind, ExifTagList &list, bool &countRead);
    std::unique_ptr<CPXEXIFData::CEXIFTagBase> MakeExifTag(const ExifEntry &entry, const uint8_t *fileEntry, int kind);
    bool ParseMakerNote();

    ExifLists &lists_;
    const uint8_t *block_ = nullptr;
    uint32_t length_ = 0;
    uint64_t base_ = 0;        // offsets of values count from here
    uint64_t ifdBase_ = 0;     // and IFD offsets from here
    bool swap_ = false;        // Motorola order
    bool userCommentAsText_ = false;
    bool parsed_ = false;
};

#endif
