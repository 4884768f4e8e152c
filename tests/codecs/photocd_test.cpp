// The Photo CD reader against ImageMagick (which writes image packs and reads
// their raw Y, C1, C2 channels) and against packs built by the fixture maker.
#include "codecs/photocd/pcd_codec.h"
#include "pexilar30.h"
#include "support/io_fixtures.h"
#include "support/jpeg_fixtures.h"
#include "support/oracle.h"
#include "support/pcd_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using pxtest::Bytes;

struct Image {
    Bytes pixels;
    UINT32 width = 0, height = 0;
    int error = -1;
};

// One of the two image reads over a memory source.
template <class Call>
Image ReadWith(const Bytes &file, Call &&call) {
    pxtest::MemorySource source(file);
    Image r;
    void *image = call(source.Handle(), &r.width, &r.height);
    r.error = _PX3GetLastError();
    if (image) {
        r.pixels.resize(GlobalSize(image));
        std::memcpy(r.pixels.data(), image, r.pixels.size());
        GlobalFree(image);
    }
    return r;
}

Image Read(const Bytes &file, int level, UINT32 flags = 0) {
    return ReadWith(file, [&](HPX3IO s, UINT32 *w, UINT32 *h) { return _PX3ReadPCD(s, w, h, level, flags); });
}

Image ReadIndex(const Bytes &file, int index, UINT32 flags = 0) {
    return ReadWith(file, [&](HPX3IO s, UINT32 *w, UINT32 *h) { return _PX3ReadPCDIndex(s, w, h, index, flags); });
}

// ImageMagick's raw channels of scene `level`: Y, C1, C2 per pixel.
Bytes MagickYcc(const Bytes &pcd, int level, UINT32 &width, UINT32 &height) {
    pxtest::TempDir dir;
    pxtest::WriteFileBytes(dir.File("x.pcd"), pcd);
    std::string text;
    pxtest::RunCommand("convert '" + dir.File("x.pcd") + "[" + std::to_string(level) + "]' -depth 8 txt:-", &text);
    Bytes out;
    unsigned w = 0, h = 0;
    std::sscanf(text.c_str(), "# ImageMagick pixel enumeration: %u,%u", &w, &h);
    width = w;
    height = h;
    // Parsed by hand: sscanf measures the whole remaining text at each call.
    for (size_t p = text.find("ycc("); p != std::string::npos; p = text.find("ycc(", p)) {
        p += 4;
        for (int k = 0; k < 3; ++k) {
            unsigned v = 0;
            while (p < text.size() && text[p] >= '0' && text[p] <= '9') v = v * 10 + static_cast<unsigned>(text[p++] - '0');
            out.push_back(static_cast<uint8_t>(v));
            ++p;  // the comma or the closing parenthesis
        }
    }
    return out;
}

Bytes ToRgb(const Bytes &ycc) {
    Bytes rgb(ycc.size());
    for (size_t i = 0; i + 2 < ycc.size(); i += 3) PcdYccToRgb(&ycc[i], true, &rgb[i]);
    return rgb;
}

const Bytes &MagickPack(bool portrait) {
    static const Bytes landscape =
        pxtest::RunTool("convert {in} PCD:{out}", pxtest::RunTool("convert -seed 3 -size 768x512 plasma:fractal ppm:{out}", {0}));
    static const Bytes upright =
        pxtest::RunTool("convert {in} -rotate 90 PCD:{out}", pxtest::RunTool("convert -seed 4 -size 768x512 plasma:fractal ppm:{out}", {0}));
    return portrait ? upright : landscape;
}

// The exact colours of the two coefficient sets and their tone tables.
TEST(PhotoCd, ColourConversion) {
    struct Case {
        BYTE ycc[3];
        bool first;
        BYTE rgb[3];
    } cases[] = {
        {{141, 156, 137}, true, {197, 197, 197}},
        {{100, 200, 50}, true, {0, 202, 228}},
        {{100, 200, 50}, false, {0, 203, 230}},
        {{0, 156, 137}, true, {0, 0, 0}},
        {{255, 156, 137}, true, {255, 255, 255}},  // 357.51 clamps to 350
    };
    for (const Case &c : cases) {
        BYTE rgb[3];
        PcdYccToRgb(c.ycc, c.first, rgb);
        EXPECT_EQ(Bytes(rgb, rgb + 3), Bytes(c.rgb, c.rgb + 3)) << int(c.ycc[0]) << "," << int(c.ycc[1]);
    }
}

