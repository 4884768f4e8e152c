// Operations on caller images whose working sizes are formed from the
// caller's dimensions plus a border. With a 32-bit size_t, a height of
// 2^32 - 2 plus the despeckle border of two rows wrapped to 0 (and 2^32 - 1 to
// one row): the working block was a byte or a row, and the first row copied
// in was written past it. Such a call must end with error 1 before any row is
// touched; the image here is a few rows, so nothing may read past them.
#include "pexilar30.h"
#include "core/errors.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DespeckleWrap32, HeightsWhoseBorderWrapsEndWithErrorOne) {
    struct Case {
        const char *name;
        UINT32 height;
    } cases[] = {
        {"2^32 - 2 rows (border wraps to 0)", 0xFFFFFFFEu},
        {"2^32 - 1 rows (border wraps to one row)", 0xFFFFFFFFu},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> image(64, 7);
        EXPECT_FALSE(_PX3DespeckleImage(image.data(), 4, c.height, 1, 4, 1));
        EXPECT_EQ(_PX3GetLastError(), kErrNoMemory);
        EXPECT_EQ(image, std::vector<BYTE>(64, 7));
    }
}

}  // namespace
