// The generic read: files of every format it reads equal their format's own
// export plus the conversion, the thread's allocation callbacks stay unused
// and in place, the DIB depths, and unknown, enciphered and refused files.
#include "pexilar30.h"
#include "support/data_files.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Result {
    Bytes pixels;
    int width = -1, height = -1, error = -1;
};

Result Take(void *block, int error) {
    Result r;
    r.error = error;
    if (block) {
        r.pixels.assign(static_cast<uint8_t *>(block), static_cast<uint8_t *>(block) + GlobalSize(block));
        GlobalFree(block);
    }
    return r;
}

Result Generic(const std::string &path, int kind) {
    HPX3IO src = _PX3OpenFileSource(path.c_str());
    int w = -1, h = -1;
    void *block = kind == 0 ? _PX3ReadImageToRGB(src, &w, &h)
                  : kind == 1 ? _PX3ReadImageToRGBA(src, &w, &h)
                              : _PX3ReadImageToDIB(src);
    Result r = Take(block, _PX3GetLastError());
    r.width = w;
    r.height = h;
    _PX3CloseSource(src);
    return r;
}

int allocations = 0;
PX_STDCALL void *CountingAlloc(UINT32 size, UINT_PTR) {
    ++allocations;
    return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
}
PX_STDCALL INT32 CountingFree(void *block, UINT_PTR) {
    GlobalFree(block);
    return 1;
}

class GenericRead : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dir_ = new pxtest::TempDir; }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
        converted_ = false;
    }
    static std::string File(const std::string &name) { return dir_->File(name); }
    // The same 11 x 7 picture as src.png (Pillow) and, by ImageMagick, in
    // each format it converts to, made once by the first test that needs
    // them (those tests run the tools; the others need none).
    static void MakeConverted() {
        if (converted_) return;
        ASSERT_EQ(pxtest::RunPython("import sys, numpy as np\nfrom PIL import Image\n"
                                    "y, x = np.mgrid[0:7, 0:11]\n"
                                    "a = np.dstack([x * 23, y * 36, (x * y * 3) % 256]).astype(np.uint8)\n"
                                    "Image.fromarray(a, 'RGB').save(sys.argv[1] + '/src.png')\n",
                                    {dir_->Path()}),
                  0);
        const std::string d = dir_->Path();
        // BMP3: the 40-byte info header the BMP reader takes.
        for (const char *ext : {"bmp", "pcx", "tga", "jpg", "gif", "psd", "wbmp", "tif"})
            ASSERT_EQ(pxtest::RunCommand("convert " + d + "/src.png " + (std::string(ext) == "bmp" ? "BMP3:" : "") + d +
                                         "/src." + ext),
                      0)
                << ext;
        converted_ = true;
    }
    static pxtest::TempDir *dir_;
    static bool converted_;
};
pxtest::TempDir *GenericRead::dir_ = nullptr;
bool GenericRead::converted_ = false;

// Files of the committed corpus.
std::string Corpus(const std::string &name) { return std::string(PX3_CORPUS_DIR) + "/" + name; }

