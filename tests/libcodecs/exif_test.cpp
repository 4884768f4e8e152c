// EXIF: tag names, the block parser in both byte orders with every type,
// maker notes, hostile blocks, and the exported handle over JPEG files that
// exiftool wrote, checked against exiftool.
#include "pexilar30.h"
#include "libcodecs/metadata/exif_names.h"
#include "libcodecs/metadata/exif_parse.h"
#include "support/data_files.h"
#include "support/exif_maker.h"
#include "support/jpeg_fixtures.h"
#include "support/oracle.h"
#include "support/tiff_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using pxtest::ExifMaker;
using pxtest::ExifMakerEntry;
using pxtest::ExifMakerIfd;

Bytes Text(const std::string &s) { return Bytes(s.begin(), s.end()); }

std::string ValueOf(const ExifTagList &list, unsigned tag) {
    const auto *t = list.Find(tag);
    return t ? t->ValueText() : "<none>";
}

TEST(Exif, TagNames) {
    EXPECT_EQ(GetExifTagName(0x9003, 0), "DateTimeOriginal");
    EXPECT_EQ(GetExifTagName(0x8298, 0), "Copyright");
    EXPECT_EQ(GetExifTagName(0x1234, 0), "unknown tag (0x1234)");
    EXPECT_EQ(GetExifTagName(2, 0), "InteroperabilityVersion");
    EXPECT_EQ(GetExifTagName(4, 0), "unknown tag ( 0x4)");
    EXPECT_EQ(GetExifTagName(279, 0), "StripByteConunts");
    EXPECT_EQ(GetExifTagName(99, 1), "Canon Unknown 99");
    EXPECT_EQ(GetExifTagName(99, 2), "");
    EXPECT_EQ(GetExifTagName(99, 4), "unknown tag (0x63)");
    EXPECT_EQ(GetExifTagName(4096, 6), "Quality");
    EXPECT_EQ(GetExifTagName(20, 8), "CCD Sensitivity");
}

// Every type in both byte orders, inline and at an offset.
TEST(Exif, ValuesInBothByteOrders) {
    for (bool mm : {false, true}) {
        SCOPED_TRACE(mm ? "MM" : "II");
        ExifMaker m(mm);
        float f = 1.5f;
        double d = -2.25;
        Bytes fb(4), db(8);
        std::memcpy(fb.data(), &f, 4);
        std::memcpy(db.data(), &d, 8);
        if (mm) {
            std::reverse(fb.begin(), fb.end());
            std::reverse(db.begin(), db.end());
        }
        Bytes srat = m.U32({uint32_t(-1), 3});
        ExifMakerIfd ifd0{{
            {271, 2, 6, Text(std::string("Maker\0", 6))},
            {274, 3, 1, m.U16({0x0102})},
            {282, 5, 1, m.U32({1, 125})},
            {258, 3, 3, m.U16({8, 8, 8})},
            {0x1000, 1, 2, {16, 15}},
            {0x1001, 6, 1, {0xFE}},
            {0x1002, 11, 1, fb},
            {0x1003, 12, 1, db},
            {0x1004, 10, 1, srat},
            {0x1005, 9, 1, m.U32({uint32_t(-7)})},
            {0x1006, 8, 2, m.U16({0xFFFF, 2})},
            {34665, 4, 1, {}, 1},
        }, 2};
        ExifMakerIfd exif{{
            {36864, 7, 4, Text("0220")},
            {41728, 7, 1, {3}},
            {0x9999, 7, 8, Text("whatever")},
            {37510, 7, 13, Text(std::string("ASCII\0\0\0hello", 13))},
        }};
        ExifMakerIfd ifd1{{{513, 4, 1, m.U32({0})}}};
        Bytes block = ExifMaker::Captured(m.Tiff({ifd0, exif, ifd1}));
        ExifLists lists;
        CPXRawEXIFParse parser(lists);
        ASSERT_TRUE(parser.ParseExifBlock(block.data(), uint32_t(block.size()), false, true));
        EXPECT_EQ(ValueOf(lists.ifd0, 271), "Maker");
        EXPECT_EQ(ValueOf(lists.ifd0, 274), "258");
        EXPECT_EQ(ValueOf(lists.ifd0, 282), "1/125");
        EXPECT_EQ(ValueOf(lists.ifd0, 258), "8, 8, 8");
        EXPECT_EQ(ValueOf(lists.ifd0, 0x1000), "x10, x0f");
        EXPECT_EQ(ValueOf(lists.ifd0, 0x1001), "-2");
        EXPECT_EQ(ValueOf(lists.ifd0, 0x1002), "1.5000");
        EXPECT_EQ(ValueOf(lists.ifd0, 0x1003), "-2.2500");
        EXPECT_EQ(ValueOf(lists.ifd0, 0x1004), "-1/3");
        EXPECT_EQ(ValueOf(lists.ifd0, 0x1005), "-7");
        EXPECT_EQ(ValueOf(lists.ifd0, 0x1006), "-1, 2");
        EXPECT_EQ(lists.ifd0.Find(274)->name, "Orientation");
        EXPECT_EQ(lists.ifd0.Find(274)->typeName, "U16");
        EXPECT_EQ(ValueOf(lists.exif, 36864), "0220");
        EXPECT_EQ(ValueOf(lists.exif, 41728), "x03");
        EXPECT_EQ(ValueOf(lists.exif, 0x9999), "Unknown Format");
        EXPECT_EQ(ValueOf(lists.exif, 37510), "hello");
        EXPECT_EQ(ValueOf(lists.ifd1, 513), "0");
        HGLOBAL thumb = nullptr;
        uint32_t n = 0;
        EXPECT_EQ(parser.GetExifThumbnail(&thumb, &n), 57);
    }
}

