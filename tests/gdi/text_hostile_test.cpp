// Text calls given hostile values: a face name that fills its field without
// a terminator, boxes near the limits of 32 bits, font sizes and scales that
// overflow, unpaired surrogates, words longer than any line, and fonts made
// on threads that end.
#include "pexilar30.h"
#include "support/fonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The white 64 by 32 image and the box that covers it are made anew for each test, but the calls
// within a test draw over one another. Results and measured sizes are therefore checked here, not
// pixels.
class HostileText : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pxtest::PinDejaVuSans()) GTEST_SKIP() << "no " << pxtest::kDejaVuSansFile;
    }
    std::vector<BYTE> image_ = std::vector<BYTE>(64 * 32 * 3, 255);
    const RECT box_{0, 0, 64, 32};
};

// The face field ends the caller's block: nothing past its 32 bytes is read.
TEST_F(HostileText, UnterminatedFaceName) {
    // The face name is the last member of LOGFONTA, so in a heap block of exactly that size a read
    // past the name also leaves the block, where a memory checker can report it.
    std::unique_ptr<LOGFONTA, decltype(&std::free)> font(static_cast<LOGFONTA *>(std::malloc(sizeof(LOGFONTA))),
                                                         &std::free);
    *font = pxtest::DejaVu(-12);
    std::memset(font->lfFaceName, 'D', sizeof font->lfFaceName);
    EXPECT_TRUE(_PX3DrawTextOnRGB2(image_.data(), 64, 32, 64 * 3, "Face", font.get(), &box_, DT_SINGLELINE, 0, 0));
    UINT32 w = 0, h = 0;
    EXPECT_TRUE(_PX3GetTextLineSize2("Face", font.get(), &box_, 0, 0, &w, &h));
    EXPECT_GT(w, 0u);
    // The face-and-height form's name too.
    std::unique_ptr<char, decltype(&std::free)> face(static_cast<char *>(std::malloc(40)), &std::free);
    // Forty bytes without a zero, eight more than the 32 of lfFaceName, so the copy has to stop by
    // count.
    std::memset(face.get(), 'D', 40);
    // Drawing or refusing are both accepted, but a refusal must leave an error code.
    EXPECT_TRUE(_PX3DrawTextOnRGB(image_.data(), 64, 32, 64 * 3, "Face", face.get(), -12, &box_, DT_SINGLELINE, 0,
                                  0) ||
                _PX3GetLastError() != 0);
}

TEST_F(HostileText, BoxesSizesAndScalesAtTheLimits) {
    const LOGFONTA font = pxtest::DejaVu(-12);
    struct Case {
        RECT box;
        INT32 scale;
        LONG height;
    };
    // The first box is 10 - INT32_MIN = 2147483658 wide, past INT32_MAX. The third, 2000000064,
    // still fits, but not once multiplied by 3 bytes a pixel. A height of INT32_MIN has no
    // positive counterpart in 32 bits.
    const Case cases[] = {
        {{INT32_MIN, 0, 10, 10}, 1, -12},
        {{INT32_MIN + 1, INT32_MIN + 1, 64, 32}, 1, -12},
        {{-2000000000, 0, 64, 32}, 1, -12},
        {{0, -2000000000, 64, 32}, 1, -12},
        {{0, 0, 64, 32}, INT32_MAX, -12},
        {{0, 0, 64, 32}, 65536, -12},
        {{0, 0, 64, 32}, 2, INT32_MIN},
        {{0, 0, 64, 32}, 1, INT32_MAX},
        {{0, 0, 64, 32}, 1, INT32_MIN},
    };
    // No result is checked, as a call may draw or refuse; the test passes when they have all
    // returned.
    for (const Case &k : cases) {
        LOGFONTA f = font;
        f.lfHeight = k.height;
        for (UINT32 format : {UINT32(0), UINT32(DT_SINGLELINE), UINT32(DT_WORDBREAK | DT_END_ELLIPSIS)}) {
            _PX3DrawTextOnRGB2(image_.data(), 64, 32, 64 * 3, "Hi there", &f, &k.box, format, 0, 0);
            _PX3DrawTextOnRGB2(image_.data(), 64, 32, 64 * 3, "Hi there", &f, &k.box, format, 2, 0);
            _PX3DrawSmoothTextOnRGB2(image_.data(), 64, 32, 64 * 3, "Hi there", &f, k.scale, &k.box, format, 0, 0);
            UINT32 w = 0, h = 0;
            _PX3GetTextLineSize2("Hi there", &f, &k.box, format, 0, &w, &h);
        }
    }
}

TEST_F(HostileText, SurrogatesHighBytesTabsAndLongWords) {
    const LOGFONTA font = pxtest::DejaVu(-12);
    // A high surrogate before 'a', a low one with nothing before it, one valid pair (U+10FFFF),
    // and a high one right before the terminator, where looking ahead for its partner must not
    // step over the end.
    const WCHAR lone[] = {0xD800, 'a', 0xDC00, 0xDBFF, 0xDFFF, '\t', 0xD800, 0};
    const std::string high = "\x80\x81\x8d\x9f\xa0\xff\t&\t&&";
    const std::string word(5000, 'W');
    // DT_TABSTOP takes the tab width from bits 8 to 15, so the fourth entry asks for 0 characters
    // and the fifth for 255.
    const UINT32 formats[] = {0, DT_WORDBREAK, DT_WORDBREAK | DT_END_ELLIPSIS, DT_EXPANDTABS | DT_TABSTOP,
                              DT_EXPANDTABS | DT_TABSTOP | 0xFF00, DT_EXPANDTABS | DT_WORDBREAK | DT_CENTER,
                              DT_SINGLELINE | DT_VCENTER | DT_PATH_ELLIPSIS | DT_RIGHT};
    for (UINT32 format : formats) {
        EXPECT_TRUE(_PX3DrawTextOnRGB2(image_.data(), 64, 32, 64 * 3, lone, &font, &box_, format, 4, 0));
        EXPECT_TRUE(_PX3DrawTextOnRGB2(image_.data(), 64, 32, 64 * 3, high.c_str(), &font, &box_, format, 0, 0));
        EXPECT_TRUE(_PX3DrawTextOnRGB2(image_.data(), 64, 32, 64 * 3, word.c_str(), &font, &box_, format, 0, 0));
        UINT32 w = 0, h = 0;
        EXPECT_TRUE(_PX3GetTextLineSize2(word.c_str(), &font, &box_, format | DT_WORDBREAK, 0, &w, &h));
    }
}

// Each thread's fonts go with it; many short-lived threads leave nothing.
TEST_F(HostileText, ThreadsThatEnd) {
    const LOGFONTA font = pxtest::DejaVu(-12);
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&font, i] {
                std::vector<BYTE> img(64 * 32 * 3, 255);
                const RECT box{0, 0, 64, 32};
                LOGFONTA f = font;
                // Heights -10 to -13 give the four threads of a round different fonts.
                f.lfHeight = -10 - i;
                _PX3DrawTextOnRGB2(img.data(), 64, 32, 64 * 3, "Thread", &f, &box, DT_SINGLELINE, 0, 0);
            });
        // The threads hold font by reference, so they must end before it does.
        for (auto &t : threads) t.join();
    }
}

}  // namespace
