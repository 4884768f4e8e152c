// TIFF pages whose sizes pass 2^32 bytes: in 32-bit arithmetic (a 32-bit
// size_t) they wrap to small values. Each read must end with the reader's
// error before anything of that size is allocated. The files are built here,
// so the cases run under Wine as well.
#include "pexilar30.h"
#include "core/errors.h"
#include "support/tiff_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pxtest::MakeRawTiff;
using pxtest::ReadTiffBytes;
using pxtest::SimplePage;

TEST(TiffWrap32, PageSizesPast4GiBEndWithTheReadersError) {
    struct Case {
        const char *name;
        std::vector<uint8_t> file;
        int depth;
        int error;
    } cases[] = {
        // 65536 x 65536 one-byte pixels: 0 in 32 bits.
        {"8-bit grey 65536 x 65536", MakeRawTiff({SimplePage(65536, 65536, 8, 1, 1, {0, 0, 0, 0})}), 8, kErrNoMemory},
        // The RGBA raster of 32768 x 32768: 0 in 32 bits.
        {"RGB read as 32, 32768 x 32768", MakeRawTiff({SimplePage(32768, 32768, 8, 3, 2, {0, 0, 0, 0})}), 32,
         kErrNoMemory},
        // One decoded row of 32769 pixels of 65535 16-bit samples is
        // 2^32 + 131074 bytes: its strip buffer must be refused (the raster,
        // 128 KB, is not the limit), not sized 131074 bytes.
        {"RGB row of 65535 16-bit samples a pixel",
         MakeRawTiff({SimplePage(32769, 1, 16, 65535, 2, std::vector<uint8_t>(16, 0))}), 24, kErrTiffLibrary},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = ReadTiffBytes(c.file, c.depth);
        EXPECT_EQ(r.error, c.error);
        EXPECT_TRUE(r.pixels.empty());
    }
}

}  // namespace