// RGB of each format: the format's own 24-bit read (GIF and WBMP: 8 bits
// through their palettes); RGBA the same with alpha 255.
TEST_F(GenericRead, EveryFormatEqualsItsOwnReader) {
    ASSERT_NO_FATAL_FAILURE(MakeConverted());
    for (const char *ext : {"bmp", "pcx", "tga", "jpg", "gif", "psd", "wbmp", "png", "tif"}) {
        SCOPED_TRACE(ext);
        const std::string path = File(std::string("src.") + ext);
        Result rgb = Generic(path, 0);
        ASSERT_EQ(rgb.error, 0);
        ASSERT_EQ(rgb.width, 11);
        ASSERT_EQ(rgb.height, 7);
        ASSERT_EQ(rgb.pixels.size(), 11u * 7 * 3);
        // The format's reader directly.
        HPX3IO src = _PX3OpenFileSource(path.c_str());
        UINT32 w = 0, h = 0;
        INT32 sw = 0, sh = 0;
        RGBQUAD palette[256] = {};
        Bytes want;
        const std::string e = ext;
        void *direct = nullptr;
        if (e == "gif" || e == "wbmp") {
            direct = e == "gif" ? _PX3ReadGIFTo8Bit(src, &sw, &sh, nullptr, palette, 0)
                                : _PX3ReadWBMP(src, &w, &h, palette, 8, 0);
            ASSERT_NE(direct, nullptr);
            for (size_t i = 0; i < 11 * 7; ++i) {
                const RGBQUAD &q = palette[static_cast<uint8_t *>(direct)[i]];
                want.insert(want.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue});
            }
            GlobalFree(direct);
        } else {
            direct = e == "bmp"   ? _PX3ReadBMP(src, &w, &sh, 24, nullptr, 0)
                     : e == "pcx" ? _PX3ReadPCX(src, &w, &h, 24, nullptr, 0)
                     : e == "tga" ? _PX3ReadTGA(src, &w, &h, 24, nullptr, 0)
                     : e == "jpg" ? _PX3ReadJPG(src, &w, &h, 24, 0)
                     : e == "psd" ? _PX3ReadPSD(src, &w, &h, 24, nullptr, 0)
                     : e == "tif" ? _PX3ReadTIFF(src, &w, &h, 24, nullptr, 0, 0)
                                  : _PX3ReadPNG(src, &w, &h, 24, nullptr, 0);
            ASSERT_NE(direct, nullptr);
            want.assign(static_cast<uint8_t *>(direct), static_cast<uint8_t *>(direct) + 11 * 7 * 3);
            GlobalFree(direct);
        }
        _PX3CloseSource(src);
        EXPECT_EQ(rgb.pixels, want);
        Result rgba = Generic(path, 1);
        ASSERT_EQ(rgba.error, 0);
        ASSERT_EQ(rgba.pixels.size(), 11u * 7 * 4);
        for (size_t i = 0; i < 11 * 7; ++i) {
            ASSERT_EQ(rgba.pixels[4 * i], rgb.pixels[3 * i]);
            ASSERT_EQ(rgba.pixels[4 * i + 3], 255);
        }
        Result dib = Generic(path, 2);
        EXPECT_EQ(dib.error, 0);
        EXPECT_GT(dib.pixels.size(), 40u);
    }
}

// The callbacks are off during a generic read and back afterwards.
TEST_F(GenericRead, AllocationCallbacksAreSuspended) {
    allocations = 0;
    ASSERT_TRUE(_PX3SetFileReadAllocCallbacks(CountingAlloc, nullptr, CountingFree, 0));
    for (int kind : {0, 1, 2}) {
        Result r = Generic(Corpus("gif/gifs/static_nontransparent.gif"), kind);
        EXPECT_EQ(r.error, 0) << kind;
    }
    EXPECT_EQ(allocations, 0);
    HPX3IO src = _PX3OpenFileSource(Corpus("bmpsuite/g/rgb24.bmp").c_str());
    UINT32 w = 0;
    INT32 h = 0;
    void *direct = _PX3ReadBMP(src, &w, &h, 24, nullptr, 0);
    _PX3CloseSource(src);
    EXPECT_EQ(allocations, 1);
    CountingFree(direct, 0);
    _PX3SetFileReadAllocCallbacks(nullptr, nullptr, nullptr, 0);
}

