/*
 * Checks the ZRL writer, readers and queries against each other and against an independent model
 * run as a separate program. Most tests build a ZrlImage, write it to memory and pass the bytes to
 * ReadZrl, which returns the pixels and leaves the error in g_readError. Others use the
 * line-by-line calls, patch bytes of a good file, or assemble one chunk by chunk. Tag queries take
 * no source and describe the file opened last. The progress callback is not tied to a handle
 * either, so the test that sets it clears it again.
 */
#include "codecs/own_io.h"
#include "codecs/ownformats_model.h"
#include "core/byte_order.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using pxtest::Hex;
using pxtest::MemorySource;
using pxtest::TakeBlock;
using pxtest::WriteToMemory;

// Gives each channel its own formula, so swapped channels show up: entry 2 is blue 6, green 253,
// red 14, alpha 2. Products wrap at 256, as in 86 * 3 = 258, stored as 2. The vector has 256
// entries whatever n is, and those from n on stay zero.
std::vector<RGBQUAD> Palette(int n) {
    std::vector<RGBQUAD> p(256);
    for (int i = 0; i < n; ++i) p[i] = RGBQUAD{BYTE(i * 3), BYTE(255 - i), BYTE(i * 7), BYTE(i)};
    return p;
}

// The default 25 rows in blocks of 10 leave a short last block of 5. Tests may change the fields
// before calling Write, but pixels must keep at least width * height * bpp bytes, because the
// writer gets the bare pointer without a length.
struct ZrlImage {
    UINT32 width = 7, height = 25;
    int bpp = 3;
    int rowsPerBlock = 10;
    int filters = 0;
    const char *password = nullptr;
    std::vector<uint8_t> pixels;
    std::vector<RGBQUAD> palette;
    std::vector<std::vector<uint8_t>> tags;

    ZrlImage(int bytesPerPixel, int filterFlags, const char *pw) : bpp(bytesPerPixel), filters(filterFlags), password(pw) {
        // The seed depends on the depth, so each depth gets its own noise.
        pixels = pxtest::PseudoRandomBytes(width * height * bpp, 17 + bpp);
        // Smooth runs as well as noise, so every predictor has work to do.
        for (size_t i = 0; i < pixels.size() / 2; ++i) pixels[i] = static_cast<uint8_t>(i / 5);
        if (bpp == 1) palette = Palette(256);
    }

    // Passing error says that failure is acceptable and stores the code; without it, a returned
    // size of 0 fails the test. The code is read inside the callback, while the destination is
    // still in use. The tag pointers refer to the tags member, which outlives the call, and an
    // empty tag is passed with length 0.
    std::vector<uint8_t> Write(int *error = nullptr) const {
        std::vector<const BYTE *> data;
        std::vector<UINT32> lengths;
        for (const auto &t : tags) {
            data.push_back(t.data());
            lengths.push_back(static_cast<UINT32>(t.size()));
        }
        return WriteToMemory([&](HPX3IO dest) {
            const UINT32 size = _PX3WriteZRL(dest, pixels.data(), width, height, password, bpp * 8, rowsPerBlock,
                                             filters, palette.empty() ? 0 : 256, palette.empty() ? nullptr : palette.data(),
                                             data.data(), lengths.data(), static_cast<INT32>(tags.size()), 0);
            if (error) *error = _PX3GetLastError();
            EXPECT_TRUE(size != 0 || error);
        });
    }
};

// The read's error, taken before the source is closed (which sets its own).
int g_readError = 0;

// Returns an empty vector when the read fails. With flag 2 the result is a DIB and outputBytes is
// 0, so the length comes from the block itself.
std::vector<uint8_t> ReadZrl(const std::vector<uint8_t> &file, const char *password, int outputBytes, UINT32 *w,
                             UINT32 *h, RGBQUAD *palette = nullptr, UINT32 flags = 0) {
    MemorySource source(file);
    void *image = _PX3ReadZRL(source.Handle(), w, h, password, outputBytes, palette, flags);
    g_readError = _PX3GetLastError();
    if (!image) return {};
    // GlobalSize covers the header, palette and row padding of a DIB. Other outputs are unpadded,
    // so their length follows from the dimensions, which is also why w and h may not be null.
    const size_t size = (flags & 2) ? GlobalSize(image) : size_t(*w) * *h * outputBytes;
    return TakeBlock(image, size);
}

