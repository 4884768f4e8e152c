// Checking and building EMF and WMF bytes.
#include "gdi/metafile_format.h"

#include <cstring>

namespace pxw {
namespace {

// Header record offsets (EMF format, ENHMETAHEADER).
constexpr size_t kHdrBounds = 8, kHdrFrame = 24, kHdrSignature = 40, kHdrVersion = 44, kHdrBytes = 48,
                 kHdrRecords = 52, kHdrHandles = 56, kHdrDescCount = 60, kHdrDescOffset = 64, kHdrDevice = 72,
                 kHdrMillimetres = 80, kHdrMicrometres = 100;
constexpr uint32_t kEmfVersion = 0x10000;
// Five 32-bit fields: type, size, palette entry count, palette offset and the size again.
constexpr uint32_t kEofBytes = 20;
// The size (two words) and the function (one) make the shortest record, which is also all of
// META_EOF.
constexpr uint32_t kWmfEofWords = 3;

// Reads 16 bytes without a bounds check; the caller must have made sure they exist.
RECT ReadRect(const uint8_t *p) {
    return RECT{static_cast<LONG>(MetaLe32(p)), static_cast<LONG>(MetaLe32(p + 4)), static_cast<LONG>(MetaLe32(p + 8)),
                static_cast<LONG>(MetaLe32(p + 12))};
}

void PutRect(std::vector<uint8_t> &out, const RECT &r) {
    MetaPut32(out, static_cast<uint32_t>(r.left));
    MetaPut32(out, static_cast<uint32_t>(r.top));
    MetaPut32(out, static_cast<uint32_t>(r.right));
    MetaPut32(out, static_cast<uint32_t>(r.bottom));
}

}  // namespace

// Checks the header, walks the records once, then compares their number with the header's. `info`
// may be null and is written only when everything passed, so a failed check leaves it unchanged.
bool CheckEmf(const uint8_t *p, size_t size, EmfHeaderInfo *info) {
    // The minimum of 88 bytes covers every header field read here, the last being the millimetre
    // height at 84.
    if (!p || size < kEmfHeaderMinimum) return false;
    const uint32_t headerSize = MetaLe32(p + 4);
    const uint32_t total = MetaLe32(p + kHdrBytes);
    if (MetaLe32(p) != EMR_HEADER || MetaLe32(p + kHdrSignature) != ENHMETA_SIGNATURE) return false;
    if (headerSize < kEmfHeaderMinimum || headerSize % 4 != 0 || total > size || headerSize > total) return false;
    // Every record, the header's included, is counted in nRecords.
    uint32_t count = 1;
    size_t at = headerSize;
    bool ended = false;
    while (at < total) {
        // The type and size need 8 bytes, so a shorter tail cannot be a record.
        if (total - at < 8) return false;
        const uint32_t type = MetaLe32(p + at);
        const uint32_t bytes = MetaLe32(p + at + 4);
        // The lower bound keeps the walk moving; a size of 0 would loop forever. Comparing with
        // the remainder keeps `at` from passing total or wrapping.
        if (bytes < 8 || bytes % 4 != 0 || bytes > total - at) return false;
        ++count;
        if (type == EMR_EOF) {
            if (bytes < kEofBytes) return false;
            const uint32_t entries = MetaLe32(p + at + 8), offset = MetaLe32(p + at + 12);
            // Palette entries take 4 bytes each, and dividing the space avoids an overflowing
            // product. In a 28-byte record with offset 16, three entries fit and four do not.
            if (entries && (offset > bytes || entries > (bytes - offset) / 4)) return false;
            // An EMR_EOF that does not finish exactly at total is refused, so no record can follow
            // it.
            ended = at + bytes == total;
            if (!ended) return false;
        }
        at += bytes;
    }
    // A header with nothing behind it fails here, because the loop never ran and no end was seen.
    if (!ended || count != MetaLe32(p + kHdrRecords)) return false;
    const uint32_t descCount = MetaLe32(p + kHdrDescCount), descOffset = MetaLe32(p + kHdrDescOffset);
    // The description is counted in 16-bit characters, hence the division by 2; its offset is from
    // the start of the file and is ignored when the count is zero.
    if (descCount && (descOffset > total || descCount > (total - descOffset) / 2)) return false;
    if (info) {
        info->headerSize = headerSize;
        info->bounds = ReadRect(p + kHdrBounds);
        info->frame = ReadRect(p + kHdrFrame);
        info->bytes = total;
        info->records = count;
        info->handles = MetaLe16(p + kHdrHandles);
        info->device = SIZE{static_cast<LONG>(MetaLe32(p + kHdrDevice)), static_cast<LONG>(MetaLe32(p + kHdrDevice + 4))};
        info->millimetres = SIZE{static_cast<LONG>(MetaLe32(p + kHdrMillimetres)),
                                 static_cast<LONG>(MetaLe32(p + kHdrMillimetres + 4))};
    }
    return true;
}

// On success `length` stops just after META_EOF, so bytes behind it are not counted. It may be
// null, and is not written on failure.
bool CheckWmf(const uint8_t *p, size_t size, size_t *length) {
    if (!p || size < kWmfHeaderBytes) return false;
    const uint16_t type = MetaLe16(p), headerWords = MetaLe16(p + 2), version = MetaLe16(p + 4);
    if ((type != 1 && type != 2) || headerWords != kWmfHeaderBytes / 2 || (version != 0x100 && version != 0x300))
        return false;
    // The header's size in words bounds the records; a size larger than the
    // bits handed over is taken as the bits (files cut after META_EOF exist).
    const uint64_t declared = static_cast<uint64_t>(MetaLe32(p + 6)) * 2;
    if (declared < kWmfHeaderBytes) return false;
    const size_t limit = declared < size ? static_cast<size_t>(declared) : size;
    // A bare header whose declared size is 18 bytes skips the loop and is accepted with a length
    // of 18.
    size_t at = kWmfHeaderBytes;
    while (at < limit) {
        if (limit - at < 6) return false;
        // Doubled in 64 bits: a size of 0x80000000 words would wrap to 0 in 32 bits, whereas here
        // it fails the remainder test.
        const uint64_t bytes = static_cast<uint64_t>(MetaLe32(p + at)) * 2;
        const uint16_t function = MetaLe16(p + at + 4);
        if (bytes < kWmfEofWords * 2 || bytes > limit - at) return false;
        // Advancing before the META_EOF test puts the end record inside the returned length.
        at += static_cast<size_t>(bytes);
        if (function == META_EOF) break;
    }
    // A metafile without META_EOF that fills its declared size is accepted:
    // players stop at the end of the records either way.
    if (length) *length = at;
    return true;
}

std::vector<uint8_t> EmfHeaderRecord(const RECT &bounds, const RECT &frame, SIZE device, SIZE millimetres,
                                     uint32_t totalBytes, uint32_t records, const std::u16string *description) {
    // A null description and an empty one are treated alike: no characters, and an offset of 0.
    const uint32_t descChars = description ? static_cast<uint32_t>(description->size()) : 0;
    // Rounded up to a multiple of 4, as record sizes must be. Five characters take 10 bytes,
    // padded to 12, so the record is 120 bytes.
    const uint32_t descBytes = (descChars * 2 + 3) & ~3u;
    std::vector<uint8_t> out;
    out.reserve(kEmfHeaderBytes + descBytes);
    MetaPut32(out, EMR_HEADER);
    // This size is declared before the text is written; the copy and padding at the end must bring
    // the vector to exactly this length.
    MetaPut32(out, kEmfHeaderBytes + descBytes);
    PutRect(out, bounds);
    PutRect(out, frame);
    MetaPut32(out, ENHMETA_SIGNATURE);
    MetaPut32(out, kEmfVersion);
    MetaPut32(out, totalBytes);
    MetaPut32(out, records);
    MetaPut16(out, 1);  // the handle table's entry 0, reserved
    MetaPut16(out, 0);
    MetaPut32(out, descChars);
    MetaPut32(out, descChars ? kEmfHeaderBytes : 0);
    MetaPut32(out, 0);  // palette entries
    MetaPut32(out, static_cast<uint32_t>(device.cx));
    MetaPut32(out, static_cast<uint32_t>(device.cy));
    MetaPut32(out, static_cast<uint32_t>(millimetres.cx));
    MetaPut32(out, static_cast<uint32_t>(millimetres.cy));
    MetaPut32(out, 0);  // no pixel format
    MetaPut32(out, 0);
    MetaPut32(out, 0);  // not OpenGL
    static_assert(kHdrMicrometres == 100, "micrometres follow the OpenGL flag");
    // Micrometres are derived from the whole millimetres, so 480 mm becomes 480000 and no finer
    // precision is added.
    MetaPut32(out, static_cast<uint32_t>(millimetres.cx) * 1000u);
    MetaPut32(out, static_cast<uint32_t>(millimetres.cy) * 1000u);
    // Characters are written one 16-bit unit at a time, keeping the text little-endian whatever
    // the host's byte order.
    for (uint32_t i = 0; i < descChars; ++i) MetaPut16(out, (*description)[i]);
    while (out.size() % 4) out.push_back(0);
    return out;
}

// The record size is repeated as the last field, which lets a reader find the record's start from
// the end of the file.
void AppendEmfEof(std::vector<uint8_t> &out) {
    MetaPut32(out, EMR_EOF);
    MetaPut32(out, kEofBytes);
    MetaPut32(out, 0);
    MetaPut32(out, 16);  // where palette entries would start
    MetaPut32(out, kEofBytes);
}

// Layout of the comment (EMF format, EMR_COMMENT_WINDOWS_METAFILE): type,
// size, data size, "GDIC", kind, version (16 bits), checksum (16 bits),
// flags, the bits' size, the bits, padding to 4.
void AppendWindowsMetafileComment(std::vector<uint8_t> &out, const uint8_t *wmf, size_t size) {
    // The 20 fixed bytes run from the identifier through the bits' size; WindowsMetafileInEmf
    // subtracts the same 20 when it reads the comment back.
    const uint32_t data = static_cast<uint32_t>(4 + 4 + 2 + 2 + 4 + 4 + size);
    // The 12 bytes are type, record size and data size, which the data size leaves out. With 25
    // bytes of bits, data is 45 and the record is 57 rounded up to 60.
    const uint32_t bytes = (12 + data + 3) & ~3u;
    // `out` may already hold other records, so the padding is measured from here and not from the
    // vector's start.
    const size_t start = out.size();
    MetaPut32(out, EMR_GDICOMMENT);
    MetaPut32(out, bytes);
    MetaPut32(out, data);
    MetaPut32(out, kGdiCommentIdentifier);
    MetaPut32(out, kGdiCommentWindowsMetafile);
    MetaPut16(out, 0x300);
    // The checksum makes the 16-bit sum of the bits' words and itself zero.
    uint16_t sum = 0;
    // Adds whole words modulo 65536; an odd last byte takes no part.
    for (size_t i = 0; i + 1 < size; i += 2) sum = static_cast<uint16_t>(sum + MetaLe16(wmf + i));
    // The two's complement cancels the sum: for 0x1234 it stores 0xEDCC, and the two add up to
    // 0x10000, which is 0 in 16 bits.
    MetaPut16(out, static_cast<uint16_t>(0u - sum));
    MetaPut32(out, 0);
    MetaPut32(out, static_cast<uint32_t>(size));
    out.insert(out.end(), wmf, wmf + size);
    while (out.size() - start < bytes) out.push_back(0);
}

bool WindowsMetafileInEmf(const uint8_t *p, size_t size, std::vector<uint8_t> &wmf) {
    EmfHeaderInfo info;
    // CheckEmf guarantees that the last of the three records is EMR_EOF, so the one right after
    // the header is the sole content.
    if (!CheckEmf(p, size, &info) || info.records != 3) return false;
    const size_t at = info.headerSize;
    const uint32_t bytes = MetaLe32(p + at + 4);
    // The fields read below end at byte 32, where the metafile starts, so a shorter record is
    // refused before they are touched.
    if (MetaLe32(p + at) != EMR_GDICOMMENT || bytes < 32) return false;
    if (MetaLe32(p + at + 12) != kGdiCommentIdentifier || MetaLe32(p + at + 16) != kGdiCommentWindowsMetafile)
        return false;
    const uint32_t data = MetaLe32(p + at + 8), inner = MetaLe32(p + at + 28);
    // The comment's data holds the 20 bytes from its identifier to the
    // size, then the metafile: all inside the record.
    if (data > bytes - 12 || data < 20 || inner > data - 20) return false;
    size_t length = 0;
    // The inner bits are checked too, and only `length` bytes are copied, which drops whatever
    // follows META_EOF. Until then `wmf` is untouched.
    if (!CheckWmf(p + at + 32, inner, &length)) return false;
    wmf.assign(p + at + 32, p + at + 32 + length);
    return true;
}

// `records` must not be the same vector as `out`, which is overwritten with the header before the
// records are appended.
bool BuildEmf(const RECT &bounds, const RECT &frame, SIZE device, SIZE millimetres,
              const std::u16string *description, const std::vector<uint8_t> &records, uint32_t count,
              std::vector<uint8_t> &out) {
    // Built only for its length, which depends on the description; the zero sizes do not change
    // it.
    const std::vector<uint8_t> probe = EmfHeaderRecord(bounds, frame, device, millimetres, 0, 0, description);
    // With no description and 100 bytes of records the total is 108 + 100 + 20 = 228.
    const uint64_t total = static_cast<uint64_t>(probe.size()) + records.size() + kEofBytes;
    if (total > 0x7FFDEFFEu) return false;
    // The 2 added to count are the header and EMR_EOF; without them CheckEmf would reject the
    // result.
    out = EmfHeaderRecord(bounds, frame, device, millimetres, static_cast<uint32_t>(total), count + 2, description);
    out.insert(out.end(), records.begin(), records.end());
    AppendEmfEof(out);
    return true;
}

}  // namespace pxw
