// Packed DIBs whose header puts the pixels 2^32 bytes or more past their
// start: with a 32-bit size_t the offset would wrap to one inside the header,
// and the DIB would be read from the wrong bytes. Built here, so the cases run
// under Wine as well.
#include "core/errors.h"
#include "gdi/dib.h"
#include "pexilar30.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// An 8-bit 2 x 1 DIB claiming `colours` table entries, in a GlobalAlloc
// block (whose size the conversions check the table against) of 64 bytes.
HGLOBAL EightBitDib(uint32_t colours) {
    auto *p = static_cast<uint8_t *>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 64));
    if (!p) return nullptr;
    DibHeader h;
    h.width = 2;
    h.height = 1;
    h.bitCount = 8;
    h.clrUsed = colours;
    WriteDibHeader(p, h);
    return p;
}

TEST(DibWrap32, TableOffsetsPast4GiBAreRefusedNotWrapped) {
    // 40 + 4 x 0x3FFFFFF6 is exactly 2^32 (0 in 32 bits); 0x3FFFFFFF entries
    // give 2^32 + 36 (36: inside the header).
    for (uint32_t colours : {0x3FFFFFF6u, 0x3FFFFFFFu}) {
        SCOPED_TRACE(colours);
        HGLOBAL dib = EightBitDib(colours);
        ASSERT_TRUE(dib);
        EXPECT_EQ(_PX3DIBPixelStart(static_cast<PXDIB *>(dib)), nullptr);
        EXPECT_EQ(_PX3GetLastError(), kErrBadArgument);
        BYTE rgb[6] = {1, 2, 3, 4, 5, 6};
        EXPECT_FALSE(_PX3DIBToRGB(static_cast<const PXDIB *>(dib), rgb));
        EXPECT_EQ(_PX3GetLastError(), kErrBadArgument);
        const BYTE untouched[6] = {1, 2, 3, 4, 5, 6};
        EXPECT_EQ(std::memcmp(rgb, untouched, 6), 0);
        GlobalFree(dib);
    }
}

}  // namespace
