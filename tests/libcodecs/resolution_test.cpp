/*
 * Runs ConvertResolution in place over a table of records, each with a source and a target
 * convention number, and compares the return value and all three fields afterwards. A unit that a
 * conversion cannot use zeroes the record and returns 0. Source numbers 5 and -1 also return 0 but
 * leave the record alone, while target 7 leaves it alone and returns 1.
 */
#include "libcodecs/metadata/resolution.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    ResolutionRecord in;
    int from, to;
    ResolutionRecord out;
    // Zeros in out do not mean failure by themselves: 3 to 2 with unit 0 gives {0, 0, 0} and still
    // returns 1.
    int result;
};

TEST(ConvertResolution, ConventionTable) {
    const Case cases[] = {
        // Per inch is cut to whole pixels per centimetre first: 72 dpi is 2800, not 2834.
        {{72, 72, 1}, 0, 4, {2800, 2800, 1}, 1},
        {{300, 150, 1}, 0, 4, {11800, 5900, 1}, 1},
        {{28, 28, 2}, 0, 4, {2800, 2800, 1}, 1},
        // Back to JFIF: (2800 x 0.01) x 2.539999983236 = 71.12, truncated.
        {{2800, 2800, 1}, 4, 0, {71, 71, 1}, 1},
        {{1, 1, 0}, 0, 4, {0, 0, 0}, 0},
        {{3, 2, 0}, 0, 2, {3, 2, 0}, 1},
        {{5, 5, 9}, 0, 4, {0, 0, 0}, 0},
        {{300, 300, 2}, 1, 4, {11800, 11800, 1}, 1},
        {{118, 118, 3}, 1, 4, {11800, 11800, 1}, 1},
        {{300, 300, 1}, 1, 4, {0, 0, 0}, 0},
        {{11800, 11800, 1}, 4, 1, {299, 299, 2}, 1},
        {{2835, 2835, 1}, 2, 4, {2835, 2835, 1}, 1},
        {{2835, 2835, 2}, 2, 4, {0, 0, 0}, 0},
        {{2835, 2000, 1}, 4, 3, {28, 20, 1}, 1},
        {{28, 28, 1}, 3, 4, {2800, 2800, 1}, 1},
        {{28, 28, 0}, 3, 2, {0, 0, 0}, 1},
        {{72, 72, 1}, 0, 7, {72, 72, 1}, 1},
        {{72, 72, 1}, 5, 4, {72, 72, 1}, 0},
        {{72, 72, 1}, -1, 4, {72, 72, 1}, 0},
        // Huge inputs wrap in unsigned arithmetic instead of overflowing a signed value.
        {{0xFFFFFFFF, 0, 2}, 0, 4, {0xFFFFFF9C, 0, 1}, 1},
    };
    for (const Case &c : cases) {
        // The call overwrites its argument, so it gets a copy and c.in stays usable in the failure
        // messages.
        ResolutionRecord r = c.in;
        EXPECT_EQ(ConvertResolution(&r, c.from, c.to), c.result) << c.in.x << " " << c.from << "->" << c.to;
        EXPECT_EQ(r.x, c.out.x) << c.in.x << " " << c.from << "->" << c.to;
        EXPECT_EQ(r.y, c.out.y) << c.in.x << " " << c.from << "->" << c.to;
        EXPECT_EQ(r.unit, c.out.unit) << c.in.x << " " << c.from << "->" << c.to;
    }
    EXPECT_EQ(ConvertResolution(nullptr, 0, 4), 0);
}

}  // namespace
