// Headers whose size products pass 2^32: computed in 32 bits (a 32-bit size_t)
// they wrap to a small value, and a reader that formed the size before the
// checked-size rule would allocate that and write the claimed rows past it.
// Every one must end with the reader's error, before any allocation. The
// bytes are built here, so the cases run under Wine as well.
#include "pexilar30.h"
#include "core/errors.h"
#include "support/io_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using pxtest::Bytes;
using pxtest::MemorySource;

// Files are built in blocks of their final size, written field by field.
void Le16(uint8_t *p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void Le32(uint8_t *p, uint32_t v) { Le16(p, v), Le16(p + 2, v >> 16); }
void Be16(uint8_t *p, uint32_t v) { p[0] = uint8_t(v >> 8), p[1] = uint8_t(v); }
void Be32(uint8_t *p, uint32_t v) { Be16(p, v >> 16), Be16(p + 2, v); }

// The headers, then 64 zero bytes of pixel data.
constexpr size_t kData = 64;

Bytes Bmp(int32_t width, int32_t height, uint16_t bits) {
    Bytes b(54 + kData, 0);
    b[0] = 'B', b[1] = 'M';
    Le32(&b[2], 54);
    Le32(&b[10], 54);
    Le32(&b[14], 40);
    Le32(&b[18], uint32_t(width));
    Le32(&b[22], uint32_t(height));
    Le16(&b[26], 1);
    Le16(&b[28], bits);
    return b;
}

Bytes Tga(uint16_t width, uint16_t height, uint8_t bits) {
    Bytes b(18 + kData, 0);
    b[2] = 2;
    Le16(&b[12], width);
    Le16(&b[14], height);
    b[16] = bits, b[17] = 0x28;
    return b;
}

// A one-bit, one-plane version 5 file of width x height.
Bytes Pcx(uint32_t width, uint32_t height) {
    Bytes b(128 + kData, 0);
    b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 1;
    Le16(&b[8], width - 1);
    Le16(&b[10], height - 1);
    b[65] = 1;
    Le16(&b[66], (width + 15) / 16 * 2);
    return b;
}

// Both dimensions as three-byte multi-byte integers (values below 2^21).
Bytes Wbmp(uint32_t width, uint32_t height) {
    Bytes b(8 + kData, 0);
    for (int i = 0; i < 2; ++i) {
        const uint32_t v = i ? height : width;
        b[2 + 3 * i] = uint8_t(0x80 | (v >> 14)), b[3 + 3 * i] = uint8_t(0x80 | ((v >> 7) & 0x7F)),
                  b[4 + 3 * i] = uint8_t(v & 0x7F);
    }
    return b;
}

// A PSD of `channels` planes of width x height, 8 bits, in `mode`, with no
// colour data, resources or layers; `compression` and `data` zero bytes follow.
Bytes Psd(uint16_t channels, uint32_t width, uint32_t height, uint16_t mode, uint16_t compression, size_t data) {
    Bytes b(40 + data, 0);
    b[0] = '8', b[1] = 'B', b[2] = 'P', b[3] = 'S', b[5] = 1;
    Be16(&b[12], channels);
    Be32(&b[14], height);
    Be32(&b[18], width);
    Be16(&b[22], 8);
    Be16(&b[24], mode);
    Be16(&b[38], compression);
    return b;
}

// A caller's source that cannot tell its size (a pipe, a network stream):
// only the allocation limit bounds what a header claims.
struct Unsized {
    const Bytes *bytes;
    size_t at = 0;
};
BOOL PX_STDCALL UnsizedYes(UINT_PTR) { return TRUE; }
UINT32 PX_STDCALL UnsizedRead(void *buffer, UINT32 count, UINT_PTR user) {
    auto *u = reinterpret_cast<Unsized *>(user);
    const size_t n = std::min<size_t>(count, u->bytes->size() - u->at);
    std::memcpy(buffer, u->bytes->data() + u->at, n);
    u->at += n;
    return static_cast<UINT32>(n);
}
BOOL PX_STDCALL UnsizedSeek(INT32 offset, UINT32 origin, UINT_PTR user) {
    auto *u = reinterpret_cast<Unsized *>(user);
    const int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(u->at) : int64_t(u->bytes->size());
    const int64_t target = base + offset;
    if (origin > 2 || target < 0 || target > int64_t(u->bytes->size())) return FALSE;
    u->at = size_t(target);
    return TRUE;
}
BOOL PX_STDCALL UnsizedPos(UINT_PTR user, UINT32 *position) {
    *position = static_cast<UINT32>(reinterpret_cast<Unsized *>(user)->at);
    return TRUE;
}
BOOL PX_STDCALL UnsizedSize(UINT_PTR, UINT32 *) { return FALSE; }
BOOL PX_STDCALL UnsizedEof(UINT_PTR user) {
    auto *u = reinterpret_cast<Unsized *>(user);
    return u->at >= u->bytes->size();
}

struct WrapCase {
    const char *name;
    Bytes file;
    bool unsized;  // through a caller source that cannot tell its size
    std::function<void *(HPX3IO)> read;
};

// Each claimed image needs 2^32 bytes or more, and wraps in 32 bits to the
// value in its name.
TEST(OwnFormatsWrap32, HeaderSizesPast4GiBEndWithErrorOneBeforeAllocating) {
    static RGBQUAD palette[256];
    UINT32 w = 0, h = 0;
    INT32 sh = 0;
    const WrapCase cases[] = {
        // 65536 x 65536 x 3 bytes: 0 in 32 bits.
        {"bmp 24-bit 65536 x 65536", Bmp(65536, 65536, 24), false,
         [&](HPX3IO s) { return _PX3ReadBMP(s, &w, &sh, 24, palette, 0); }},
        // A row of 2^30 32-bit pixels is 2^32 bytes: a 0-byte stride in 32 bits.
        {"bmp 32-bit row of 2^32 bytes", Bmp(0x40000000, 1, 32), false,
         [&](HPX3IO s) { return _PX3ReadBMP(s, &w, &sh, 32, palette, 0); }},
        {"bmp packed DIB 65536 x 65536", Bmp(65536, 65536, 24), false,
         [&](HPX3IO s) { return _PX3ReadBMP(s, &w, &sh, 0, nullptr, 2); }},
        // 32768 x 32768 x 4 bytes: 0 in 32 bits.
        {"tga 32-bit 32768 x 32768", Tga(32768, 32768, 32), false,
         [&](HPX3IO s) { return _PX3ReadTGA(s, &w, &h, 32, palette, 0); }},
        // 41887 x 34179 x 3 bytes: 23 in 32 bits.
        {"pcx 1-bit read as 24, 41887 x 34179", Pcx(41887, 34179), false,
         [&](HPX3IO s) { return _PX3ReadPCX(s, &w, &h, 24, palette, 0); }},
        {"wbmp as bytes 65536 x 65536", Wbmp(65536, 65536), false,
         [&](HPX3IO s) { return _PX3ReadWBMP(s, &w, &h, palette, 8, 0); }},
        {"psd grey read as 24, 65536 x 65536", Psd(1, 65536, 65536, 1, 0, kData), false,
         [&](HPX3IO s) { return _PX3ReadPSD(s, &w, &h, 24, palette, 0); }},
        // The PackBits row counts: 2 bytes for each of 65535 x 65538 rows is
        // 2^33 + 131068, 131068 in 32 bits (and the entry count 65534). The
        // source's size bounds nothing, the image itself is 64 KB: the table
        // is what the checked rule must refuse.
        {"psd row-count table of 2^33 bytes", Psd(65535, 1, 65538, 1, 1, 131068), true,
         [&](HPX3IO s) { return _PX3ReadPSD(s, &w, &h, 8, palette, 0); }},
    };
    for (const WrapCase &c : cases) {
        SCOPED_TRACE(c.name);
        void *image = nullptr;
        if (c.unsized) {
            Unsized u{&c.file};
            HPX3IO source = _PX3OpenUserSource(UnsizedYes, UnsizedRead, UnsizedSeek, UnsizedPos, UnsizedSize,
                                               UnsizedEof, UnsizedYes, reinterpret_cast<UINT_PTR>(&u));
            ASSERT_TRUE(source);
            image = c.read(source);
            EXPECT_EQ(_PX3GetLastError(), kErrNoMemory);
            _PX3CloseSource(source);
        } else {
            MemorySource source(c.file);
            image = c.read(source);
            EXPECT_EQ(_PX3GetLastError(), kErrNoMemory);
        }
        EXPECT_EQ(image, nullptr);
        if (image) GlobalFree(image);
    }
}

}  // namespace