TEST_F(GenericRead, DibDepthsAndRefusals) {
    const struct {
        const char *file;
        int bits;
    } pngs[] = {{"basn3p08.png", 8}, {"basn6a08.png", 32}, {"basn2c16.png", 24}, {"basn3p01.png", 1},
                {"basn3p02.png", 4}, {"basn0g01.png", 1},  {"basn0g08.png", 8}};
    for (const auto &p : pngs) {
        Result dib = Generic(Corpus(std::string("pngsuite/png/") + p.file), 2);
        ASSERT_EQ(dib.error, 0) << p.file;
        EXPECT_EQ(dib.pixels[14], p.bits) << p.file;
    }
    // Unknown data: 2 for RGB and RGBA, 5 for a DIB; a .zrl name picks the
    // ZRL reader, whose own error comes back.
    Bytes junk(100, 0x42);
    pxtest::WriteFileBytes(File("junk.xyz"), junk);
    pxtest::WriteFileBytes(File("junk.zrl"), junk);
    EXPECT_EQ(Generic(File("junk.xyz"), 0).error, 2);
    EXPECT_EQ(Generic(File("junk.xyz"), 1).error, 2);
    EXPECT_EQ(Generic(File("junk.xyz"), 2).error, 5);
    EXPECT_EQ(Generic(File("junk.zrl"), 0).error, 52);

    // An enciphered ZRL file: 52 for RGB and RGBA, 5 for a DIB.
    Bytes rgb(4 * 3 * 3, 77), buffer(4096);
    HPX3IO dest = _PX3OpenMemoryDest(buffer.data(), UINT32(buffer.size()), FALSE);
    UINT32 n = _PX3WriteZRL(dest, rgb.data(), 4, 3, "secret", 24, 1, 0, 0, nullptr, nullptr, nullptr, 0, 0);
    _PX3CloseDest(dest);
    ASSERT_GT(n, 0u);
    buffer.resize(n);
    pxtest::WriteFileBytes(File("secret.zrl"), buffer);
    EXPECT_EQ(Generic(File("secret.zrl"), 0).error, 52);
    EXPECT_EQ(Generic(File("secret.zrl"), 1).error, 52);
    EXPECT_EQ(Generic(File("secret.zrl"), 2).error, 5);
    // And a plain one reads.
    buffer.assign(4096, 0);
    dest = _PX3OpenMemoryDest(buffer.data(), UINT32(buffer.size()), FALSE);
    n = _PX3WriteZRL(dest, rgb.data(), 4, 3, nullptr, 24, 1, 0, 0, nullptr, nullptr, nullptr, 0, 0);
    _PX3CloseDest(dest);
    buffer.resize(n);
    pxtest::WriteFileBytes(File("plain.zrl"), buffer);
    Result plain = Generic(File("plain.zrl"), 1);
    ASSERT_EQ(plain.error, 0);
    EXPECT_EQ(plain.pixels.size(), 4u * 3 * 4);

    // A CMYK PSD (ImageMagick's) has no DIB form here: 47; its RGB reads.
    EXPECT_EQ(Generic(pxtest::DataPath("codecs/data/generic_cmyk.psd"), 2).error, 47);
    EXPECT_EQ(Generic(pxtest::DataPath("codecs/data/generic_cmyk.psd"), 0).error, 0);

    // Null size pointers and sources.
    HPX3IO src = _PX3OpenFileSource(Corpus("bmpsuite/g/rgb24.bmp").c_str());
    int w = 0;
    EXPECT_EQ(_PX3ReadImageToRGB(src, &w, nullptr), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
    _PX3CloseSource(src);
    EXPECT_EQ(_PX3ReadImageToDIB(nullptr), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
}

// Photo CD packs at resolution 3; a one-bit TIFF as a 1-bit DIB, a 24-bit
// one as 24 bits (ImageMagick's files).
TEST_F(GenericRead, PhotoCdAndTiffDibDepths) {
    ASSERT_NO_FATAL_FAILURE(MakeConverted());
    ASSERT_EQ(pxtest::RunCommand("convert " + File("src.png") + " PCD:" + File("src.pcd")), 0);
    Result pcd = Generic(File("src.pcd"), 0);
    ASSERT_EQ(pcd.error, 0);
    HPX3IO pcdSource = _PX3OpenFileSource(File("src.pcd").c_str());
    UINT32 pw = 0, ph = 0;
    Result direct = Take(_PX3ReadPCD(pcdSource, &pw, &ph, 3, 0), 0);
    _PX3CloseSource(pcdSource);
    EXPECT_EQ(pcd.pixels, direct.pixels);
    EXPECT_EQ(pcd.width, int(pw));
    ASSERT_EQ(pxtest::RunCommand("convert " + File("src.png") + " -monochrome -depth 1 " + File("mono.tif")), 0);
    EXPECT_EQ(Generic(File("mono.tif"), 2).pixels[14], 1);
    EXPECT_EQ(Generic(File("src.tif"), 2).pixels[14], 24);
}

// Metafiles from any source, through the source's own bytes: the same
// picture as the metafile reader's by file name (at the picture's own size,
// on black), also when the file's name no longer leads to it.
TEST_F(GenericRead, MetafilesFromAnySource) {
    const Bytes rgb = pxtest::PseudoRandomBytes(9 * 6 * 3, 21);
    for (int kind : {0, 1, 2}) {  // placeable WMF, bare WMF, EMF
        SCOPED_TRACE(kind);
        Bytes buffer(1 << 16);
        HPX3IO dest = _PX3OpenMemoryDest(buffer.data(), UINT32(buffer.size()), FALSE);
        const UINT32 n = kind == 2 ? _PX3WriteRGBToEMF(dest, rgb.data(), 9, 6, 0)
                                   : _PX3WriteRGBToWMF(dest, rgb.data(), 9, 6, kind == 0 ? 1 : 0);
        _PX3CloseDest(dest);
        ASSERT_GT(n, 0u);
        buffer.resize(n);
        const std::string name = File(kind == 2 ? "pic.emf" : "pic.wmf");
        pxtest::WriteFileBytes(name, buffer);
        UINT32 w = 0, h = 0;
        Result byName = Take(_PX3ReadMetafile(name.c_str(), &w, &h, 100, 100, 0, 0), _PX3GetLastError());
        ASSERT_EQ(byName.error, 0);
        Result dibByName = Take(_PX3ReadMetafile(name.c_str(), &w, &h, 100, 100, 0, 2), _PX3GetLastError());
        for (int form : {0, 1, 2}) {
            SCOPED_TRACE(form);
            HPX3IO memory = _PX3OpenMemorySource(buffer.data(), UINT32(buffer.size()));
            int gw = 0, gh = 0;
            void *block = form == 0 ? _PX3ReadImageToRGB(memory, &gw, &gh)
                          : form == 1 ? _PX3ReadImageToRGBA(memory, &gw, &gh)
                                      : _PX3ReadImageToDIB(memory);
            Result r = Take(block, _PX3GetLastError());
            _PX3CloseSource(memory);
            ASSERT_EQ(r.error, 0);
            if (form == 0) {
                EXPECT_EQ(gw, int(w));
                EXPECT_EQ(gh, int(h));
                EXPECT_EQ(r.pixels, byName.pixels);
            } else if (form == 1) {
                ASSERT_EQ(r.pixels.size(), size_t{w} * h * 4);
                for (size_t i = 0; i < size_t{w} * h; ++i) {
                    ASSERT_EQ(r.pixels[4 * i], byName.pixels[3 * i]);
                    ASSERT_EQ(r.pixels[4 * i + 3], 255);
                }
            } else {
                EXPECT_EQ(r.pixels, dibByName.pixels);
            }
        }
        // A file source reads its own stream, not the name it was opened by:
        // opened by a name relative to the working directory, it is read
        // after the directory has changed, so that the name leads nowhere
        // (Windows removes no open file, so moving away stands for that).
        const std::string relative = kind == 2 ? "pic.emf" : "pic.wmf";
        const std::filesystem::path before = std::filesystem::current_path();
        std::filesystem::current_path(dir_->Path());
        HPX3IO file = _PX3OpenFileSource(relative.c_str());
        std::filesystem::current_path(before);
        ASSERT_NE(file, nullptr);
        ASSERT_FALSE(std::filesystem::exists(relative));
#ifndef _WIN32
        // Where an open file can be removed, no name leads to it at all.
        ASSERT_EQ(std::remove(name.c_str()), 0);
#endif
        int gw = 0, gh = 0;
        Result r = Take(_PX3ReadImageToRGB(file, &gw, &gh), _PX3GetLastError());
        _PX3CloseSource(file);
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(r.pixels, byName.pixels);
    }
}

}  // namespace
