// Metadata objects (resource managers, IPTC readers and writers, EXIF
// handles) are looked up before they are used: a destroyed handle, one that
// never came from the library and one of another family are refused with 5,
// the code these calls give a bad handle, and the live objects go on as they
// were.
#include "support/data_files.h"
#include "support/exif_maker.h"
#include "support/io_fixtures.h"
#include "support/jpeg_fixtures.h"
#include "support/race.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Family {
    const char *name;
    void *handle;
    std::function<BOOL(void *)> query;  // one call on the object
    std::function<BOOL(void *)> destroy;
};

// Over a JPEG whose Exif block holds Make "Foo".
void *ExifHandle() {
    pxtest::ExifMaker maker(false);
    const pxtest::ExifMakerIfd ifd0{{{271, 2, 4, {'F', 'o', 'o', 0}}}};
    const pxtest::Bytes file = pxtest::InsertSegment(pxtest::DataFile("libcodecs/data/rgb8.jpg"), 0xE1,
                                                     pxtest::ExifMaker::Payload(maker.Tiff({ifd0})));
    pxtest::MemorySource src(file);
    return _PX3EXIFInitialize(src, 0, 0);
}

template <class Text>
BOOL Listed(BOOL ok, Text *text) {
    if (text) GlobalFree(text);
    return ok;
}

}  // namespace

TEST(MetadataHandles, StaleForeignAndWrongKindHandlesAreRefused) {
    // Keywords (record 2, dataset 25) "one".
    const BYTE iim[] = {0x1C, 2, 25, 0, 3, 'o', 'n', 'e'};
    const BYTE resource[2] = {1, 2};
    std::vector<Family> families = {
        {"PSD manager", _PX3InitializePSDResourceManager(0),
         [&](void *h) { return _PX3AddPSDResource(h, 1000, resource, 2, "n", 0); },
         _PX3DestroyPSDResourceManager},
        {"IPTC reader", _PX3IPTCInitializeFromByteArray(iim, sizeof iim, 0),
         [](void *h) {
             char *text = nullptr;
             int length = 0;
             return Listed(_PX3IPTCGetTagList(h, &text, &length, 0), text);
         },
         _PX3IPTCRelease},
        {"IPTC writer", _PX3IPTCWriteInit(), [](void *h) { return _PX3IPTCWriteAddString(h, 2, 25, "two"); },
         _PX3IPTCWriteDestroy},
        {"EXIF", ExifHandle(),
         [](void *h) {
             char *text = nullptr;
             int length = 0;
             return Listed(_PX3EXIFGetString(h, 271, 1, &text, &length), text);
         },
         _PX3EXIFRelease},
    };
    for (const Family &f : families) ASSERT_NE(f.handle, nullptr) << f.name;
    uint8_t foreign[256];
    std::fill(std::begin(foreign), std::end(foreign), 0xA5);
    for (const Family &f : families) {
        SCOPED_TRACE(f.name);
        EXPECT_TRUE(f.query(f.handle));
        EXPECT_EQ(_PX3GetLastError(), 0);
        EXPECT_FALSE(f.query(foreign));
        EXPECT_EQ(_PX3GetLastError(), 5);
        EXPECT_FALSE(f.destroy(foreign));
        EXPECT_EQ(_PX3GetLastError(), 5);
        for (const Family &other : families) {
            if (&other == &f) continue;
            EXPECT_FALSE(f.query(other.handle)) << other.name;
            EXPECT_EQ(_PX3GetLastError(), 5) << other.name;
            EXPECT_FALSE(f.destroy(other.handle)) << other.name;
            EXPECT_EQ(_PX3GetLastError(), 5) << other.name;
        }
        // Nothing refused touched the live object.
        EXPECT_TRUE(f.query(f.handle));
        EXPECT_EQ(_PX3GetLastError(), 0);
    }
    // The manager holds the two records its live calls added, no more.
    WORD *ids = nullptr;
    int count = 0;
    ASSERT_TRUE(_PX3GetPSDResourceList(families[0].handle, &ids, &count, 0));
    EXPECT_EQ(count, 2);
    if (ids) GlobalFree(ids);
    for (const Family &f : families) EXPECT_TRUE(f.destroy(f.handle)) << f.name;
    // Destroyed: every call is refused, a second destroy too.
    for (const Family &f : families) {
        SCOPED_TRACE(f.name);
        EXPECT_FALSE(f.query(f.handle));
        EXPECT_EQ(_PX3GetLastError(), 5);
        EXPECT_FALSE(f.destroy(f.handle));
        EXPECT_EQ(_PX3GetLastError(), 5);
    }
}

// Two threads destroying one object at the same instant: one takes it back,
// the other is refused with 5, and the object is freed once.
TEST(MetadataHandles, TwoDestroysAtOnceFreeOnce) {
    const BYTE iim[] = {0x1C, 2, 25, 0, 3, 'o', 'n', 'e'};
    struct Kind {
        const char *name;
        std::function<void *()> make;
        std::function<BOOL(void *)> destroy;
    } kinds[] = {
        {"PSD manager", [] { return _PX3InitializePSDResourceManager(0); }, _PX3DestroyPSDResourceManager},
        {"IPTC reader", [&] { return _PX3IPTCInitializeFromByteArray(iim, sizeof iim, 0); }, _PX3IPTCRelease},
        {"IPTC writer", [] { return _PX3IPTCWriteInit(); }, _PX3IPTCWriteDestroy},
        {"EXIF", ExifHandle, _PX3EXIFRelease},
    };
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.name);
        for (int round = 0; round < 20; ++round) {
            void *handle = k.make();
            ASSERT_NE(handle, nullptr);
            const pxtest::RaceResult r = pxtest::CallTwiceAtOnce([&] { return k.destroy(handle); });
            EXPECT_EQ(r.successes, 1);
            EXPECT_EQ(r.loserError, 5);
        }
    }
}