// Broken structures: the whole block fails only where its own structure
// breaks; damaged sub-IFDs, IFD1 or values lose just their part.
TEST(Exif, HostileBlocks) {
    ExifMaker m(false);
    ExifMakerIfd ifd0{{{271, 2, 4, Text("Abc")}, {34665, 4, 1, {}, 1}}};
    ExifMakerIfd sub{{{33434, 5, 1, m.U32({1, 60})}}};
    const Bytes good = ExifMaker::Captured(m.Tiff({ifd0, sub}));
    auto parse = [](const Bytes &b, ExifLists &lists) {
        CPXRawEXIFParse p(lists);
        return p.ParseExifBlock(b.data(), uint32_t(b.size()), true, true) != FALSE;
    };
    {
        ExifLists l;
        ASSERT_TRUE(parse(good, l));
        EXPECT_EQ(ValueOf(l.exif, 33434), "1/60");
    }
    // Every prefix of the block either parses or fails; none reads outside.
    for (size_t n = 0; n < good.size(); ++n) {
        ExifLists l;
        parse(Bytes(good.begin(), good.begin() + long(n)), l);
    }
    struct Case {
        const char *name;
        Bytes block;
        bool ok;
        size_t exifTags;
    };
    Bytes badOrder = good, badMagic = good, farIfd1 = good, farSub = good, hugeCount = good;
    badOrder[10] = 'X';
    badMagic[12] = 43;
    // IFD0's next offset (after its two entries) beyond the block.
    farIfd1[10 + 8 + 2 + 24] = 0xF0;
    farIfd1[10 + 8 + 2 + 24 + 1] = 0xFF;
    // The sub-IFD pointer's value beyond the block.
    farSub[10 + 8 + 2 + 12 + 8 + 2] = 0x7F;
    // The rational's count as huge: no tag.
    hugeCount[10 + 8 + 2 + 24 + 4 + 2 + 4] = 0xFF;
    hugeCount[10 + 8 + 2 + 24 + 4 + 2 + 7] = 0x7F;
    const Case cases[] = {
        {"short", Bytes(good.begin(), good.begin() + 12), false, 0},
        {"not Exif", Text("1234Exix\0\0II*\0\x08\0\0\0"), false, 0},
        {"byte order", badOrder, false, 0},
        {"magic", badMagic, false, 0},
        {"IFD1 beyond the block", farIfd1, true, 1},
        {"sub-IFD beyond the block", farSub, true, 0},
        {"count beyond the block", hugeCount, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExifLists l;
        EXPECT_EQ(parse(c.block, l), c.ok);
        EXPECT_EQ(l.exif.Count(), c.exifTags);
    }
    // UserComment as text needs its 8-byte code: counts of 5 to 7 give no tag.
    for (uint32_t count : {5u, 6u, 7u, 8u}) {
        ExifMakerIfd i0{{{34665, 4, 1, {}, 1}}};
        ExifMakerIfd s{{{37510, 7, count, Text(std::string("ASCII\0\0\0", 8).substr(0, count))}}};
        Bytes b = ExifMaker::Captured(m.Tiff({i0, s}));
        ExifLists l;
        ASSERT_TRUE(parse(b, l));
        EXPECT_EQ(l.exif.Count(), count == 8 ? 1u : 0u) << count;
    }
    // A thumbnail reaching past the block: 57.
    ExifMakerIfd t0{{}, 1};
    ExifMakerIfd t1{{{513, 4, 1, m.U32({40})}, {514, 4, 1, m.U32({1000})}}};
    Bytes tb = ExifMaker::Captured(m.Tiff({t0, t1}));
    ExifLists tl;
    CPXRawEXIFParse tp(tl);
    ASSERT_TRUE(tp.ParseExifBlock(tb.data(), uint32_t(tb.size()), false, true));
    HGLOBAL data = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(tp.GetExifThumbnail(&data, &n), 57);
    EXPECT_EQ(data, nullptr);
}

// Maker notes: the Make text picks the layout and the name table.
TEST(Exif, MakerNotes) {
    struct Case {
        const char *make;
        Bytes header;  // before the maker note's IFD
        bool embedded;  // "Nikon" with its own TIFF header: the IFD follows it
        bool motorola;
        unsigned tag;
        const char *name;
    };
    const Case cases[] = {
        {"Canon", {}, false, false, 6, "Image type"},
        {"CASIO", {}, false, false, 2, "Quality"},
        {"OLYMPUS OPTICAL CO.,LTD", Text(std::string("OLYMP\0\1\0", 8)), false, false, 513, "JpegQual"},
        {"NIKON", {}, false, false, 4, "Quality"},
        {"NIKON", Text(std::string("Nikon\0\1\0", 8)), false, false, 4, "Color Mode"},
        {"NIKON CORPORATION", Text(std::string("Nikon\0\2\0\0\0", 10)), true, true, 4, "unknown tag ( 0x4)"},
        {"NIKON CORPORATION", Text(std::string("Nikon\0\2\0\0\0", 10)), true, false, 4, "unknown tag ( 0x4)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.make) + " " + std::to_string(c.header.size()) + (c.motorola ? " MM" : ""));
        ExifMaker outer(false);
        // The maker note: header, then (Nikon type 2) an embedded TIFF header,
        // then an IFD of two entries, one with its value 8 bytes past the IFD.
        ExifMaker inner(c.motorola);
        Bytes note = c.header;
        const size_t ifdAt = c.embedded ? 8 : 0;  // from the embedded header
        Bytes ifd;
        if (c.embedded) {
            Bytes h = c.motorola ? Text(std::string("MM\0*", 4)) : Text(std::string("II*\0", 4));
            Bytes off = inner.U32({8});
            ifd.insert(ifd.end(), h.begin(), h.end());
            ifd.insert(ifd.end(), off.begin(), off.end());
        }
        ExifMaker &order = c.embedded ? inner : outer;
        Bytes count = order.U16({2});
        ifd.insert(ifd.end(), count.begin(), count.end());
        // Entry 1: the tag, SHORT, count 1, value 7.
        Bytes v7 = order.U16({7, 0});
        for (Bytes part : {order.U16({c.tag, 3}), order.U32({1}), v7}) ifd.insert(ifd.end(), part.begin(), part.end());
        // Entry 2: tag 0x77, LONG, count 2 at an offset (embedded: from its header).
        const uint32_t valueAt = uint32_t(ifdAt + 2 + 24 + 4);
        for (Bytes part : {order.U16({0x77, 4}), order.U32({2}), order.U32({valueAt})})
            ifd.insert(ifd.end(), part.begin(), part.end());
        Bytes tail = order.U32({0, 11, 22});
        ifd.insert(ifd.end(), tail.begin(), tail.end());
        note.insert(note.end(), ifd.begin(), ifd.end());

        ExifMakerIfd ifd0{{{271, 2, uint32_t(std::strlen(c.make) + 1), Text(std::string(c.make) + '\0')},
                           {34665, 4, 1, {}, 1}}};
        ExifMakerIfd sub{{{37500, 7, uint32_t(note.size()), {}, -1, 0}}};
        // The maker note goes at the end of the structure (a first layout
        // tells where).
        outer.Tiff({ifd0, sub}, note);
        const uint32_t noteAt = outer.TailOffset();
        std::vector<uint8_t> tiff =
            outer.Tiff({ifd0, ExifMakerIfd{{{37500, 7, uint32_t(note.size()), {}, -1, int32_t(noteAt)}}}}, note);
        // Without an embedded header, values outside the entries count from
        // the main block's base: entry 2 points there.
        if (!c.embedded) {
            const uint32_t abs = noteAt + uint32_t(c.header.size()) + 2 + 24 + 4;
            Bytes fix = outer.U32({abs});
            std::memcpy(&tiff[noteAt + c.header.size() + 2 + 12 + 8], fix.data(), 4);
        }
        Bytes block = ExifMaker::Captured(tiff);
        ExifLists lists;
        CPXRawEXIFParse parser(lists);
        ASSERT_TRUE(parser.ParseExifBlock(block.data(), uint32_t(block.size()), true, true));
        ASSERT_EQ(lists.makerNote.Count(), 2u);
        EXPECT_EQ(lists.makerNote.Find(c.tag)->name, c.name);
        EXPECT_EQ(ValueOf(lists.makerNote, c.tag), "7");
        EXPECT_EQ(ValueOf(lists.makerNote, 0x77), "11, 22");
    }
    // A Make with anything after "Canon": no maker-note tags.
    ExifMaker m(false);
    ExifMakerIfd ifd0{{{271, 2, 10, Text(std::string("Canon EOS", 10))}, {34665, 4, 1, {}, 1}}};
    ExifMakerIfd sub{{{37500, 7, 4, {1, 0, 0, 0}}}};
    Bytes block = ExifMaker::Captured(m.Tiff({ifd0, sub}));
    ExifLists lists;
    CPXRawEXIFParse parser(lists);
    ASSERT_TRUE(parser.ParseExifBlock(block.data(), uint32_t(block.size()), true, true));
    EXPECT_EQ(lists.makerNote.Count(), 0u);
}

struct Handle {
    void *h = nullptr;
    ~Handle() { _PX3EXIFRelease(h); }
};

std::string GetString(void *h, int tag, int selector) {
    char *text = nullptr;
    int length = -1;
    EXPECT_TRUE(_PX3EXIFGetString(h, tag, selector, &text, &length));
    std::string s = text ? std::string(text, size_t(length)) : "<none>";
    if (text) GlobalFree(text);
    return s;
}

std::string TagList(void *h, int flags) {
    char *text = nullptr;
    int length = -1;
    EXPECT_TRUE(_PX3EXIFGetTagList(h, &text, &length, flags));
    std::string s = text ? std::string(text, size_t(length)) : "<null>";
    if (text) GlobalFree(text);
    return s;
}

// Initialize over the bytes; `error` gets its last error (closing the source
// would reset it).
void *Open(const Bytes &jpeg, int flags, int *error = nullptr) {
    HPX3IO src = _PX3OpenMemorySource(jpeg.data(), UINT32(jpeg.size()));
    void *h = _PX3EXIFInitialize(src, 0, flags);
    if (error) *error = _PX3GetLastError();
    _PX3CloseSource(src);
    return h;
}

// A JPEG that exiftool tagged: values, listing lines, thumbnail and user
// comment against exiftool's own reading.
TEST(Exif, JpegAgainstExiftool) {
    pxtest::TempDir dir;
    const std::string jpg = dir.File("a.jpg"), thumb = dir.File("t.jpg");
    pxtest::Bytes plain = pxtest::RunTool("cjpeg -quality 80 {in} > {out}", pxtest::MakePnm(32, 24, 3));
    pxtest::WriteFileBytes(jpg, plain);
    pxtest::WriteFileBytes(thumb, pxtest::RunTool("cjpeg -quality 50 {in} > {out}", pxtest::MakePnm(8, 6, 3)));
    ASSERT_EQ(pxtest::RunCommand("exiftool -q -overwrite_original -Make=Foo -Model=Bar -Orientation#=1 "
                                 "-ExposureTime=1/125 -FNumber=2.8 -ISO=200 -UserComment=hello "
                                 "-InteropIndex=R98 '-ThumbnailImage<=" + thumb + "' " + jpg),
              0);
    Bytes file = pxtest::ReadFileBytes(jpg);
    Handle h;
    int error = -1;
    h.h = Open(file, 1 | 4, &error);
    ASSERT_NE(h.h, nullptr) << error;
    EXPECT_EQ(error, 0);
    std::string out;
    ASSERT_EQ(pxtest::RunCommand("exiftool -s -s -s -n -Make -Model -Orientation -ExposureTime -FNumber -ISO " + jpg,
                                 &out),
              0);
    std::istringstream want(out);
    std::string make, model, orientation, exposure, fnumber, iso;
    std::getline(want, make);
    std::getline(want, model);
    std::getline(want, orientation);
    std::getline(want, exposure);
    std::getline(want, fnumber);
    std::getline(want, iso);
    EXPECT_EQ(GetString(h.h, 271, 1), make);
    EXPECT_EQ(GetString(h.h, 272, 1), model);
    EXPECT_EQ(GetString(h.h, 274, 1), orientation);
    EXPECT_EQ(GetString(h.h, 33434, 2), "1/125");
    EXPECT_EQ(exposure, "0.008");
    EXPECT_EQ(GetString(h.h, 33437, 2), "14/5");
    EXPECT_EQ(fnumber, "2.8");
    EXPECT_EQ(GetString(h.h, 34855, 2), iso);
    EXPECT_EQ(GetString(h.h, 271, 2), "<none>");
    EXPECT_EQ(GetString(h.h, 1, 4), "R98");
    // Listing lines: tag as %#4x, count, name, value; short lines name, value.
    std::string lines = TagList(h.h, 1);
    EXPECT_NE(lines.find("0x112, 1, Orientation, 1\n"), std::string::npos) << lines;
    EXPECT_NE(TagList(h.h, 4).find(" 0x1, 4, InteroperabilityIndex, R98\n"), std::string::npos);
    EXPECT_NE(TagList(h.h, 0x101).find("Make, Foo\n"), std::string::npos);
    EXPECT_EQ(TagList(h.h, 0), "");

    // The thumbnail equals exiftool's; it stays the handle's.
    HGLOBAL data = nullptr;
    int length = 0;
    ASSERT_TRUE(_PX3EXIFGetThumbnail(h.h, &data, &length));
    std::string theirs;
    ASSERT_EQ(pxtest::RunCommand("exiftool -b -ThumbnailImage " + jpg + " | od -An -v -tx1", &theirs), 0);
    std::ostringstream ours;
    for (int i = 0; i < length; ++i) {
        char b[8];
        std::snprintf(b, sizeof b, " %02x", static_cast<uint8_t *>(data)[i]);
        ours << b;
    }
    std::string a = ours.str(), t;
    for (char ch : theirs)
        if (ch != '\n') t += ch;
    EXPECT_EQ(a, t.substr(0, a.size()));
    EXPECT_EQ(a.size(), t.size());
    // The raw user comment: a copy the caller frees, with its character code.
    ASSERT_TRUE(_PX3EXIFGetUserComment(h.h, &data, &length));
    EXPECT_EQ(std::string(static_cast<char *>(data), size_t(length)), std::string("ASCII\0\0\0hello", 13));
    GlobalFree(data);

    // Without flag 4 the comment is text (ThumbnailAndRawCommentNeedTheirFlags
    // has the refusals without flags 1 and 4).
    Handle plainHandle;
    plainHandle.h = Open(file, 0);
    ASSERT_NE(plainHandle.h, nullptr);
    EXPECT_EQ(GetString(plainHandle.h, 37510, 2), "hello");

    // An XMP APP1 before the Exif one: the second is read.
    pxtest::Bytes xmpFirst = pxtest::InsertSegment(file, 0xE1, Text("http://ns.adobe.com/xap/1.0/\0<x/>"));
    Handle second;
    second.h = Open(xmpFirst, 0);
    ASSERT_NE(second.h, nullptr);
    EXPECT_EQ(GetString(second.h, 271, 1), "Foo");
}

// The thumbnail comes only with flag 1 and the raw user comment only with
// flag 4; without them both calls give FALSE with error 0, and the comment
// is text.
TEST(Exif, ThumbnailAndRawCommentNeedTheirFlags) {
    const Bytes thumbnail = pxtest::DataFile("libcodecs/data/grey8.jpg");
    const Bytes comment = Text(std::string("ASCII\0\0\0hello", 13));
    auto tiff = [&](uint32_t thumbnailAt, uint32_t *tailAt) {
        ExifMaker m(false);
        ExifMakerIfd ifd0{{{271, 2, 4, Text(std::string("Foo", 4))}, {34665, 4, 1, {}, 1}}, 2};
        ExifMakerIfd sub{{{37510, 7, 13, comment}}};
        ExifMakerIfd ifd1{{{513, 4, 1, m.U32({thumbnailAt})}, {514, 4, 1, m.U32({uint32_t(thumbnail.size())})}}};
        Bytes t = m.Tiff({ifd0, sub, ifd1}, thumbnail);
        *tailAt = m.TailOffset();
        return t;
    };
    uint32_t at = 0;
    tiff(0, &at);
    const Bytes file =
        pxtest::InsertSegment(pxtest::DataFile("libcodecs/data/rgb8.jpg"), 0xE1, ExifMaker::Payload(tiff(at, &at)));
    HGLOBAL data = nullptr;
    int length = 0;
    Handle both;
    both.h = Open(file, 1 | 4);
    ASSERT_NE(both.h, nullptr);
    ASSERT_TRUE(_PX3EXIFGetThumbnail(both.h, &data, &length));  // the handle's own block
    EXPECT_EQ(Bytes(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + length), thumbnail);
    ASSERT_TRUE(_PX3EXIFGetUserComment(both.h, &data, &length));
    EXPECT_EQ(Bytes(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + length), comment);
    GlobalFree(data);

    Handle neither;
    neither.h = Open(file, 0);
    ASSERT_NE(neither.h, nullptr);
    EXPECT_EQ(GetString(neither.h, 37510, 2), "hello");
    EXPECT_FALSE(_PX3EXIFGetThumbnail(neither.h, &data, &length));
    EXPECT_EQ(_PX3GetLastError(), 0);
    EXPECT_FALSE(_PX3EXIFGetUserComment(neither.h, &data, &length));
    EXPECT_EQ(_PX3GetLastError(), 0);
}

TEST(Exif, ApiErrors) {
    const pxtest::Bytes plain = pxtest::DataFile("libcodecs/data/rgb8.jpg");
    int error = -1;
    EXPECT_EQ(Open(plain, 0, &error), nullptr);
    EXPECT_EQ(error, 0);
    Bytes png = pxtest::ReadFileBytes(std::string(PX3_CORPUS_DIR) + "/pngsuite/png/basn2c08.png");
    EXPECT_EQ(Open(png, 0, &error), nullptr);
    EXPECT_EQ(error, 5);
    EXPECT_EQ(_PX3EXIFInitialize(nullptr, 0, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
    char *text = nullptr;
    int length = 0;
    EXPECT_FALSE(_PX3EXIFGetString(nullptr, 271, 1, &text, &length));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3EXIFGetTagList(nullptr, &text, &length, 1));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_TRUE(_PX3EXIFRelease(nullptr));
}

}  // namespace

namespace {

// A TIFF that exiftool tagged: IFD0 and the EXIF sub-IFD through our own
// private-directory reader; rationals stay rationals; Photoshop resources
// from tag 34377.
TEST(Exif, TiffAgainstExiftool) {
    pxtest::TempDir dir;
    const std::string tif = dir.File("a.tif");
    ASSERT_EQ(pxtest::RunCommand("convert -size 8x6 xc:red " + tif), 0);
    ASSERT_EQ(pxtest::RunCommand("exiftool -q -overwrite_original -Make=Foo -Model=Bar -Orientation#=1 "
                                 "-ExposureTime=1/125 -FNumber=2.8 -ExifVersion=0230 -ISO=100 "
                                 "-Photoshop:CopyrightFlag=True " + tif),
              0);
    HPX3IO src = _PX3OpenFileSource(tif.c_str());
    void *h = _PX3EXIFInitialize(src, 0, 0);
    int error = _PX3GetLastError();
    ASSERT_NE(h, nullptr) << error;
    EXPECT_EQ(GetString(h, 271, 1), "Foo");
    EXPECT_EQ(GetString(h, 272, 1), "Bar");
    EXPECT_EQ(GetString(h, 274, 1), "1");
    EXPECT_EQ(GetString(h, 256, 1), "8");
    EXPECT_EQ(GetString(h, 33434, 2), "1/125");
    EXPECT_EQ(GetString(h, 33437, 2), "14/5");
    EXPECT_EQ(GetString(h, 34855, 2), "100");
    EXPECT_EQ(GetString(h, 36864, 2), "0230");
    EXPECT_EQ(GetString(h, 33434, 1), "<none>");
    EXPECT_NE(TagList(h, 0x101).find("Make, Foo\n"), std::string::npos);
    _PX3EXIFRelease(h);
    _PX3CloseSource(src);
    // The Photoshop resources of tag 34377.
    src = _PX3OpenFileSource(tif.c_str());
    void *manager = _PX3InitializePSDResourceManager(0);
    ASSERT_TRUE(_PX3FillPSDResourceManagerFromSource(manager, src, 0, 0)) << _PX3GetLastError();
    WORD *ids = nullptr;
    int count = 0;
    ASSERT_TRUE(_PX3GetPSDResourceList(manager, &ids, &count, 0));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ids[0], 0x040A);
    GlobalFree(ids);
    _PX3DestroyPSDResourceManager(manager);
    _PX3CloseSource(src);
}

// A TIFF without an EXIF IFD gives a handle with empty lists; a page past the
// last one, or a negative one, gives none (5).
TEST(Exif, TiffWithoutExifOrPastItsPages) {
    const Bytes tiff = pxtest::MakeRawTiff({pxtest::SimplePage(8, 6, 8, 3, 2, Bytes(8 * 6 * 3, 0x80))});
    {
        pxtest::MemorySource source(tiff);
        Handle empty;
        empty.h = _PX3EXIFInitialize(source, 0, 0);
        ASSERT_NE(empty.h, nullptr) << _PX3GetLastError();
        EXPECT_EQ(TagList(empty.h, 0x3F), "");
    }
    for (int page : {1, 3, -1}) {
        pxtest::MemorySource source(tiff);
        EXPECT_EQ(_PX3EXIFInitialize(source, page, 0), nullptr) << page;
        EXPECT_EQ(_PX3GetLastError(), 5) << page;
    }
}

}  // namespace