// Levels 1-3 of ImageMagick's packs: sizes, the turn of a portrait pack, and
// the colours of ImageMagick's own channels through the conversion.
TEST(PhotoCd, BaseLevelsEqualImageMagickChannels) {
    for (bool portrait : {false, true}) {
        const Bytes &pack = MagickPack(portrait);
        ASSERT_FALSE(pack.empty());
        for (int level = 1; level <= 3; ++level) {
            SCOPED_TRACE(std::to_string(level) + (portrait ? " portrait" : ""));
            const Image ours = Read(pack, level);
            EXPECT_EQ(ours.error, 0);
            UINT32 w = 0, h = 0;
            const Bytes ycc = MagickYcc(pack, level, w, h);
            const UINT32 longSide = 192u << (level - 1), shortSide = 128u << (level - 1);
            EXPECT_EQ(ours.width, portrait ? shortSide : longSide);
            EXPECT_EQ(ours.height, portrait ? longSide : shortSide);
            EXPECT_EQ(w, ours.width);
            EXPECT_EQ(h, ours.height);
            // ImageMagick's in-place chroma upsampling leaves stored pixel
            // (3, 0) at its neighbour's value instead of the rounded mean;
            // every other pixel is the same.
            Bytes theirs = ToRgb(ycc);
            ASSERT_EQ(theirs.size(), ours.pixels.size());
            const size_t quirk = portrait ? (static_cast<size_t>(ours.height) - 4) * ours.width : 3;
            std::copy_n(ours.pixels.begin() + static_cast<ptrdiff_t>(quirk * 3), 3,
                        theirs.begin() + static_cast<ptrdiff_t>(quirk * 3));
            EXPECT_TRUE(ours.pixels == theirs);
        }
    }
}

// Levels below 1 read level 1; levels above 6 read 6, and a pack without
// residual sections upsamples its base to levels 4 to 6.
void LevelsClampAndUpsample(const Bytes &pack) {
    struct Case {
        int level;
        UINT32 width, height;
    } cases[] = {{0, 192, 128}, {-7, 192, 128}, {4, 1536, 1024}, {9, 6144, 4096}};
    for (const Case &c : cases) {
        const Image r = Read(pack, c.level);
        EXPECT_EQ(r.error, 0) << c.level;
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        EXPECT_EQ(r.pixels.size(), static_cast<size_t>(c.width) * c.height * 3);
    }
}

TEST(PhotoCd, LevelsClampAndUpsampleWithoutResiduals) {
    pxtest::PcdImagePack p;
    p.seed = 7;
    LevelsClampAndUpsample(pxtest::MakePcdImagePack(p));
}

TEST(PhotoCd, LevelsOfImageMagickPacksClampAndUpsample) { LevelsClampAndUpsample(MagickPack(false)); }

// Upsampling rounds halves up; the last column and row repeat.
TEST(PhotoCd, UpsampleRounding) {
    BYTE c[4 * 4 + 1] = {10, 21, 0, 0, 30, 0, 0, 0};
    // 2 x 2 at stride 4: rows {10, 21} and {30, 0}.
    c[4] = 30;
    c[5] = 0;
    PcdUpsample(c, 4, 2, 2);
    const BYTE expected[16] = {10, 16, 21, 21, 20, 15, 11, 11, 30, 15, 0, 0, 30, 15, 0, 0};
    EXPECT_EQ(Bytes(c, c + 16), Bytes(expected, expected + 16));
}

std::vector<int> Pattern(size_t n, int step, int phase) {
    const int cycle[6] = {0, 1, -1, 2, 0, -2};
    std::vector<int> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = cycle[(i + static_cast<size_t>(phase)) % 6] * step;
    return v;
}

