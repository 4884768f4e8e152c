/*
 * Builds little-endian DIBs and metafile streams by appending to byte vectors. Each maker's
 * constructor writes a header with zeros where totals belong, chained calls append records, and
 * Bytes() adds the end record and patches the totals in a copy. A maker can therefore be read out,
 * extended and read out again. The totals are patched at fixed offsets, so the header layouts and
 * those offsets must change together.
 */
#include "support/metafile_maker.h"

#include <algorithm>

namespace pxtest {

void PutLE16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutLE32(std::vector<uint8_t> &out, uint32_t v) {
    PutLE16(out, v & 0xFFFF);
    PutLE16(out, v >> 16);
}

namespace {

void SetLE32(std::vector<uint8_t> &out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> MakeDib(int32_t width, int32_t height, uint16_t bits, const std::vector<uint32_t> &table,
                             const std::vector<std::vector<uint8_t>> &rows, bool topDown) {
    std::vector<uint8_t> d;
    PutLE32(d, 40);
    PutLE32(d, static_cast<uint32_t>(width));
    // A negative height marks a top-down DIB. The rows are stored in the order given either way.
    PutLE32(d, static_cast<uint32_t>(topDown ? -height : height));
    PutLE16(d, 1);
    PutLE16(d, bits);
    for (int i = 0; i < 3; ++i) PutLE32(d, 0);  // compression, image size, x resolution
    PutLE32(d, 0);                              // y resolution
    PutLE32(d, static_cast<uint32_t>(table.size()));
    PutLE32(d, 0);
    for (uint32_t c : table) PutLE32(d, c);  // 0x00RRGGBB is B, G, R, 0 in bytes
    // Rows are rounded up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, which take 16
    // bytes.
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    for (const auto &row : rows) {
        std::vector<uint8_t> r = row;
        // This also cuts a row that is longer than the stride.
        r.resize(stride, 0);
        d.insert(d.end(), r.begin(), r.end());
    }
    return d;
}

size_t DibInfoSize(const std::vector<uint8_t> &dib) {
    const uint32_t used = dib[32] | (dib[33] << 8);
    const uint32_t bits = dib[14];
    // A zero colour count means a full palette up to 8 bits and none above: 4 bits give 16
    // entries, so the result is 40 + 64 = 104.
    const uint32_t entries = used ? used : (bits <= 8 ? 1u << bits : 0);
    return 40 + 4 * entries;
}

EmfMaker::EmfMaker(int32_t width, int32_t height) {
    PutLE32(bytes_, 1);
    // The fields written here must add up to these 88 bytes, with nBytes at offset 48 and nRecords
    // at 52, where Bytes() patches them.
    PutLE32(bytes_, 88);
    for (int32_t v : {0, 0, width - 1, height - 1}) PutLE32(bytes_, static_cast<uint32_t>(v));  // bounds
    // At ten pixels per millimetre a pixel is ten frame units. A width of 100 gives a frame of
    // 1000, while the inclusive bounds end at 99.
    for (int32_t v : {0, 0, width * 10, height * 10}) PutLE32(bytes_, static_cast<uint32_t>(v));  // frame, 0.01 mm
    PutLE32(bytes_, 0x464D4520);
    PutLE32(bytes_, 0x10000);
    PutLE32(bytes_, 0);  // nBytes, filled in
    PutLE32(bytes_, 0);  // nRecords, filled in
    PutLE16(bytes_, 16);
    PutLE16(bytes_, 0);
    PutLE32(bytes_, 0);
    PutLE32(bytes_, 0);
    PutLE32(bytes_, 0);
    for (int32_t v : {1000, 1000, 100, 100}) PutLE32(bytes_, static_cast<uint32_t>(v));  // device px, mm
}

EmfMaker &EmfMaker::Add(uint32_t type, std::initializer_list<int32_t> params) {
    return Add(type, std::vector<int32_t>(params));
}

EmfMaker &EmfMaker::Add(uint32_t type, const std::vector<int32_t> &params) {
    std::vector<uint8_t> p;
    for (int32_t v : params) PutLE32(p, static_cast<uint32_t>(v));
    return AddBytes(type, p);
}

EmfMaker &EmfMaker::AddBytes(uint32_t type, const std::vector<uint8_t> &params) {
    std::vector<uint8_t> p = params;
    while (p.size() % 4) p.push_back(0);
    PutLE32(bytes_, type);
    // The size covers the type and size fields and the padding: 5 parameter bytes become 8, and
    // the record says 16.
    PutLE32(bytes_, static_cast<uint32_t>(8 + p.size()));
    bytes_.insert(bytes_.end(), p.begin(), p.end());
    ++records_;
    return *this;
}

EmfMaker &EmfMaker::AddRaw(const std::vector<uint8_t> &bytes) {
    // The bytes must bring their own type and size fields. They count as one record whatever they
    // hold, and no padding is added.
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    ++records_;
    return *this;
}

EmfMaker &EmfMaker::StretchDib(int32_t x, int32_t y, int32_t w, int32_t h, const std::vector<uint8_t> &dib,
                               uint32_t rop) {
    const size_t info = DibInfoSize(dib);
    const int32_t dw = static_cast<int32_t>(dib[4] | (dib[5] << 8));
    const int32_t rawH = static_cast<int32_t>(dib[8] | (dib[9] << 8) | (dib[10] << 16) | (dib[11] << 24));
    // The source rectangle takes the number of rows, so the sign of a top-down height is dropped.
    const int32_t dh = rawH < 0 ? -rawH : rawH;
    std::vector<uint8_t> p;
    for (int32_t v : {0, 0, 0, 0}) PutLE32(p, static_cast<uint32_t>(v));  // bounds
    for (int32_t v : {x, y, 0, 0, dw, dh}) PutLE32(p, static_cast<uint32_t>(v));
    // Offsets count from the start of the record: 8 bytes of type and size plus 72 of fixed
    // parameters. The header, table and pixels then follow as one block.
    PutLE32(p, 80);                                        // offBmiSrc
    PutLE32(p, static_cast<uint32_t>(info));               // cbBmiSrc
    PutLE32(p, static_cast<uint32_t>(80 + info));          // offBitsSrc
    PutLE32(p, static_cast<uint32_t>(dib.size() - info));  // cbBitsSrc
    PutLE32(p, 0);                                         // DIB_RGB_COLORS
    PutLE32(p, rop);
    PutLE32(p, static_cast<uint32_t>(w));
    PutLE32(p, static_cast<uint32_t>(h));
    p.insert(p.end(), dib.begin(), dib.end());
    return AddBytes(81, p);
}

std::vector<uint8_t> EmfMaker::Bytes() const {
    std::vector<uint8_t> out = bytes_;
    for (uint32_t v : {14u, 20u, 0u, 0u, 20u}) PutLE32(out, v);  // EOF: no palette, its own size last
    SetLE32(out, 48, static_cast<uint32_t>(out.size()));
    // The count starts at 1 for the header and the end record adds one more, so two added records
    // give 4.
    SetLE32(out, 52, records_ + 1);
    return out;
}

WmfMaker::WmfMaker(uint16_t objects) {
    for (uint32_t w : {1u, 9u, 0x300u}) PutLE16(bytes_, w);
    PutLE32(bytes_, 0);  // size in words, filled in
    PutLE16(bytes_, objects);
    PutLE32(bytes_, 0);  // largest record, filled in
    PutLE16(bytes_, 0);
}

WmfMaker &WmfMaker::Add(uint16_t function, std::initializer_list<int32_t> words) {
    std::vector<uint16_t> w;
    for (int32_t v : words) w.push_back(static_cast<uint16_t>(v));
    return AddWords(function, w);
}

WmfMaker &WmfMaker::AddWords(uint16_t function, const std::vector<uint16_t> &words) {
    // Sizes are in 16-bit words: two for the size field and one for the function, so two
    // parameters make 5.
    const uint32_t size = static_cast<uint32_t>(3 + words.size());
    PutLE32(bytes_, size);
    PutLE16(bytes_, function);
    for (uint16_t w : words) PutLE16(bytes_, w);
    // The running maximum starts at 3, the size of the end record, which keeps it right for a
    // stream with no other records.
    largest_ = std::max(largest_, size);
    return *this;
}

std::vector<uint8_t> WmfMaker::Bytes() const {
    std::vector<uint8_t> out = bytes_;
    PutLE32(out, 3);
    PutLE16(out, 0);
    // The total includes the header and the end record: an empty stream is 18 + 6 bytes, or 12
    // words.
    const uint32_t words = static_cast<uint32_t>(out.size() / 2);
    SetLE32(out, 6, words);
    SetLE32(out, 12, largest_);
    return out;
}

std::vector<uint16_t> Words(const std::vector<uint8_t> &bytes) {
    std::vector<uint16_t> w;
    // The low byte comes first, so the bytes 1, 2, 3 give 0x0201 and 0x0003.
    for (size_t i = 0; i < bytes.size(); i += 2)
        w.push_back(static_cast<uint16_t>(bytes[i] | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0)));
    return w;
}

}  // namespace pxtest
