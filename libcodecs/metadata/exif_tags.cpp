/*
 * Stores the decoded values of a tag and turns them into listing text. MakeExifTagOfType picks the
 * class for a TIFF type; AppendFromBytes then cuts file bytes into values with Load, and ValueText
 * joins the texts of the values with ", ". The Format structs are complete only here, so the
 * number templates that call them are defined here and not in the header.
 */
#include "libcodecs/metadata/exif_tags.h"

#include <cstdio>
#include <cstring>

using namespace CPXEXIFData;

namespace CPXEXIFData {

// 10 gives "x0a" and 200 gives "xc8".
struct HexByteFormat {
    static std::string Text(uint8_t v) {
        char b[8];
        std::snprintf(b, sizeof b, v < 16 ? "x0%x" : "x%x", v);
        return b;
    }
};
struct SignedFormat {
    template <class T>
    static std::string Text(T v) {
        // Fits the longest text, "-2147483648". An unsigned 4294967295 is listed as "-1".
        char b[16];
        // "%d" of the 32-bit value, as the listings always showed it.
        std::snprintf(b, sizeof b, "%d", static_cast<int>(v));
        return b;
    }
};
struct FloatFormat {
    static std::string Text(double v) {
        char b[64];
        std::snprintf(b, sizeof b, "%6.4f", v);
        return b;
    }
};
// The two numbers are shown as stored, such as "1/60", so a zero denominator needs no special
// case.
struct URationalFormat {
    static std::string Text(const URational &v) {
        char b[32];
        std::snprintf(b, sizeof b, "%u/%u", v.first, v.second);
        return b;
    }
};
struct SRationalFormat {
    static std::string Text(const SRational &v) {
        char b[32];
        std::snprintf(b, sizeof b, "%d/%d", v.first, v.second);
        return b;
    }
};

}  // namespace CPXEXIFData

namespace {

uint32_t Load32(const uint8_t *p, bool swap) {
    // Built with shifts, so host order plays no part: bytes 00 00 01 00 give 256 with swap and
    // 65536 without.
    return swap ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}

// One value from file bytes in the file's order (`swap`: Motorola).
template <class T>
T Load(const uint8_t *p, bool swap) {
    if constexpr (sizeof(T) == 1) {
        return static_cast<T>(p[0]);
    } else if constexpr (std::is_same_v<T, URational>) {
        // Each half is loaded by itself; reversing all 8 bytes at once would exchange numerator
        // and denominator.
        return {Load32(p, swap), Load32(p + 4, swap)};
    } else if constexpr (std::is_same_v<T, SRational>) {
        return {static_cast<int32_t>(Load32(p, swap)), static_cast<int32_t>(Load32(p + 4, swap))};
    } else {
        uint8_t b[sizeof(T)];
        // Puts the bytes in little-endian order, which the copy below takes as the host's.
        for (size_t i = 0; i < sizeof(T); ++i) b[i] = swap ? p[sizeof(T) - 1 - i] : p[i];
        T v;
        std::memcpy(&v, b, sizeof v);
        return v;
    }
}

}  // namespace

template <class T, class Format>
void NumberTag<T, Format>::AppendFromBytes(const uint8_t *bytes, uint32_t length, bool swap) {
    // Bytes at the end too few for a whole value are dropped: 7 bytes of SHORTs give 3 values.
    for (uint32_t at = 0; at + sizeof(T) <= length; at += sizeof(T)) values_.push_back(Load<T>(bytes + at, swap));
}

template <class T, class Format>
std::string NumberTag<T, Format>::ValueText() const {
    std::string text;
    for (size_t i = 0; i < values_.size(); ++i) {
        if (i) text += ", ";
        text += Format::Text(values_[i]);
    }
    return text;
}

void CEXIFTagASCII::AppendValues(const void *values, uint32_t count) {
    const char *p = static_cast<const char *>(values);
    // Without a zero among the bytes the whole range is kept, so no terminator is needed. A count
    // of 0 still adds one empty text.
    const void *zero = std::memchr(p, 0, count);
    texts_.emplace_back(p, zero ? static_cast<const char *>(zero) - p : count);
}

std::string CEXIFTagASCII::ValueText() const {
    std::string text;
    for (size_t i = 0; i < texts_.size(); ++i) {
        if (i) text += ", ";
        text += texts_[i];
    }
    return text;
}

// The 0 is what makes MakeExifTag and ReadPrivateIFD pass over a type. The types listed here must
// match those in MakeExifTagOfType.
uint32_t ExifTypeSize(uint16_t type) {
    switch (type) {
    case kExifByte:
    case kExifAscii:
    case kExifSByte:
    case kExifUndefined: return 1;
    case kExifShort:
    case kExifSShort: return 2;
    case kExifLong:
    case kExifSLong:
    case kExifFloat: return 4;
    case kExifRational:
    case kExifSRational:
    case kExifDouble: return 8;
    default: return 0;
    }
}

const CEXIFTagBase *ExifTagList::Find(unsigned tag) const {
    // With duplicates the earliest entry wins. The list keeps ownership, so the pointer dies with
    // Clear.
    for (const auto &t : tags_)
        if (t->raw.tag == tag) return t.get();
    return nullptr;
}

std::unique_ptr<CEXIFTagBase> MakeExifTagOfType(uint16_t type) {
    switch (type) {
    case kExifByte: return std::make_unique<CEXIFTagU8>();
    case kExifAscii:
    case kExifUndefined: return std::make_unique<CEXIFTagASCII>();
    case kExifShort: return std::make_unique<CEXIFTagU16>();
    case kExifLong: return std::make_unique<CEXIFTagU32>();
    case kExifRational: return std::make_unique<CEXIFTagURat>();
    case kExifSByte: return std::make_unique<CEXIFTagI8>();
    case kExifSShort: return std::make_unique<CEXIFTagI16>();
    case kExifSLong: return std::make_unique<CEXIFTagI32>();
    case kExifSRational: return std::make_unique<CEXIFTagSRat>();
    case kExifFloat: return std::make_unique<CEXIFTagR4>();
    case kExifDouble: return std::make_unique<CEXIFTagR8>();
    default: return nullptr;
    }
}

// Each NumberTag base of a class in the header needs its line here, or its AppendFromBytes and
// ValueText will not link.
template class CPXEXIFData::NumberTag<uint8_t, HexByteFormat>;
template class CPXEXIFData::NumberTag<int8_t, SignedFormat>;
template class CPXEXIFData::NumberTag<uint16_t, SignedFormat>;
template class CPXEXIFData::NumberTag<int16_t, SignedFormat>;
template class CPXEXIFData::NumberTag<uint32_t, SignedFormat>;
template class CPXEXIFData::NumberTag<int32_t, SignedFormat>;
template class CPXEXIFData::NumberTag<float, FloatFormat>;
template class CPXEXIFData::NumberTag<double, FloatFormat>;
template class CPXEXIFData::NumberTag<URational, URationalFormat>;
template class CPXEXIFData::NumberTag<SRational, SRationalFormat>;