// A flat base with residuals: ImageMagick decodes the same 4Base lines.
TEST(PhotoCd, ResidualsEqualImageMagick) {
    pxtest::PcdResidualSection s4;
    s4.step = 6;
    s4.endRow = 1024;
    for (int row : {0, 1, 7, 500, 1023}) s4.lines.push_back({0, row, Pattern(1536, 6, row)});
    pxtest::PcdImagePack p;
    p.y = 120;
    p.base4 = &s4;
    const Bytes pack = pxtest::MakePcdImagePack(p);
    const Image ours = Read(pack, 4);
    ASSERT_EQ(ours.error, 0);
    UINT32 w, h;
    const Bytes ycc = MagickYcc(pack, 4, w, h);
    ASSERT_EQ(w, 1536u);
    EXPECT_TRUE(ours.pixels == ToRgb(ycc));
    // And by hand: row 7 pixel 2 is 120 + 2 x 6.
    Bytes expect = {132, 156, 137}, rgb(3);
    PcdYccToRgb(expect.data(), true, rgb.data());
    EXPECT_EQ(Bytes(ours.pixels.begin() + (7 * 1536 + 2) * 3, ours.pixels.begin() + (7 * 1536 + 3) * 3), rgb);

    // Level 5: both sections, the 16Base one found 12 sectors past the end of
    // the 4Base one. ImageMagick reads as many tables before the 4Base lines
    // as the level asked for needs (three here), so that section holds three
    // (ours takes the first and finds the first line by its sync); and it
    // refuses 16Base chroma lines, so both sections carry luma lines only.
    s4.tables = 3;
    pxtest::PcdResidualSection s16;
    s16.step = 7;
    s16.tables = 3;
    s16.endRow = 2048;
    for (int row : {0, 3, 1000, 2047}) s16.lines.push_back({0, row, Pattern(3072, 7, row)});
    p.base16 = &s16;
    const Bytes five = pxtest::MakePcdImagePack(p);
    const Image big = Read(five, 5);
    ASSERT_EQ(big.error, 0);
    ASSERT_EQ(big.width, 3072u);
    // Raw channels: the image relabelled sRGB is written without conversion.
    const Bytes raw = pxtest::RunTool("convert '{in}[5]' -set colorspace sRGB -depth 8 rgb:{out}", five);
    ASSERT_EQ(raw.size(), big.pixels.size());
    // ImageMagick's in-place upsampling leaves pixel (3, 0) at a neighbour's
    // value (as in the base levels above); every other pixel is the same.
    Bytes theirs = ToRgb(raw);
    std::copy_n(big.pixels.begin() + 9, 3, theirs.begin() + 9);
    EXPECT_TRUE(big.pixels == theirs);
}

TEST(PhotoCd, SixteenBaseResidualsAndTruncation) {
    pxtest::PcdResidualSection s4, s16;
    s4.step = 5;
    s4.endRow = 1024;
    s4.lines.push_back({0, 3, Pattern(1536, 5, 0)});
    s16.step = 7;
    s16.tables = 3;
    s16.endRow = 2048;
    s16.lines.push_back({0, 2047, Pattern(3072, 7, 1)});
    s16.lines.push_back({2, 10, Pattern(1536, 7, 2)});  // C1 row 5
    s16.lines.push_back({3, 11, Pattern(1536, 7, 3)});  // C2 row 5
    pxtest::PcdImagePack p;
    p.y = 90;
    p.c1 = 140;
    p.c2 = 150;
    p.base4 = &s4;
    p.base16 = &s16;
    const Bytes pack = pxtest::MakePcdImagePack(p);
    const Image r = Read(pack, 5);
    ASSERT_EQ(r.error, 0);
    auto at = [&](UINT32 x, UINT32 y) { return Bytes(r.pixels.begin() + (y * 3072 + x) * 3, r.pixels.begin() + (y * 3072 + x + 1) * 3); };
    auto rgbOf = [](int y, int c1, int c2) {
        Bytes ycc = {static_cast<BYTE>(y), static_cast<BYTE>(c1), static_cast<BYTE>(c2)}, rgb(3);
        PcdYccToRgb(ycc.data(), true, rgb.data());
        return rgb;
    };
    // Luma row 2047 pixel 2 gets 2 x 7; chroma row 5 pixel 1 (full row 10,
    // column 2) gets 2 x 7 in C1 and 0 in C2.
    EXPECT_EQ(at(2, 2047), rgbOf(90 + 14, 140, 150));
    EXPECT_EQ(at(2, 10), rgbOf(90, 154, 150));
    EXPECT_EQ(at(0, 10), rgbOf(90, 133, 164));
    // The 4Base line shows through, doubled: level-4 pixel (1, 3) is (2, 6).
    EXPECT_EQ(at(2, 6), rgbOf(95, 140, 150));

    // Cut inside either section, or before it: the rows decoded so far and
    // the rest upsampled, error 0; a memory source ends as a file would.
    for (size_t keep : {size_t{388 * 2048 + 100}, size_t{384 * 2048}, pack.size() - 2048, size_t{390 * 2048 + 5}}) {
        const Bytes cut(pack.begin(), pack.begin() + static_cast<ptrdiff_t>(keep));
        const Image c = Read(cut, 5);
        EXPECT_EQ(c.error, 0) << keep;
        EXPECT_EQ(c.width, 3072u);
    }
    // The base cut short is a read error.
    const Bytes shortBase(pack.begin(), pack.begin() + 200 * 2048);
    EXPECT_EQ(Read(shortBase, 3).error, 3);
}