// Every depth, every filter combination, plain and enciphered: our reader gives
// the rows back, and the independent model reads the same rows, blocks of
// 10, 10 and 5 rows with the flags applied, and the tags.
TEST(Zrl, RoundTripsAndMatchesIndependentReader) {
    pxtest::TempDir dir;
    // The cast gives both list elements one type; a bare nullptr beside a string literal would not
    // compile.
    for (const char *password : {static_cast<const char *>(nullptr), "secret"}) {
        for (int bpp = 1; bpp <= 4; ++bpp) {
            for (int filters : {0, 1, 2, 4, 7}) {
                ZrlImage image(bpp, filters, password);
                image.tags = {{1, 2, 3}, {}, {9}};
                const std::vector<uint8_t> file = image.Write();
                SCOPED_TRACE(testing::Message() << "bpp " << bpp << " filters " << filters << " pw " << !!password);
                // The fourth byte tells the two kinds apart: 1 for an enciphered file, U for a
                // plain one.
                EXPECT_EQ(std::memcmp(file.data(), password ? "ZRL\x01" : "ZRLU", 4), 0);
                UINT32 w = 0, h = 0;
                EXPECT_EQ(ReadZrl(file, password, bpp, &w, &h), image.pixels);
                EXPECT_EQ(w, image.width);
                EXPECT_EQ(h, image.height);
                // ReadZrl has closed its source by now, so the count must outlive it. The empty
                // tag counts as well.
                ASSERT_EQ(_PX3GetZRLInputTagCount(), 3u);

                if (filters != 7 && filters != 0) continue;  // the model is slow; two filter sets suffice
                pxtest::WriteFileBytes(dir.File("a.zrl"), file);
                std::string out;
                // The model takes an empty string where the library takes null for no password.
                ASSERT_EQ(pxtest::RunOwnFormatsModel({"zrl-read", dir.File("a.zrl"), password ? password : ""}, &out), 0);
                EXPECT_EQ(pxtest::JsonString(out, "pixels"), Hex(image.pixels));
                const std::string f = std::to_string(filters);
                // Each pair is a block's row count and its filter flags.
                EXPECT_NE(out.find("\"blocks\": [[10, " + f + "], [10, " + f + "], [5, " + f + "]]"), std::string::npos);
                EXPECT_NE(out.find("\"tags\": [\"010203\", \"\", \"09\"]"), std::string::npos) << out;
            }
        }
    }
}

