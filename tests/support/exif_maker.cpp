/*
 * Lays out a TIFF structure in two passes and wraps it as an EXIF payload. The first pass fixes
 * each IFD's offset and the total size, so the second can write pointers to IFDs that come later.
 * Both passes must count and pad out-of-entry data alike, or the stored offsets miss their data.
 * Numbers go through one writer that follows the chosen byte order; entry data is copied as given,
 * so it must already be in that order.
 */
#include "support/exif_maker.h"

#include <algorithm>
#include <cstring>

namespace pxtest {

namespace {

// With mm the top byte goes first: 42 in two bytes is 00 2A, otherwise 2A 00. The vector must
// already be long enough.
void Put(std::vector<uint8_t> &b, size_t at, uint32_t v, int bytes, bool mm) {
    for (int i = 0; i < bytes; ++i) b[at + i] = uint8_t(v >> (8 * (mm ? bytes - 1 - i : i)));
}

}  // namespace

std::vector<uint8_t> ExifMaker::U16(std::initializer_list<uint32_t> values) const {
    std::vector<uint8_t> b(2 * values.size());
    size_t i = 0;
    for (uint32_t v : values) Put(b, 2 * i++, v, 2, mm_);
    return b;
}

std::vector<uint8_t> ExifMaker::U32(std::initializer_list<uint32_t> values) const {
    std::vector<uint8_t> b(4 * values.size());
    size_t i = 0;
    for (uint32_t v : values) Put(b, 4 * i++, v, 4, mm_);
    return b;
}

std::vector<uint8_t> ExifMaker::Tiff(const std::vector<ExifMakerIfd> &ifds, const std::vector<uint8_t> &tail) {
    // Offsets: the header, then each IFD followed by its out-of-entry data.
    std::vector<uint32_t> at(ifds.size());
    uint32_t pos = 8;
    for (size_t k = 0; k < ifds.size(); ++k) {
        at[k] = pos;
        // A 2-byte count, 12 bytes per entry and a 4-byte next offset: one entry makes 18, so data
        // after a first IFD at 8 starts at 26. Longer data is padded to an even size.
        pos += 2 + 12 * uint32_t(ifds[k].entries.size()) + 4;
        for (const ExifMakerEntry &e : ifds[k].entries)
            if (e.data.size() > 4) pos += uint32_t(e.data.size() + (e.data.size() & 1));
    }
    tailOffset_ = pos;
    std::vector<uint8_t> b(pos + tail.size(), 0);
    b[0] = b[1] = mm_ ? 'M' : 'I';
    Put(b, 2, 42, 2, mm_);
    Put(b, 4, ifds.empty() ? 0 : at[0], 4, mm_);
    for (size_t k = 0; k < ifds.size(); ++k) {
        const ExifMakerIfd &ifd = ifds[k];
        size_t p = at[k];
        Put(b, p, uint32_t(ifd.entries.size()), 2, mm_);
        uint32_t data = at[k] + 2 + 12 * uint32_t(ifd.entries.size()) + 4;
        for (size_t i = 0; i < ifd.entries.size(); ++i) {
            const ExifMakerEntry &e = ifd.entries[i];
            size_t q = p + 2 + 12 * i;
            Put(b, q, e.tag, 2, mm_);
            Put(b, q + 2, e.type, 2, mm_);
            Put(b, q + 4, e.count, 4, mm_);
            // pointsTo wins over everything else, and its index must name an IFD in the list.
            if (e.pointsTo >= 0) {
                Put(b, q + 8, at[size_t(e.pointsTo)], 4, mm_);
            } else if (e.data.empty() && e.rawValue >= 0) {
                Put(b, q + 8, uint32_t(e.rawValue), 4, mm_);
            } else if (e.data.size() <= 4) {
                if (!e.data.empty()) std::memcpy(&b[q + 8], e.data.data(), e.data.size());
            } else {
                Put(b, q + 8, data, 4, mm_);
                std::memcpy(&b[data], e.data.data(), e.data.size());
                data += uint32_t(e.data.size() + (e.data.size() & 1));
            }
        }
        Put(b, p + 2 + 12 * ifd.entries.size(), ifd.next >= 0 ? at[size_t(ifd.next)] : 0, 4, mm_);
    }
    if (!tail.empty()) std::memcpy(b.data() + pos, tail.data(), tail.size());
    return b;
}

std::vector<uint8_t> ExifMaker::Payload(const std::vector<uint8_t> &tiff) {
    // The zero fill supplies the two NULs that follow the four letters.
    std::vector<uint8_t> p(6 + tiff.size(), 0);
    std::memcpy(p.data(), "Exif", 4);
    std::copy(tiff.begin(), tiff.end(), p.begin() + 6);
    return p;
}

std::vector<uint8_t> ExifMaker::Captured(const std::vector<uint8_t> &tiff) {
    std::vector<uint8_t> p = Payload(tiff), c(4 + p.size(), 0);
    std::copy(p.begin(), p.end(), c.begin() + 4);
    return c;
}

}  // namespace pxtest
