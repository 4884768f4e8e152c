// The PNG text lists and settings exports.
#include "pexilar30.h"
#include "support/oracle.h"
#include "support/png_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// These tests drive the exports for PNG text, metadata copying and default background, and judge
// them mainly by the chunks of the files that are then written. The text lists, the background and
// the last error outlive a call, so each test puts back the settings it changed. A file is written
// between setting a value and checking it, because the settings show up only as chunks.
TEST(PngSettings, OutputTextKeywordsAreChecked) {
    struct Case {
        const char *keyword;
        bool ok;
    } cases[] = {{"Title", true},      {"", false},         {"tab\there", false}, {"\x7f", false},
                 {"\xa0", false},       {"Caf\xe9", true},    {"k79", true},        {"Two words", true},
                 {" ", false},          {" Lead", false},     {"Trail ", false},    {"Two  spaces", false}};
    const std::string tooLong(80, 'k');
    _PX3ClearPNGOutputText();
    std::vector<std::string> accepted;
    for (const Case &c : cases) {
        // "k79" stands for 79 letters, the longest keyword PNG allows; tooLong has 80 and must
        // fail.
        std::string key = std::string(c.keyword) == "k79" ? std::string(79, 'k') : c.keyword;
        EXPECT_EQ(_PX3AddPNGOutputText("x", key.c_str(), 0), c.ok ? TRUE : FALSE) << key;
        // A success must store 0 here: "Caf\xe9" follows a rejected keyword that left 5.
        EXPECT_EQ(_PX3GetLastError(), c.ok ? 0 : 5) << key;
        if (c.ok) accepted.push_back(key);
    }
    // Every keyword accepted is written as it was given.
    std::vector<uint8_t> pixel(3, 1);
    int error = -1;
    std::vector<std::string> written;
    for (const pxtest::PngChunk &c :
         pxtest::ListPngChunks(pxtest::WritePngBytes(pixel.data(), 1, 1, 3, 8, 0, nullptr, 2, 0, nullptr, 0, &error)))
        if (c.type == "tEXt") written.emplace_back(c.data.begin(), std::find(c.data.begin(), c.data.end(), 0));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(written, accepted);
    EXPECT_FALSE(_PX3AddPNGOutputText("x", tooLong.c_str(), 0));
    EXPECT_FALSE(_PX3AddPNGOutputText(nullptr, "Title", 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3AddPNGOutputText("x", nullptr, 0));
    EXPECT_TRUE(_PX3ClearPNGOutputText());
}

// Input text copied to output and written again keeps keys, texts and kinds.
TEST(PngSettings, CopyInputToOutputReproducesTheChunks) {
    std::vector<uint8_t> source = pxtest::ReadFileBytes(pxtest::PngSuite("ctzn0g04.png"));
    pxtest::ReadPngBytes(source, 8, 0);
    // Without any text the comparison below would match two empty lists, and count - 1 would wrap.
    ASSERT_GT(_PX3GetPNGInputTextCount(), 0u);
    ASSERT_TRUE(_PX3CopyPNGInputMetadataToOutputMetadata());
    std::vector<uint8_t> image(4, 0);
    int error = -1;
    std::vector<uint8_t> file = pxtest::WritePngBytes(image.data(), 2, 2, 2, 8, 0, nullptr, 0, 0, nullptr, 0, &error);
    // Cleared before the assertion, which would otherwise leave the texts for later tests.
    _PX3ClearPNGOutputText();
    ASSERT_EQ(error, 0);
    auto textChunks = [](const std::vector<uint8_t> &f) {
        std::vector<std::string> out;
        for (const auto &c : pxtest::ListPngChunks(f))
            if (c.type == "tEXt" || c.type == "zTXt")
                out.push_back(c.type + ":" + std::string(c.data.begin(), c.data.end()).c_str());
        return out;
    };
    EXPECT_EQ(textChunks(file), textChunks(source));
    // Our file's text read back.
    pxtest::ReadPngBytes(file, 8, 0);
    UINT32 count = _PX3GetPNGInputTextCount();
    ASSERT_EQ(count, textChunks(source).size());
    HGLOBAL text = nullptr, key = nullptr;
    INT32 compression = -1;
    _PX3SetCallback(nullptr, 0);  // any export that stores an error 0
    // Indices start at 0, so count is the first one out of range.
    EXPECT_FALSE(_PX3GetPNGInputText(count, &text, &key, &compression));
    EXPECT_EQ(_PX3GetLastError(), 5);
    ASSERT_TRUE(_PX3GetPNGInputText(count - 1, &text, &key, &compression));
    EXPECT_EQ(_PX3GetLastError(), 5);  // success leaves the last error alone
    EXPECT_EQ(compression, 1);
    // The caller owns both handles after a successful call.
    GlobalFree(text);
    GlobalFree(key);
    EXPECT_TRUE(_PX3ClearPNGInputText());
    EXPECT_EQ(_PX3GetPNGInputTextCount(), 0u);
}

TEST(PngSettings, BackgroundAndTransparencyValuesAreCut) {
    ASSERT_TRUE(_PX3PNGSetDefBackground(0x1FF, 0x12345, 0x10001, 2, 3));
    std::vector<uint8_t> image(2 * 2 * 4, 0);  // 16-bit grey-alpha, fully transparent
    int error = -1;
    // The stride of 8 is two pixels of two 16-bit samples.
    std::vector<uint8_t> file = pxtest::WritePngBytes(image.data(), 2, 2, 8, 16, 0, nullptr, 4, 0, nullptr, 0, &error);
    _PX3PNGSetDefBackground(0, 0, 0, 0, 0);
    ASSERT_EQ(error, 0);
    int found = 0;
    for (const auto &c : pxtest::ListPngChunks(file)) {
        if (c.type != "bKGD") continue;
        ++found;
        // A grey-alpha file stores only the last argument, 3, as two big-endian bytes.
        EXPECT_EQ(c.data, (std::vector<uint8_t>{0, 3}));  // grey, low 16 bits
    }
    // Without this count, a file lacking bKGD would pass the loop unchecked.
    EXPECT_EQ(found, 1);
}

}  // namespace
