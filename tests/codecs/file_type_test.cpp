/*
 * Feeds small made-up files to the type guesser and checks both the type number it returns and the
 * last error it leaves. The table drives one loop, in which a row with a name goes through a file
 * on disk and a row without one through memory, so that name-based guesses can be told from
 * content-based ones. A second test passes pointers that are not sources.
 */
#include "codecs/codec_test_util.h"

#include <gtest/gtest.h>

using namespace pxtest;

namespace {

// Pads with zeros up to size but never shortens, so the default size of 0 keeps the text's own
// length.
std::vector<uint8_t> Bytes(const std::string &s, size_t size = 0) {
    std::vector<uint8_t> v(s.begin(), s.end());
    if (v.size() < size) v.resize(size, 0);
    return v;
}

struct GuessCase {
    const char *name;  // file name, or null for a memory source
    std::vector<uint8_t> bytes;
    INT32 type;
    INT32 error;
};

TEST(FileType, GuessesFromSignaturesNamesAndFooters) {
    std::vector<uint8_t> tga(40, 0);
    const char footer[] = "TRUEVISION-XFILE.";
    // The footer is 17 characters plus the terminating zero, 18 bytes in all, and fills offsets 22
    // to 39, the very end of the file.
    std::memcpy(tga.data() + 40 - 18, footer, 18);
    tga[0] = 1;  // not the WBMP zero pair
    std::vector<uint8_t> pcd(3000, 0xEE);
    std::memcpy(pcd.data() + 2048, "PCD", 3);
    std::vector<uint8_t> emf(60, 1);
    std::memcpy(emf.data() + 40, " EMF", 4);
    // Some rows show which clue wins: "II*" in a.wbmp gives 6, so the signature beats the name,
    // while 20 zero bytes give 13 as x.bin but 14 as x.TGA. Type 0 comes with error 3 for the
    // 2-byte x.bin and the 10-byte text, but with error 0 for 100 unknown bytes.
    const GuessCase cases[] = {
        {nullptr, Bytes("BM", 60), 1, 0},
        {nullptr, Bytes("GIF87a", 60), 2, 0},
        {nullptr, Bytes("\xFF\xD8\xFF\xDB", 60), 3, 0},
        {nullptr, Bytes("\x89PNG\r\n\x1A\n", 60), 4, 0},
        {nullptr, Bytes("\x0A\x05", 60), 5, 0},
        {"a.wbmp", Bytes("II*", 60), 6, 0},
        {nullptr, emf, 8, 0},
        {nullptr, Bytes("ZRL\x01", 60), 11, 0},
        {nullptr, Bytes("PCD_OPA", 60), 15, 0},
        {nullptr, Bytes("\xD0\xCF\x11\xE0", 60), 19, 0},
        {"x.bin", std::vector<uint8_t>(20, 0), 13, 0},
        {"x.TGA", std::vector<uint8_t>(20, 0), 14, 0},
        {"x.wbmp", std::vector<uint8_t>(2, 0), 13, 0},
        {"x.bin", std::vector<uint8_t>(2, 0), 0, 3},
        {nullptr, Bytes("0123456789"), 0, 3},
        {nullptr, tga, 14, 0},
        {nullptr, pcd, 16, 0},
        {nullptr, std::vector<uint8_t>(100, 0xEE), 0, 0},
    };
    TempDir dir;
    for (const GuessCase &c : cases) {
        // A row without a name is labelled by its first four bytes, so it must hold at least four.
        SCOPED_TRACE(c.name ? c.name : HexOf(std::vector<uint8_t>(c.bytes.begin(), c.bytes.begin() + 4)));
        INT32 type, error;
        if (c.name) {
            WriteFileBytes(dir.File(c.name), c.bytes);
            FileSource src(dir.File(c.name));
            type = _PX3GuessFileType(src);
            // Read while src is still open, so that closing it cannot affect the error being
            // checked.
            error = _PX3GetLastError();
        } else {
            MemSource src(c.bytes);
            type = _PX3GuessFileType(src);
            error = _PX3GetLastError();
        }
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(error, c.error);
    }
}

TEST(FileType, RefusesMissingAndDeadSources) {
    EXPECT_EQ(_PX3GuessFileType(nullptr), 0);
    EXPECT_EQ(_PX3GetLastError(), 5);
    // A readable, non-null block of zeros gets error 38, apart from the 5 for a null pointer.
    int notASource[100] = {};
    EXPECT_EQ(_PX3GuessFileType(notASource), 0);
    EXPECT_EQ(_PX3GetLastError(), 38);
}

}  // namespace