TEST(PhotoCd, CorruptSections) {
    pxtest::PcdResidualSection longCode;
    longCode.endRow = 1024;
    longCode.codeLength = 17;
    pxtest::PcdResidualSection channelOne;
    channelOne.endRow = 1024;
    channelOne.lines.push_back({1, 0, Pattern(10, 4, 0)});
    pxtest::PcdResidualSection chromaIn4Base;
    chromaIn4Base.endRow = 1024;
    chromaIn4Base.lines.push_back({2, 0, Pattern(10, 4, 0)});
    for (const pxtest::PcdResidualSection *s : {&longCode, &channelOne, &chromaIn4Base}) {
        pxtest::PcdImagePack p;
        p.base4 = s;
        const Image r = Read(pxtest::MakePcdImagePack(p), 4);
        EXPECT_EQ(r.error, 63);
        EXPECT_TRUE(r.pixels.empty());
    }
    // A code length of 16 is allowed.
    pxtest::PcdResidualSection sixteen = longCode;
    sixteen.codeLength = 16;
    pxtest::PcdImagePack p;
    p.base4 = &sixteen;
    EXPECT_EQ(Read(pxtest::MakePcdImagePack(p), 4).error, 0);
}

TEST(PhotoCd, OverviewPacks) {
    const Bytes overview = pxtest::MakePcdOverview(3, {0, 1, 2}, 11);
    pxtest::PcdImagePack p;
    p.seed = 5;
    const Bytes pack = pxtest::MakePcdImagePack(p);
    {
        pxtest::MemorySource a(overview), b(pack), c(Bytes(10, 0));
        EXPECT_EQ(_PX3GetPCDIndexImageCount(a), 3u);
        EXPECT_EQ(_PX3GetLastError(), 0);
        EXPECT_EQ(_PX3GetPCDIndexImageCount(b), 0u);
        EXPECT_EQ(_PX3GetLastError(), 64);
        EXPECT_EQ(_PX3GetPCDIndexImageCount(c), 0u);
        EXPECT_EQ(_PX3GetLastError(), 63);
    }
    EXPECT_EQ(Read(overview, 1).error, 64);
    EXPECT_EQ(ReadIndex(pack, 0).error, 64);
    EXPECT_EQ(ReadIndex(overview, 3).error, 5);
    EXPECT_EQ(ReadIndex(overview, -1).error, 5);
    EXPECT_EQ(Read(Bytes(6000, 0), 1).error, 63);
    EXPECT_EQ(Read(Bytes(6144, 0), 1).error, 63);

    // Thumbnail 0 is upright; 1 is turned counter-clockwise, 2 by half.
    const Image t0 = ReadIndex(overview, 0), t1 = ReadIndex(overview, 1);
    ASSERT_EQ(t0.error, 0);
    EXPECT_EQ(t0.width, 192u);
    EXPECT_EQ(t0.height, 128u);
    EXPECT_EQ(t1.width, 128u);
    EXPECT_EQ(t1.height, 192u);
    // A thumbnail stored like a base level reads like one (the overview has
    // no image pack signature, so its colours use the second set).
    Bytes asPack(3 * 2048, 0);
    std::memcpy(asPack.data() + 2048, "PCD_IPI", 7);
    asPack.resize(4 * 2048, 0);
    const Bytes thumb(overview.begin() + 5 * 2048, overview.begin() + 5 * 2048 + 36864);
    asPack.insert(asPack.end(), thumb.begin(), thumb.end());
    const Image base = Read(asPack, 1);
    ASSERT_EQ(base.error, 0);
    EXPECT_NE(base.pixels, t0.pixels);
    // A cut thumbnail is a read error.
    EXPECT_EQ(ReadIndex(Bytes(overview.begin(), overview.begin() + 6 * 2048), 0).error, 3);
    EXPECT_EQ(ReadIndex(Bytes(overview.begin(), overview.begin() + 6 * 2048), 2).error, 3);
}

