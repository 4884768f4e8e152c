// Writers given caller widths at the top of the 32-bit range. A PCX line is
// padded to an even byte count: formed in 32 bits, width 2^32 - 1 padded to 0
// bytes, passed the 16-bit field check, and every row was then unpacked into a
// line buffer of 0 bytes. Both forms must refuse the width (error 5) before a
// row is touched; the image passed here is a few bytes, so nothing may read it.
#include "pexilar30.h"
#include "core/errors.h"
#include "support/io_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using pxtest::MemoryDest;

TEST(PcxWriterWrap32, WidthsWhosePaddedLineWrapsAreRefused) {
    const std::vector<RGBQUAD> palette(256, RGBQUAD{1, 2, 3, 0});
    const std::vector<BYTE> image(64, 0);
    struct Case {
        const char *name;
        UINT32 width;
        INT32 depth;
    } cases[] = {
        {"24-bit, 2^32 - 1 pixels", 0xFFFFFFFFu, 24},
        {"8-bit, 2^32 - 1 pixels", 0xFFFFFFFFu, 8},
        // The widest the 16-bit field holds once padded, and one past it.
        {"24-bit, 65535 pixels", 65535, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            MemoryDest dest;
            EXPECT_EQ(_PX3InitWritePCXLines(dest, c.width, 1, c.depth, palette.data(), 0), nullptr);
            EXPECT_EQ(_PX3GetLastError(), kErrBadArgument);
            EXPECT_TRUE(dest.Written().empty());
        }
        {
            MemoryDest dest;
            EXPECT_EQ(_PX3WritePCX(dest, image.data(), c.width, 1, c.depth, palette.data(), 0), 0u);
            EXPECT_EQ(_PX3GetLastError(), kErrBadArgument);
            EXPECT_TRUE(dest.Written().empty());
        }
    }
}

}  // namespace