// Files the independent writer makes are read here, including the palette.
TEST(Zrl, ReadsFilesOfIndependentWriter) {
    pxtest::TempDir dir;
    const std::vector<uint8_t> pixels = pxtest::PseudoRandomBytes(5 * 9 * 4, 99);
    for (const char *password : {"", "pw"}) {
        // Nine rows at 4 per block give blocks of 4, 4 and 1, so the short last block is covered
        // for the foreign writer too.
        for (int flags : {3, 7}) {
            const std::string spec = "{\"width\": 5, \"height\": 9, \"bpp\": 4, \"rpb\": 4, \"flags\": " +
                                     std::to_string(flags) + ", \"password\": \"" + password + "\", \"pixels\": \"" +
                                     Hex(pixels) + "\", \"tags\": [\"abcd\"]}";
            ASSERT_EQ(pxtest::RunOwnFormatsModel({"zrl-write", dir.File("m.zrl"), spec}, nullptr), 0);
            UINT32 w = 0, h = 0;
            EXPECT_EQ(ReadZrl(pxtest::ReadFileBytes(dir.File("m.zrl")), password, 4, &w, &h), pixels) << flags;
            EXPECT_EQ(_PX3GetZRLInputTagCount(), 1u);
        }
    }
    const std::vector<uint8_t> indices = {0, 1, 2, 3, 3, 2};
    // The palette string is four entries of four bytes in B, G, R, reserved order.
    const std::string spec = R"({"width": 3, "height": 2, "bpp": 1, "pixels": ")" + Hex(indices) +
                             R"(", "palette": "0a0b0c0d1a1b1c1d2a2b2c2d3a3b3c3d"})";
    ASSERT_EQ(pxtest::RunOwnFormatsModel({"zrl-write", dir.File("p.zrl"), spec}, nullptr), 0);
    const std::vector<uint8_t> indexed = pxtest::ReadFileBytes(dir.File("p.zrl"));
    MemorySource source(indexed);
    UINT32 colours = 0;
    // Filled with 9 so that the check on entries 4 and 255 proves the call cleared what the file
    // does not define.
    std::vector<RGBQUAD> palette(256, RGBQUAD{9, 9, 9, 9});
    ASSERT_TRUE(_PX3GetZRLPalette(source.Handle(), nullptr, &colours, palette.data()));
    EXPECT_EQ(colours, 4u);
    EXPECT_EQ(palette[3].rgbBlue, 0x3a);
    EXPECT_EQ(palette[3].rgbReserved, 0x3d);
    EXPECT_EQ(palette[4].rgbBlue + palette[255].rgbRed, 0);
}

