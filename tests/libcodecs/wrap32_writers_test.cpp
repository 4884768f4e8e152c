// Writers given caller widths whose rows pass 2^32 bytes. The row size must
// not be cut to 32 bits: a TIFF writer that did so copied a few bytes of each
// row into a scratch block of that size and handed it to libtiff, which reads
// a whole row from it. Every form must end with error 1 before a row is
// touched; the image passed here is a few bytes, so nothing may read it.
#include "pexilar30.h"
#include "core/errors.h"
#include "support/io_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using pxtest::MemoryDest;

struct HostilePage {
    const char *name;
    INT32 width, bits;
};

// Rows of 2^32 + a few bytes: 2 for RGB, 4 for RGBA.
const HostilePage kPages[] = {
    {"RGB, 0x55555556 pixels", 0x55555556, 24},
    {"RGBA, 0x40000001 pixels", 0x40000001, 32},
};

struct CallbackPage {
    const HostilePage *page;
    void *image;
    bool given;
};

BOOL PX_STDCALL OnePage(void **image, INT32 *width, INT32 *height, RGBQUAD **, INT32 *bits, INT32 *compression,
                        ResolutionRecord *, UINT_PTR user) {
    auto *c = reinterpret_cast<CallbackPage *>(user);
    if (c->given) return FALSE;
    c->given = true;
    *image = c->image;
    *width = c->page->width;
    *height = 1;
    *bits = c->page->bits;
    *compression = 1;
    return TRUE;
}

TEST(TiffWriterWrap32, RowsPast4GiBEndWithErrorOneInEveryForm) {
    std::vector<BYTE> image(64, 0);
    for (const HostilePage &p : kPages) {
        SCOPED_TRACE(p.name);
        {
            MemoryDest dest;
            EXPECT_EQ(_PX3WriteTIFF(dest, image.data(), p.width, 1, p.bits, nullptr, 1, nullptr, 0), 0u);
            EXPECT_EQ(_PX3GetLastError(), kErrNoMemory);
            EXPECT_TRUE(dest.Written().empty());
        }
        {
            MemoryDest dest;
            EXPECT_EQ(_PX3InitWriteTIFFLines(dest, p.width, 1, p.bits, nullptr, 1, nullptr, 0), nullptr);
            EXPECT_EQ(_PX3GetLastError(), kErrNoMemory);
            EXPECT_TRUE(dest.Written().empty());
        }
        {
            MemoryDest dest;
            const BYTE *images[] = {image.data()};
            const INT32 widths[] = {p.width}, heights[] = {1}, bits[] = {p.bits}, compressions[] = {1};
            const RGBQUAD *palettes[] = {nullptr};
            EXPECT_EQ(_PX3WriteMultiTIFF(dest, images, widths, heights, bits, palettes, compressions, nullptr, 1, 0),
                      0u);
            EXPECT_EQ(_PX3GetLastError(), kErrNoMemory);
        }
        {
            MemoryDest dest;
            CallbackPage c{&p, image.data(), false};
            EXPECT_EQ(_PX3WriteTiffMultiViaCB(dest, OnePage, reinterpret_cast<UINT_PTR>(&c), 0), 0u);
            EXPECT_EQ(_PX3GetLastError(), kErrNoMemory);
        }
    }
}

}  // namespace
