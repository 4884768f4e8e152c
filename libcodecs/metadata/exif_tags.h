// EXIF tag objects: one IFD entry (TIFF 6.0, section 2) with its decoded
// values, its name and the text of its values.
#ifndef PX_LIBCODECS_METADATA_EXIF_TAGS_H
#define PX_LIBCODECS_METADATA_EXIF_TAGS_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// TIFF field types.
enum ExifType : uint16_t {
    kExifByte = 1,
    kExifAscii = 2,
    kExifShort = 3,
    kExifLong = 4,
    kExifRational = 5,
    kExifSByte = 6,
    kExifUndefined = 7,
    kExifSShort = 8,
    kExifSLong = 9,
    kExifSRational = 10,
    kExifFloat = 11,
    kExifDouble = 12,
};

// Bytes of one value of the type; 0 for types outside TIFF 6.0.
uint32_t ExifTypeSize(uint16_t type);

// Byte swaps for numbers of a file in the other byte order.
inline uint16_t ExifSwap16(uint16_t v) { return static_cast<uint16_t>(v >> 8 | v << 8); }
inline uint32_t ExifSwap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// An IFD entry as read, in host order.
struct ExifEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t value = 0;
};

namespace CPXEXIFData {

class CEXIFTagBase {
public:
    explicit CEXIFTagBase(const char *type) : typeName(type) {}
    virtual ~CEXIFTagBase() = default;
    // Appends `count` values given in host order.
    virtual void AppendValues(const void *values, uint32_t count) = 0;
    // Appends the values held by `length` file bytes, swapped when `swap`.
    virtual void AppendFromBytes(const uint8_t *bytes, uint32_t length, bool swap) = 0;
    virtual std::string ValueText() const = 0;
    virtual size_t ValueCount() const = 0;

    std::string name;
    std::string typeName;
    ExifEntry raw;
};

// Numbers of one type: the text of each by `Format`, joined with ", ".
template <class T, class Format>
class NumberTag : public CEXIFTagBase {
public:
    explicit NumberTag(const char *type) : CEXIFTagBase(type) {}
    void AppendValues(const void *values, uint32_t count) override {
        const T *v = static_cast<const T *>(values);
        values_.insert(values_.end(), v, v + count);
    }
    void AppendFromBytes(const uint8_t *bytes, uint32_t length, bool swap) override;
    std::string ValueText() const override;
    size_t ValueCount() const override { return values_.size(); }
    const std::vector<T> &Values() const { return values_; }

private:
    std::vector<T> values_;
};

struct HexByteFormat;
struct SignedFormat;
struct FloatFormat;
struct URationalFormat;
struct SRationalFormat;

using URational = std::pair<uint32_t, uint32_t>;
using SRational = std::pair<int32_t, int32_t>;

class CEXIFTagU8 : public NumberTag<uint8_t, HexByteFormat> {
public:
    CEXIFTagU8() : NumberTag("U8") {}
};
class CEXIFTagI8 : public NumberTag<int8_t, SignedFormat> {
public:
    CEXIFTagI8() : NumberTag("I8") {}
};
class CEXIFTagU16 : public NumberTag<uint16_t, SignedFormat> {
public:
    CEXIFTagU16() : NumberTag("U16") {}
};
class CEXIFTagI16 : public NumberTag<int16_t, SignedFormat> {
public:
    CEXIFTagI16() : NumberTag("I16") {}
};
class CEXIFTagU32 : public NumberTag<uint32_t, SignedFormat> {
public:
    CEXIFTagU32() : NumberTag("U32") {}
};
class CEXIFTagI32 : public NumberTag<int32_t, SignedFormat> {
public:
    CEXIFTagI32() : NumberTag("I32") {}
};
class CEXIFTagR4 : public NumberTag<float, FloatFormat> {
public:
    CEXIFTagR4() : NumberTag("R4") {}
};
class CEXIFTagR8 : public NumberTag<double, FloatFormat> {
public:
    CEXIFTagR8() : NumberTag("R8") {}
};
class CEXIFTagURat : public NumberTag<URational, URationalFormat> {
public:
    CEXIFTagURat() : NumberTag("UR") {}
};
class CEXIFTagSRat : public NumberTag<SRational, SRationalFormat> {
public:
    CEXIFTagSRat() : NumberTag("SR") {}
};

// Texts: each append keeps the bytes up to their first zero as one text.
class CEXIFTagASCII : public CEXIFTagBase {
public:
    CEXIFTagASCII() : CEXIFTagBase("A") {}
    void AppendValues(const void *values, uint32_t count) override;
    void AppendFromBytes(const uint8_t *bytes, uint32_t length, bool) override { AppendValues(bytes, length); }
    std::string ValueText() const override;
    size_t ValueCount() const override { return texts_.size(); }
    void AppendText(const std::string &text) { texts_.push_back(text); }

private:
    std::vector<std::string> texts_;
};

}  // namespace CPXEXIFData

// The tags of one IFD, owned.
class ExifTagList {
public:
    void Clear() { tags_.clear(); }
    size_t Count() const { return tags_.size(); }
    const CPXEXIFData::CEXIFTagBase &At(size_t i) const { return *tags_[i]; }
    void Add(std::unique_ptr<CPXEXIFData::CEXIFTagBase> tag) { tags_.push_back(std::move(tag)); }
    // The first tag with that number, or null.
    const CPXEXIFData::CEXIFTagBase *Find(unsigned tag) const;

private:
    std::vector<std::unique_ptr<CPXEXIFData::CEXIFTagBase>> tags_;
};

// A tag object for a TIFF type (BYTE U8, ASCII and UNDEFINED text, ...);
// null for other types.
std::unique_ptr<CPXEXIFData::CEXIFTagBase> MakeExifTagOfType(uint16_t type);

#endif
