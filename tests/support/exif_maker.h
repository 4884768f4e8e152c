// Builds EXIF blocks for the tests: a TIFF structure in either byte order
// with any number of IFDs, entries whose data is laid out after their IFD,
// and pointer entries that hold another IFD's offset.
#ifndef PX_TESTS_SUPPORT_EXIF_MAKER_H
#define PX_TESTS_SUPPORT_EXIF_MAKER_H

#include <cstdint>
#include <string>
#include <vector>

namespace pxtest {

struct ExifMakerEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::vector<uint8_t> data;  // the values in file order (any length)
    int pointsTo = -1;          // >= 0: the value is the offset of that IFD
    int32_t rawValue = -1;      // >= 0 with empty data: this value field as it is
};

struct ExifMakerIfd {
    std::vector<ExifMakerEntry> entries;
    int next = -1;  // the IFD whose offset follows the entries
};

class ExifMaker {
public:
    explicit ExifMaker(bool motorola) : mm_(motorola) {}
    // Numbers in the block's byte order.
    std::vector<uint8_t> U16(std::initializer_list<uint32_t> values) const;
    std::vector<uint8_t> U32(std::initializer_list<uint32_t> values) const;
    // The TIFF structure (header at 0, IFD 0 first, `tail` appended after the
    // last IFD's data at offset TailOffset()).
    std::vector<uint8_t> Tiff(const std::vector<ExifMakerIfd> &ifds, const std::vector<uint8_t> &tail = {});
    uint32_t TailOffset() const { return tailOffset_; }
    // As the JPEG reader captures an APP1 payload: 4 zero bytes, "Exif\0\0",
    // then the TIFF structure.
    static std::vector<uint8_t> Captured(const std::vector<uint8_t> &tiff);
    // The APP1 payload alone ("Exif\0\0" and the structure).
    static std::vector<uint8_t> Payload(const std::vector<uint8_t> &tiff);

private:
    bool mm_;
    uint32_t tailOffset_ = 0;
};

}  // namespace pxtest

#endif
