// Buffer compression: the flags' level and strategy, the error cases, and
// byte-for-byte agreement with Python's zlib module (the same system zlib).
#include "core/deflate.h"
#include "core/errors.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <zlib.h>

namespace {

// Text-like, repetitive and random stretches, so every level and strategy
// gives a different stream.
std::vector<uint8_t> SampleInput() {
    std::vector<uint8_t> data;
    const std::string words = "pexilar deflate sample row of pixels ";
    // The phrase has 37 characters, so this part is 22200 bytes and the whole sample 47200.
    for (int i = 0; i < 600; ++i) data.insert(data.end(), words.begin(), words.end());
    std::vector<uint8_t> noise = pxtest::PseudoRandomBytes(20000, 11);
    data.insert(data.end(), noise.begin(), noise.end());
    data.insert(data.end(), 5000, 0x7F);
    return data;
}

// Compresses in a single call and cuts the buffer to the returned length. The error check does not
// stop the test, so a failing call still gives its caller a vector, possibly an empty one.
std::vector<uint8_t> Deflate(const std::vector<uint8_t> &in, UINT32 flags) {
    // compressBound covers the growth of data that does not compress. The 64 extra bytes leave
    // room for settings other than zlib's defaults.
    std::vector<uint8_t> out(compressBound(static_cast<uLong>(in.size())) + 64);
    UINT32 n = _PX3ZDeflateBuffer(in.data(), static_cast<UINT32>(in.size()), out.data(), static_cast<UINT32>(out.size()), flags);
    EXPECT_EQ(_PX3GetLastError(), 0) << "flags " << flags;
    out.resize(n);
    return out;
}

TEST(Deflate, FlagsSelectLevelAndStrategy) {
    // The low four bits hold the level plus one, so that 0 can mean zlib's default of -1. Values 1
    // to 10 give levels 0 to 9, and 11 to 15 are held at 9.
    EXPECT_EQ(DeflateLevelFromFlags(0), -1);
    EXPECT_EQ(DeflateLevelFromFlags(1), 0);
    EXPECT_EQ(DeflateLevelFromFlags(9), 8);
    EXPECT_EQ(DeflateLevelFromFlags(10), 9);
    EXPECT_EQ(DeflateLevelFromFlags(15), 9);
    EXPECT_EQ(DeflateLevelFromFlags(0x310), -1);  // only the low four bits

    std::vector<uint8_t> in = SampleInput();
    // Level 0 stores the data: a zlib header of 0x78 0x01 and more bytes than went in.
    std::vector<uint8_t> stored = Deflate(in, 1);
    EXPECT_EQ(stored[0], 0x78);
    EXPECT_EQ(stored[1], 0x01);
    EXPECT_GT(stored.size(), in.size());
    // Both values map to level 9, so the streams must be identical.
    EXPECT_EQ(Deflate(in, 10), Deflate(in, 15));
    // The strategy sits above the level, from bit 8 on: 0x100 is strategy 1 with the default
    // level.
    EXPECT_NE(Deflate(in, 0x100), Deflate(in, 0));  // filtered strategy
    EXPECT_EQ(Deflate(in, 0)[0], 0x78);
}

// Writes one input file and 64 compressed files named by their flags, then lets a single Python
// process check them all. This avoids starting Python once per combination.
TEST(Deflate, AgreesByteForByteWithPythonZlib) {
    if (!pxtest::PythonHas({"zlib"})) GTEST_SKIP() << "no /usr/bin/python3";
    pxtest::TempDir dir;
    std::vector<uint8_t> in = SampleInput();
    pxtest::WriteFileBytes(dir.File("input"), in);
    std::vector<UINT32> flagsList;
    for (UINT32 level = 0; level < 16; ++level)
        for (UINT32 strategy = 0; strategy < 4; ++strategy) {
            // Level value 15 with strategy 3 gives 0x30F, so the file is named ours.783. The
            // script builds the same decimal name.
            UINT32 flags = level | (strategy << 8);
            flagsList.push_back(flags);
            pxtest::WriteFileBytes(dir.File("ours." + std::to_string(flags)), Deflate(in, flags));
        }
    // The script works out the zlib level from the flags on its own: 0 gives -1, 1 gives 0 and 12
    // gives 9. Window bits 15 and memory level 8 are zlib's defaults, and equal bytes need equal
    // settings on both sides. It prints the flags that fail on one line.
    const char *script = R"(
import sys, zlib, os
d = sys.argv[1]
data = open(os.path.join(d, 'input'), 'rb').read()
bad = []
for level in range(16):
    for strategy in range(4):
        flags = level | (strategy << 8)
        zl = 9 if level > 9 else level - 1
        c = zlib.compressobj(zl, zlib.DEFLATED, 15, 8, strategy)
        theirs = c.compress(data) + c.flush()
        ours = open(os.path.join(d, 'ours.%d' % flags), 'rb').read()
        # Stored blocks (level 0) are cut to the output space each deflate call
        # has, which differs between one call and Python's growing buffer: for
        # them only the content must agree.
        same = ours == theirs or zl == 0
        if not same or zlib.decompress(ours) != data:
            bad.append(flags)
print(' '.join(map(str, bad)))
)";
    std::string out;
    // Must stop the test on failure, because the output says nothing about the streams if the
    // script did not finish.
    ASSERT_EQ(pxtest::RunPython(script, {dir.Path()}, &out), 0);
    // An empty list still prints its line end, so a lone newline means that no combination failed.
    EXPECT_EQ(out, "\n") << "flags that differ: " << out;