// Stored pixels to each output format.
TEST(Zrl, ConvertsToOutputFormats) {
    // Words hold five bits per channel with red on top, and bit 15 is alpha. The last row uses
    // palette entry 2, R 14, G 253, B 6: 1 << 10 | 31 << 5 | 0 = 0x07E0, stored as E0 07. The pair
    // 129 and 128 marks the alpha threshold from both sides.
    struct Case {
        int bpp;
        std::vector<uint8_t> pixel;
        int output;
        std::vector<uint8_t> expected;
    } cases[] = {
        {3, {0xFF, 0x80, 0x08}, 2, {0x01, 0xFE}},           // 0x8000 | 31 << 10 | 16 << 5 | 1
        {3, {1, 2, 3}, 4, {1, 2, 3, 255}},
        {2, {0xFF, 0x7F}, 3, {248, 248, 248}},
        {2, {0x1F, 0x80}, 4, {0, 0, 248, 255}},
        {2, {0x00, 0x7C}, 4, {248, 0, 0, 0}},
        {4, {0xFF, 0x10, 0x08, 129}, 2, {0x41, 0xFC}},    // 0x8000 | 31 << 10 | 2 << 5 | 1
        {4, {0xFF, 0x10, 0x08, 128}, 2, {0x41, 0x7C}},
        {4, {5, 6, 7, 8}, 3, {5, 6, 7}},
        {1, {2}, 4, {14, 253, 6, 2}},                      // the palette entry's R, G, B, A
        {1, {2}, 2, {0xE0, 0x07}},                         // alpha 2 is not above 128: no flag
    };
    for (const Case &c : cases) {
        ZrlImage image(c.bpp, 0, nullptr);
        // Shrinking to one pixel replaces the generated ones; an indexed image keeps its full
        // palette.
        image.width = image.height = 1;
        image.pixels = c.pixel;
        UINT32 w, h;
        // No palette buffer is passed, so indexed pixels have to be converted with the palette
        // stored in the file.
        std::vector<uint8_t> got = ReadZrl(image.Write(), nullptr, c.output, &w, &h);
        EXPECT_EQ(got, c.expected) << "bpp " << c.bpp << " output " << c.output;
    }
    const std::vector<uint8_t> rgb = ZrlImage(3, 0, nullptr).Write();
    MemorySource source(rgb);
    UINT32 w, h;
    // Colour pixels are not reduced to a palette, so one output byte is refused for an RGB file.
    EXPECT_EQ(_PX3ReadZRL(source.Handle(), &w, &h, nullptr, 1, nullptr, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
}

// As a DIB the file keeps its depth: 8 bits with the palette, 24 for RGB, 32
// for words (alpha from bit 15) and RGBA; rows bottom-up in B,G,R order.
TEST(Zrl, ReadsAsPackedDib) {
    // In the word case the bottom row holds 0x801F and 0x7C00: blue 248 with alpha 255, then red
    // 248 with alpha 0.
    struct Case {
        int bpp;
        std::vector<uint8_t> pixels;  // 2 x 2
        int bits;
        std::vector<uint8_t> bottomRow;
    } cases[] = {
        {1, {1, 2, 3, 4}, 8, {3, 4, 0, 0}},
        {3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 24, {9, 8, 7, 12, 11, 10, 0, 0}},
        {2, {0, 0, 0, 0, 0x1F, 0x80, 0x00, 0x7C}, 32, {248, 0, 0, 255, 0, 0, 248, 0}},
        {4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 32, {11, 10, 9, 12, 15, 14, 13, 16}},
    };
    for (const Case &c : cases) {
        ZrlImage image(c.bpp, 7, "x");
        image.width = image.height = 2;
        image.pixels = c.pixels;
        UINT32 w, h;
        const std::vector<uint8_t> dib = ReadZrl(image.Write(), "x", 0, &w, &h, nullptr, 2);
        ASSERT_FALSE(dib.empty()) << c.bpp;
        // Rows are padded to 4 bytes: two 24-bit pixels take 6 bytes and a stride of 8, two 8-bit
        // pixels a stride of 4. The 8-bit DIB has 256 palette entries before its rows, so its
        // total is 40 + 1024 + 8 = 1072.
        const uint32_t start = 40 + (c.bits == 8 ? 1024 : 0), stride = (c.bits * 2 + 31) / 32 * 4;
        EXPECT_EQ(ReadLE32(dib.data()), 40u);
        EXPECT_EQ(ReadLE32(dib.data() + 8), 2u);
        EXPECT_EQ(ReadLE16(dib.data() + 14), c.bits);
        EXPECT_EQ(ReadLE32(dib.data() + 20), 2 * stride);
        EXPECT_EQ(ReadLE32(dib.data() + 32), c.bits == 8 ? 256u : 0u);
        EXPECT_EQ(dib.size(), start + 2 * stride);
        EXPECT_EQ(std::vector<uint8_t>(dib.begin() + start, dib.begin() + start + c.bottomRow.size()), c.bottomRow);
        if (c.bits == 8) {
            // Palette(256) gives entry 2 a blue of 2 * 3 = 6, and blue is an entry's first byte.
            EXPECT_EQ(dib[40 + 4 * 2], 6) << "palette entry 2, blue";
        }
    }
}

TEST(Zrl, LineReaderAndWriter) {
    ZrlImage image(2, 3, "line");
    std::vector<uint8_t> file = WriteToMemory([&](HPX3IO dest) {
        // Bytes per pixel, rows per block and filters are 2, 10 and 3 here. The ASSERT below
        // leaves just the lambda, not the test.
        HPX3ZRLWRITE w = _PX3InitWriteZRLLines(dest, image.width, image.height, "line", 2, 10, 3, 0, nullptr,
                                                nullptr, nullptr, 0, 0);
        ASSERT_NE(w, nullptr);
        // The modulo points the surplus call at row 0 again, so it stays inside the pixel buffer.
        // The call reports success, yet the readback below must still find exactly 25 rows.
        for (UINT32 y = 0; y <= image.height; ++y)  // one row more than the height: dropped
            EXPECT_TRUE(_PX3WriteNextZRLLine(w, image.pixels.data() + y % image.height * image.width * 2));
        EXPECT_TRUE(_PX3DestroyWriteZRLLines(w));
    });
    MemorySource source(file);
    UINT32 w = 0, h = 0, number = 99;
    HPX3ZRLREAD r = _PX3InitReadZRLLines(source.Handle(), &w, &h, 2, nullptr, "line");
    ASSERT_NE(r, nullptr);
    std::vector<uint8_t> row(w * 2), all;
    for (UINT32 y = 0; y < h; ++y) {
        // Row numbers count from 0 and are returned with each row.
        ASSERT_TRUE(_PX3ReadNextZRLLine(r, row.data(), &number));
        EXPECT_EQ(number, y);
        all.insert(all.end(), row.begin(), row.end());
    }
    EXPECT_EQ(all, image.pixels);
    // Reading past the last row is an error of its own, not a repeat of that row.
    EXPECT_FALSE(_PX3ReadNextZRLLine(r, row.data(), &number));
    EXPECT_EQ(_PX3GetLastError(), 3);
    EXPECT_TRUE(_PX3DestroyReadZRLLines(r));

    // Fewer rows than the height: 24, and the file ends after the last block.
    const std::vector<uint8_t> partial = WriteToMemory([&](HPX3IO dest) {
        HPX3ZRLWRITE wr = _PX3InitWriteZRLLines(dest, 4, 30, nullptr, 1, 10, 0, 0, nullptr, nullptr, nullptr, 0, 0);
        // The same four bytes serve as every row, since the row count is what matters. Twelve rows
        // fill one block of 10 and leave 2 waiting, which destroying the writer has to put out.
        for (int y = 0; y < 12; ++y) _PX3WriteNextZRLLine(wr, image.pixels.data());
        // Destroying the writer reports the missing rows, so its result must be checked even if
        // every row call succeeded.
        EXPECT_FALSE(_PX3DestroyWriteZRLLines(wr));
        EXPECT_EQ(_PX3GetLastError(), 24);
    });
    MemorySource cut(partial);
    std::vector<uint8_t> out(4);
    r = _PX3InitReadZRLLines(cut.Handle(), &w, &h, 1, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    // All 12 rows come back, including the two from the unfinished block. The 13th fails although
    // the header still promises 30.
    for (int y = 0; y < 12; ++y) EXPECT_TRUE(_PX3ReadNextZRLLine(r, out.data(), &number));
    EXPECT_FALSE(_PX3ReadNextZRLLine(r, out.data(), &number));
    _PX3DestroyReadZRLLines(r);
}

TEST(Zrl, QueriesAndTags) {
    ZrlImage image(4, 0, "q");
    image.tags = {{7, 7, 7, 7, 7}, {}};
    const std::vector<uint8_t> file = image.Write();
    MemorySource source(file);
    UINT32 w = 0, h = 0, bits = 0, colours = 9;
    ASSERT_TRUE(_PX3GetZRLDims(source.Handle(), &w, &h, &bits, "q"));
    // Checks both dimensions at once: 7 * 1000 + 25.
    EXPECT_EQ(w * 1000 + h, 7025u);
    EXPECT_EQ(bits, 32u);
    EXPECT_EQ(_PX3GetZRLInputTagCount(), 2u);
    HGLOBAL data = nullptr;
    UINT32 length = 0;
    // A header query alone is enough to make the tags available; no rows have been read.
    ASSERT_TRUE(_PX3GetZRLInputTag(0, &data, &length));
    EXPECT_EQ(TakeBlock(data, length), (std::vector<uint8_t>{7, 7, 7, 7, 7}));
    _PX3SetCallback(nullptr, 0);
    // FALSE does not by itself mean failure: after the empty tag and the index past the end the
    // error is 0, whereas a null output pointer gives 5.
    EXPECT_FALSE(_PX3GetZRLInputTag(1, &data, &length));  // empty tag
    EXPECT_FALSE(_PX3GetZRLInputTag(2, &data, &length));
    EXPECT_EQ(_PX3GetLastError(), 0);
    EXPECT_FALSE(_PX3GetZRLInputTag(0, nullptr, &length));
    EXPECT_EQ(_PX3GetLastError(), 5);

    MemorySource again(file);
    // The ones must be overwritten. An RGBA file has no palette, so the query succeeds with 0
    // colours and a cleared table.
    std::vector<RGBQUAD> palette(256, RGBQUAD{1, 1, 1, 1});
    ASSERT_TRUE(_PX3GetZRLPalette(again.Handle(), "q", &colours, palette.data()));
    EXPECT_EQ(colours, 0u);
    EXPECT_EQ(palette[0].rgbBlue + palette[255].rgbReserved, 0);

    // A file without tags leaves none.
    const std::vector<uint8_t> plainFile = ZrlImage(3, 0, nullptr).Write();
    MemorySource plain(plainFile);
    // Opening this file must replace the two tags left from the previous one.
    ASSERT_TRUE(_PX3GetZRLDims(plain.Handle(), &w, &h, &bits, nullptr));
    EXPECT_EQ(_PX3GetZRLInputTagCount(), 0u);
}

// A writer and reader argument table: each gives its error.
TEST(Zrl, RefusesBadArguments) {
    // 192 bytes cover 4 x 2 pixels at the depths listed, but nowhere near a width of 65536, so
    // that case has to be refused before a row is read.
    const std::vector<uint8_t> pixels(64 * 3);
    const RGBQUAD palette[256] = {};
    // The last case succeeds: a palette count without a palette matters for indexed pixels and is
    // accepted for RGB.
    struct Case {
        const char *what;
        int bits, rowsPerBlock, filters, colours;
        const RGBQUAD *palette;
        UINT32 width;
        int error;
    } cases[] = {
        {"filter 8", 24, 1, 8, 0, nullptr, 4, 5},
        {"negative filters", 24, 1, -1, 0, nullptr, 4, 5},
        {"negative rows per block", 24, -1, 0, 0, nullptr, 4, 5},
        {"negative palette count", 8, 1, 0, -1, palette, 4, 5},
        {"palette count above 256", 8, 1, 0, 257, palette, 4, 5},
        {"indexed without its palette", 8, 1, 0, 16, nullptr, 4, 5},
        {"bits 40", 40, 1, 0, 0, nullptr, 4, 5},
        {"bits 7", 7, 1, 0, 0, nullptr, 4, 5},
        {"width above 65535", 24, 1, 0, 0, nullptr, 65536, 5},
        {"RGB with a count and no palette", 24, 1, 0, 16, nullptr, 4, 0},
    };
    for (const Case &c : cases) {
        // Starts at a value that none of the cases expects.
        int error = -1;
        WriteToMemory([&](HPX3IO dest) {
            _PX3WriteZRL(dest, pixels.data(), c.width, 2, nullptr, c.bits, c.rowsPerBlock, c.filters, c.colours,
                         c.palette, nullptr, nullptr, 0, 0);
            error = _PX3GetLastError();
        });
        EXPECT_EQ(error, c.error) << c.what;
    }
    EXPECT_EQ(_PX3WriteZRL(nullptr, pixels.data(), 4, 2, nullptr, 24, 1, 0, 0, nullptr, nullptr, nullptr, 0, 0), 0u);
    EXPECT_EQ(_PX3GetLastError(), 5);

    const std::vector<uint8_t> file = ZrlImage(3, 0, nullptr).Write();
    MemorySource source(file);
    UINT32 w, h;
    // The line reader takes 1 to 4 output bytes, so both neighbours of that range are tried. The 0
    // that stands for "as stored" in a DIB read has no meaning here.
    EXPECT_EQ(_PX3InitReadZRLLines(source.Handle(), &w, &h, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_EQ(_PX3InitReadZRLLines(source.Handle(), &w, &h, 5, nullptr, nullptr), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
}

// Damaged files end with their error, never with rows of stale data.
TEST(Zrl, RefusesDamagedFiles) {
    ZrlImage image(3, 0, nullptr);
    // One block holds the whole image, so a single patch or cut affects every row and no earlier
    // block can succeed first.
    image.rowsPerBlock = 25;
    const std::vector<uint8_t> good = image.Write();
    // Offsets in a plain file: magic 4, version 9, image 15, palette 7, tag count 9, start 8.
    const size_t block = 4 + 9 + 15 + 7 + 9 + 8;
    // Every chunk opens with 7 bytes, and its payload follows: the block chunk starts at 52, with
    // its compressed size at 59 and its row count at 63.
    struct Case {
        const char *what;
        std::vector<uint8_t> file;
        int error;
    };
    std::vector<Case> cases;
    // Overwrites bytes in a copy and leaves the length alone, so the patch must lie inside the
    // file.
    auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> f = good;
        std::copy(bytes.begin(), bytes.end(), f.begin() + static_cast<long>(at));
        return f;
    };
    cases.push_back({"magic", with(0, {'Z', 'R', 'X'}), 52});
    cases.push_back({"version 2", with(4 + 7, {2}), 52});
    // The image chunk starts at 13 and its payload at 20: width, height, then bytes per pixel at
    // 24.
    cases.push_back({"bytes per pixel 5", with(13 + 7 + 4, {5}), 52});
    // Twenty bytes end right after the head of the image chunk, before its payload.
    cases.push_back({"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 20), 3});
    // Claims 0x7FFFFFFF compressed bytes, far more than follow.
    cases.push_back({"block longer than the file", with(block + 7, {0xFF, 0xFF, 0xFF, 0x7F}), 3});
    cases.push_back({"block rows beyond the height", with(block + 7 + 4, {26}), 52});
    cases.push_back({"block of zero rows", with(block + 7 + 4, {0}), 48});
    {
        // The compressed rows of 24 rows, labelled as 25: inflates short.
        ZrlImage shorter = image;
        shorter.height = 24;
        // Matches the reduced height, 504 bytes in place of 525.
        shorter.pixels.resize(7 * 24 * 3);
        std::vector<uint8_t> f = shorter.Write();
        // Both values are below 256, so patching the low byte is enough. Header and block then
        // agree on 25 rows, and the mismatch shows only when the data inflates to 504 bytes where
        // 525 are due.
        f[13 + 7 + 2] = 25;  // image height
        f[block + 7 + 4] = 25;
        cases.push_back({"block inflates short", f, 51});
    }
    std::vector<uint8_t> cut = good;
    cut.resize(cut.size() - 1);
    cases.push_back({"last block cut", cut, 3});
    for (const Case &c : cases) {
        UINT32 w, h;
        EXPECT_TRUE(ReadZrl(c.file, nullptr, 3, &w, &h).empty()) << c.what;
        EXPECT_EQ(g_readError, c.error) << c.what;
    }
    // A wrong password never gives an image.
    ZrlImage locked(3, 7, "right");
    const std::vector<uint8_t> file = locked.Write();
    for (const char *wrong : {"wrong", "", static_cast<const char *>(nullptr)}) {
        UINT32 w, h;
        EXPECT_TRUE(ReadZrl(file, wrong, 3, &w, &h).empty());
        const int error = g_readError;
        // Deciphering with the wrong key gives arbitrary bytes, so where the read fails, and with
        // which of these errors, depends on the key.
        EXPECT_TRUE(error == 52 || error == 51 || error == 3) << error;
    }
}

// A plain file built chunk by chunk: one block of `rows` rows holding
// `compressed`.
std::vector<uint8_t> PlainFile(uint16_t width, uint16_t height, uint16_t bpp, uint16_t rows,
                               const std::vector<uint8_t> &compressed) {
    std::vector<uint8_t> f = {'Z', 'R', 'L', 'U'};
    // A chunk head is a zero byte, the type in two bytes and the payload length in four, low byte
    // first.
    auto chunk = [&](uint16_t type, std::vector<uint8_t> payload) {
        uint8_t head[7] = {0};
        WriteLE16(head + 1, type);
        WriteLE32(head + 3, static_cast<uint32_t>(payload.size()));
        for (uint8_t b : head) f.push_back(b);
        for (uint8_t b : payload) f.push_back(b);
    };
    // Writes each value in the given number of bytes, low byte first; higher bits are dropped.
    auto le = [](std::initializer_list<uint32_t> values, int bytes) {
        std::vector<uint8_t> out;
        for (uint32_t v : values)
            for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return out;
    };
    chunk(100, le({1}, 2));
    // Width, height, bytes per pixel and a zero word make up the 8 bytes of the image chunk. The
    // order of the chunks matches the offsets used for the damaged files.
    chunk(101, le({width, height, bpp, 0}, 2));
    chunk(104, {});
    chunk(102, le({0}, 2));
    chunk(103, {0});
    // The block payload is 8 bytes: compressed size, row count and filter flags. The compressed
    // data follows the chunk and is not part of its length.
    std::vector<uint8_t> block = le({static_cast<uint32_t>(compressed.size())}, 4);
    const std::vector<uint8_t> rest = le({rows, 0}, 2);
    block.insert(block.end(), rest.begin(), rest.end());
    chunk(106, block);
    f.insert(f.end(), compressed.begin(), compressed.end());
    return f;
}

// Compresses a run of zero bytes into a zlib stream. length goes in as the buffer's capacity,
// which compressBound makes large enough for the worst case, and comes out as the real size.
std::vector<uint8_t> Deflated(size_t zeros) {
    std::vector<uint8_t> raw(zeros), out(compressBound(zeros));
    uLongf length = out.size();
    compress2(out.data(), &length, raw.data(), raw.size(), 9);
    out.resize(length);
    return out;
}

// Block sizes are computed in 64 bits and bounded before the block buffer is
// allocated: 65535 x 4 x 16385 bytes would wrap to 196604 in 32 bits, and a
// few compressed bytes cannot hold 65535 rows.
TEST(Zrl, RefusesBlockSizesBeforeAllocating) {
    UINT32 w, h;
    HPX3ZRLREAD r = nullptr;
    // Wide enough for the wider file's row at 4 output bytes per pixel.
    std::vector<uint8_t> row(65535 * 4);
    // The first stream inflates to exactly the 196604 bytes that the wrapped product would give,
    // so a size formed in 32 bits would look consistent. The second claims 7 * 3 * 65535 = 1376235
    // bytes from a stream of a few.
    for (auto [file, error] : {std::pair{PlainFile(65535, 16385, 4, 16385, Deflated(196604)), 1},
                               std::pair{PlainFile(7, 65535, 3, 65535, Deflated(1)), 51}}) {
        MemorySource source(file);
        r = _PX3InitReadZRLLines(source.Handle(), &w, &h, 4, nullptr, nullptr);
        // Opening succeeds because the file header is valid; the block is judged when the first
        // row is asked for.
        ASSERT_NE(r, nullptr);
        UINT32 number;
        EXPECT_FALSE(_PX3ReadNextZRLLine(r, row.data(), &number));
        EXPECT_EQ(_PX3GetLastError(), error);
        _PX3DestroyReadZRLLines(r);
    }
}

// Returning FALSE cancels, so work goes on while the row is below the number passed as user data.
BOOL PX_STDCALL CancelAtRow(INT32 row, INT32, UINT_PTR user) { return row < static_cast<INT32>(user); }

TEST(Zrl, ProgressCancels) {
    ZrlImage image(3, 0, nullptr);
    _PX3SetCallback(CancelAtRow, 3);
    int error = 0;
    // The error pointer is needed because a cancelled write may return 0, which Write would
    // otherwise count as a failure.
    image.Write(&error);
    EXPECT_EQ(error, 14);
    // Cleared so that the next write yields a complete file, then set again for the read alone.
    _PX3SetCallback(nullptr, 0);
    const std::vector<uint8_t> file = image.Write();
    _PX3SetCallback(CancelAtRow, 3);
    UINT32 w, h;
    EXPECT_TRUE(ReadZrl(file, nullptr, 3, &w, &h).empty());
    EXPECT_EQ(g_readError, 14);
    // Left in place, the callback would cancel tests that run later in the same process.
    _PX3SetCallback(nullptr, 0);
}

}  // namespace