int g_allocs = 0;
void *PX_STDCALL CountAlloc(UINT32 size, UINT_PTR) {
    ++g_allocs;
    return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
}
void *PX_STDCALL CountRealloc(void *p, UINT32 size, UINT_PTR) { return GlobalReAlloc(p, size, 0); }
INT32 PX_STDCALL CountFree(void *p, UINT_PTR) { return GlobalFree(p) == nullptr ? 1 : 0; }

TEST(PhotoCd, DibModeAndCallbacks) {
    const Bytes &pack = MagickPack(true);
    const Image rgb = Read(pack, 1), dib = Read(pack, 1, 2);
    ASSERT_EQ(dib.error, 0);
    EXPECT_EQ(dib.pixels.size(), 40u + 128u * 3u * 192u);
    // Bottom-up B, G, R rows of the same pixels (128 x 192: rows of 384 bytes).
    const size_t stride = 128 * 3;
    for (UINT32 y = 0; y < 192; ++y)
        for (UINT32 x = 0; x < 128; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(dib.pixels[40 + (191 - y) * stride + x * 3 + k], rgb.pixels[(y * 128 + x) * 3 + 2 - k]);

    g_allocs = 0;
    ASSERT_TRUE(_PX3SetFileReadAllocCallbacks(CountAlloc, CountRealloc, CountFree, 7));
    pxtest::MemorySource source(MagickPack(false));
    UINT32 w, h;
    void *image = _PX3ReadPCD(source, &w, &h, 1, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(g_allocs, 1);  // the DIB alone
    EXPECT_EQ(GlobalSize(image), 73768u);
    GlobalFree(image);
    // The callbacks stay as they were set: the next read uses them again.
    pxtest::MemorySource again(MagickPack(false));
    image = _PX3ReadPCD(again, &w, &h, 1, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(g_allocs, 2);
    GlobalFree(image);
    _PX3SetFileReadAllocCallbacks(nullptr, nullptr, nullptr, 0);
}

BOOL PX_STDCALL CancelAtFirstRow(INT32, INT32, UINT_PTR) { return FALSE; }

TEST(PhotoCd, CancelAndArguments) {
    pxtest::PcdImagePack p;
    p.seed = 3;
    const Bytes pack = pxtest::MakePcdImagePack(p);
    ASSERT_EQ(Read(pack, 2).error, 0);
    _PX3SetCallback(CancelAtFirstRow, 0);
    const Image r = Read(pack, 2);
    EXPECT_EQ(r.error, 14);
    EXPECT_TRUE(r.pixels.empty());
    _PX3SetCallback(nullptr, 0);
    UINT32 w, h;
    EXPECT_EQ(_PX3ReadPCD(nullptr, &w, &h, 1, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
    int junk = 0;
    EXPECT_EQ(_PX3ReadPCDIndex(reinterpret_cast<HPX3IO>(&junk), &w, &h, 0, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 38);
}

}  // namespace