    // And what Python compresses, we expand.
    const char *compress = R"(
import sys, zlib
data = open(sys.argv[1], 'rb').read()
open(sys.argv[2], 'wb').write(zlib.compress(data, 6))
)";
    ASSERT_EQ(pxtest::RunPython(compress, {dir.File("input"), dir.File("theirs")}), 0);
    std::vector<uint8_t> theirs = pxtest::ReadFileBytes(dir.File("theirs"));
    std::vector<uint8_t> back(in.size());
    EXPECT_EQ(_PX3ZInflateBuffer(theirs.data(), static_cast<UINT32>(theirs.size()), back.data(),
                                 static_cast<UINT32>(back.size()), 0),
              in.size());
    EXPECT_EQ(back, in);
}

TEST(Inflate, RefusesShortOutputAndDamagedStreams) {
    std::vector<uint8_t> in = SampleInput();
    std::vector<uint8_t> packed = Deflate(in, 0);
    std::vector<uint8_t> out(in.size());
    // Every call writes to the same out buffer, so outSize must not exceed the sample's size. A
    // smaller value only tells the inflater that it has less room.
    auto inflate = [&](const std::vector<uint8_t> &src, size_t outSize) {
        return _PX3ZInflateBuffer(src.data(), static_cast<UINT32>(src.size()), out.data(), static_cast<UINT32>(outSize), 0);
    };
    EXPECT_EQ(inflate(packed, in.size()), in.size());
    EXPECT_EQ(_PX3GetLastError(), 0);
    // One byte short is a failure with result 0, not a count of the bytes that did fit.
    EXPECT_EQ(inflate(packed, in.size() - 1), 0u);
    EXPECT_EQ(_PX3GetLastError(), kErrZlibStream);
    // A zlib stream ends in a 4-byte Adler-32 checksum. Cutting 3 bytes leaves the compressed data
    // whole, yet the stream must still be refused as incomplete.
    std::vector<uint8_t> truncated(packed.begin(), packed.end() - 3);
    EXPECT_EQ(inflate(truncated, in.size()), 0u);
    EXPECT_EQ(_PX3GetLastError(), kErrZlibStream);
    std::vector<uint8_t> damaged = packed;
    // Flips all bits of one byte in the middle. Whether that breaks a code or only changes the
    // decoded bytes, the decoder or the checksum must notice.
    damaged[damaged.size() / 2] ^= 0xFF;
    EXPECT_EQ(inflate(damaged, in.size()), 0u);
    EXPECT_EQ(_PX3GetLastError(), kErrZlibStream);
    EXPECT_EQ(_PX3ZInflateBuffer(nullptr, 10, out.data(), 10, 0), 0u);
    EXPECT_EQ(_PX3GetLastError(), kErrZlibStream);
}

TEST(Deflate, OutputBelowTheBoundStillWorksWhenTheStreamFits) {
    std::vector<uint8_t> in(100000, 'a');
    std::vector<uint8_t> out(1000);  // far below deflateBound, enough for the stream
    UINT32 n = _PX3ZDeflateBuffer(in.data(), static_cast<UINT32>(in.size()), out.data(), 1000, 0);
    EXPECT_GT(n, 0u);
    EXPECT_EQ(_PX3GetLastError(), 0);
    std::vector<uint8_t> back(in.size());
    // Only the first n bytes of out belong to the stream, so n is passed and not the buffer's
    // size.
    EXPECT_EQ(_PX3ZInflateBuffer(out.data(), n, back.data(), static_cast<UINT32>(back.size()), 0), in.size());
    EXPECT_EQ(back, in);

    std::vector<uint8_t> noise = pxtest::PseudoRandomBytes(5000, 3);
    // Random bytes do not shrink to a fifth of their size, so here the small buffer makes the call
    // fail with 0.
    EXPECT_EQ(_PX3ZDeflateBuffer(noise.data(), 5000, out.data(), 1000, 0), 0u);
    EXPECT_EQ(_PX3GetLastError(), kErrZlibStream);
}

}  // namespace
