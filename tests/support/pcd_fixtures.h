// Photo CD files built byte by byte: image packs with chosen base channels,
// orientation and Huffman-coded residual sections, and overview packs.
#ifndef PX_TESTS_SUPPORT_PCD_FIXTURES_H
#define PX_TESTS_SUPPORT_PCD_FIXTURES_H

#include "support/io_fixtures.h"

#include <cstdint>
#include <vector>

namespace pxtest {

// Residuals of one channel row of a section: channel code (0 Y, 2 C1, 3 C2),
// the row number as coded (chroma rows are coded as twice their index), and
// one signed value a pixel from the left.
struct PcdResidualLine {
    int channel;
    int row;
    std::vector<int> values;  // each 0, +-step or +-2 x step of the section's table
};

struct PcdResidualSection {
    int step = 4;                      // the magnitudes the tables code
    int tables = 1;                    // 1 (4Base) or 3 (16Base)
    int codeLength = 0;                // nonzero: one entry declares this length (above 16 is corrupt)
    std::vector<PcdResidualLine> lines;
    int endRow = 0;                    // the row number of the closing header
};

struct PcdImagePack {
    int orientation = 0;
    // Channel bytes of the three base levels: a flat value, or when
    // `seed` is set, pseudo-random bytes.
    uint8_t y = 128, c1 = 156, c2 = 137;
    uint32_t seed = 0;
    const PcdResidualSection *base4 = nullptr;
    const PcdResidualSection *base16 = nullptr;
};

Bytes MakePcdImagePack(const PcdImagePack &pack);

// An overview pack of `count` thumbnails of pseudo-random channel bytes,
// with attribute bytes (orientation in bits 0-1) per thumbnail.
Bytes MakePcdOverview(int count, const std::vector<uint8_t> &attributes, uint32_t seed);

}  // namespace pxtest

#endif
