// Builders of enhanced and Windows metafile record streams, byte by byte,
// for tests that play hand-made records.
#ifndef PX_TESTS_SUPPORT_METAFILE_MAKER_H
#define PX_TESTS_SUPPORT_METAFILE_MAKER_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace pxtest {

void PutLE16(std::vector<uint8_t> &out, uint32_t v);
void PutLE32(std::vector<uint8_t> &out, uint32_t v);

// A packed DIB: BITMAPINFOHEADER, colour table, rows. `rows` holds the
// rows as stored (bottom-up unless `topDown`), padded to 4 bytes by the maker.
std::vector<uint8_t> MakeDib(int32_t width, int32_t height, uint16_t bits, const std::vector<uint32_t> &table,
                             const std::vector<std::vector<uint8_t>> &rows, bool topDown = false);
// The size of the header and colour table of a DIB made by MakeDib.
size_t DibInfoSize(const std::vector<uint8_t> &dib);

// EMF records after a header whose frame is `width` x `height` device
// pixels of a device with 10 pixels per millimetre (so a picture played
// into (0, 0, width, height) maps one logical unit to one pixel in MM_TEXT).
class EmfMaker {
public:
    EmfMaker(int32_t width, int32_t height);
    // A record of 32-bit parameters.
    EmfMaker &Add(uint32_t type, std::initializer_list<int32_t> params);
    EmfMaker &Add(uint32_t type, const std::vector<int32_t> &params);
    // A record with raw parameter bytes (padded to 4).
    EmfMaker &AddBytes(uint32_t type, const std::vector<uint8_t> &params);
    // A record whose size field says `size` whatever its real length.
    EmfMaker &AddRaw(const std::vector<uint8_t> &bytes);
    // STRETCHDIBITS of a whole DIB onto (x, y, w, h).
    EmfMaker &StretchDib(int32_t x, int32_t y, int32_t w, int32_t h, const std::vector<uint8_t> &dib,
                         uint32_t rop = 0x00CC0020);
    // The stream with an EOF record, header counts filled in.
    std::vector<uint8_t> Bytes() const;

private:
    std::vector<uint8_t> bytes_;
    uint32_t records_ = 1;
};

// WMF records after an 18-byte header; parameters are 16-bit words.
class WmfMaker {
public:
    explicit WmfMaker(uint16_t objects = 8);
    WmfMaker &Add(uint16_t function, std::initializer_list<int32_t> words);
    WmfMaker &AddWords(uint16_t function, const std::vector<uint16_t> &words);
    std::vector<uint8_t> Bytes() const;

private:
    std::vector<uint8_t> bytes_;
    uint32_t largest_ = 3;
};

// 16-bit words of bytes (padded with a zero byte).
std::vector<uint16_t> Words(const std::vector<uint8_t> &bytes);

}  // namespace pxtest

#endif
