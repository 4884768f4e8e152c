// Enhanced (EMF) and Windows (WMF) metafile bytes: checking what a caller or
// a file hands the layer, and building the records the layer writes. Layouts
// follow the public EMF and WMF format documents; every field is read and
// written little-endian, byte by byte.
#ifndef PX_PLATFORM_GDI_METAFILE_FORMAT_H
#define PX_PLATFORM_GDI_METAFILE_FORMAT_H

#include "pexilar_win.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pxw {

inline uint16_t MetaLe16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t MetaLe32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void MetaPut16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void MetaPut32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void MetaSet32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The header record as the layer writes it: the 108-byte form (pixel format
// and micrometre fields included), then the description.
inline constexpr uint32_t kEmfHeaderBytes = 108;
// The shortest header record readers meet (the first published form).
inline constexpr uint32_t kEmfHeaderMinimum = 88;
inline constexpr uint32_t kWmfHeaderBytes = 18;
// The public comment that carries Windows metafile bits inside an EMF
// ("GDIC", then its kind).
inline constexpr uint32_t kGdiCommentIdentifier = 0x43494447;
inline constexpr uint32_t kGdiCommentWindowsMetafile = 0x80000001;

struct EmfHeaderInfo {
    uint32_t headerSize = 0;
    RECT bounds{0, 0, -1, -1};
    RECT frame{0, 0, 0, 0};
    uint32_t bytes = 0;
    uint32_t records = 0;
    uint16_t handles = 0;
    SIZE device{0, 0};
    SIZE millimetres{0, 0};
};

// An EMF: a header record (type 1, at least 88 bytes, " EMF" at 40, nBytes
// within `size`), then records of at least 8 bytes and a multiple of 4 that
// stay within nBytes, the last one EMR_EOF and their number nRecords.
bool CheckEmf(const uint8_t *bytes, size_t size, EmfHeaderInfo *info);

// Windows metafile bits: an 18-byte header (type 1 or 2, 9 words, version
// 0x100 or 0x300), then records of at least 3 words within the bits, up to
// META_EOF. `length` receives the bytes that make the metafile.
bool CheckWmf(const uint8_t *bytes, size_t size, size_t *length);

// The EMF header record for a picture of `frame` (hundredths of a
// millimetre) and `bounds` (inclusive device pixels) on a device of
// `device` pixels and `millimetres` size; nBytes and nRecords as given.
std::vector<uint8_t> EmfHeaderRecord(const RECT &bounds, const RECT &frame, SIZE device, SIZE millimetres,
                                     uint32_t totalBytes, uint32_t records, const std::u16string *description);

// The EMR_EOF record (no palette).
void AppendEmfEof(std::vector<uint8_t> &out);

// An EMR_GDICOMMENT record carrying Windows metafile bits.
void AppendWindowsMetafileComment(std::vector<uint8_t> &out, const uint8_t *wmf, size_t size);
// The Windows metafile bits of an EMF that holds nothing but such a comment
// (header, the comment, EMR_EOF), as the layer makes them from
// SetWinMetaFileBits; false for any other EMF.
bool WindowsMetafileInEmf(const uint8_t *emf, size_t size, std::vector<uint8_t> &wmf);

// A whole EMF of `records` (already laid out, `count` of them) after a header.
bool BuildEmf(const RECT &bounds, const RECT &frame, SIZE device, SIZE millimetres,
              const std::u16string *description, const std::vector<uint8_t> &records, uint32_t count,
              std::vector<uint8_t> &out);

// A frame in hundredths of a millimetre as device pixels (to the nearest);
// false for a device without a positive size.
bool FrameToPixels(const RECT &frame, SIZE device, SIZE millimetres, RECT &pixels);

// The Windows metafile of an EMF's own records, in the reference device's
// pixels: SETMAPMODE (mapMode), the window over the frame, then each DIB
// record; false when a value does not fit the format's 16-bit fields.
bool EmfToWmf(const uint8_t *emf, size_t size, int mapMode, std::vector<uint8_t> &out);

}  // namespace pxw

#endif
