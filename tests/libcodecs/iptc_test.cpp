// IPTC metadata: reading IIM datasets from bytes, resource blocks and JPEG
// files, the listings, the writer's exact bytes, the block replacement, and
// both directions against exiftool.
#include "pexilar30.h"
#include "support/data_files.h"
#include "support/jpeg_fixtures.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Dataset(uint8_t record, uint8_t dataset, const std::string &value) {
    Bytes d(5 + value.size());
    d[0] = 0x1C;
    d[1] = record;
    d[2] = dataset;
    d[3] = uint8_t(value.size() >> 8);
    d[4] = uint8_t(value.size());
    std::copy(value.begin(), value.end(), d.begin() + 5);
    return d;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An IPTC resource record around `iim` (size padded to even).
Bytes IptcRecord(const Bytes &iim) {
    const uint32_t n = uint32_t(iim.size());
    Bytes r(12 + n + n % 2, 0);
    const uint8_t header[12] = {'8', 'B', 'I', 'M', 4, 4, 0, 0, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8),
                                uint8_t(n)};
    std::copy(header, header + 12, r.begin());
    std::copy(iim.begin(), iim.end(), r.begin() + 12);
    return r;
}

struct Read {
    void *handle = nullptr;
    int error = 0;
    ~Read() {
        if (handle) _PX3IPTCRelease(handle);
    }
};

void FromBytes(Read &r, const Bytes &iim) {
    r.handle = _PX3IPTCInitializeFromByteArray(iim.data(), UINT32(iim.size()), 0);
    r.error = _PX3GetLastError();
}

std::string Listing(void *handle, UINT32 flags, int *length = nullptr) {
    char *text = nullptr;
    int n = -1;
    EXPECT_TRUE(_PX3IPTCGetTagList(handle, &text, &n, flags));
    std::string out = text ? std::string(text) : std::string();
    if (length) *length = n;
    if (text) GlobalFree(text);
    return out;
}

std::string Tag(void *handle, UINT32 record, UINT32 dataset, UINT32 index, int *error = nullptr) {
    HGLOBAL data = nullptr;
    int length = -1;
    EXPECT_TRUE(_PX3IPTCGetTag(handle, record, dataset, index, &data, &length));
    if (error) *error = _PX3GetLastError();
    std::string out = data ? std::string(static_cast<char *>(data), size_t(length)) : std::string();
    if (data) GlobalFree(data);
    return out;
}

class Writer {
public:
    Writer() : w_(_PX3IPTCWriteInit()) {}
    ~Writer() { _PX3IPTCWriteDestroy(w_); }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;
    void *get() const { return w_; }
    void Add(UINT32 record, UINT32 dataset, const std::string &text) {
        EXPECT_TRUE(_PX3IPTCWriteAddString(w_, record, dataset, text.c_str()));
    }
    Bytes Export(UINT32 flags, int *error = nullptr) {
        HGLOBAL data = nullptr;
        UINT32 length = 0;
        BOOL ok = _PX3IPTCExportEx(w_, &data, &length, flags);
        if (error) *error = _PX3GetLastError();
        Bytes out;
        if (ok && data) out.assign(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + length);
        if (data) GlobalFree(data);
        return out;
    }

private:
    void *w_;
};

TEST(Iptc, DatasetsRepeatIndicesAndListings) {
    const Bytes iim = {0x1C, 0x02, 0x19, 0x00, 0x03, 0x61, 0x62, 0x63, 0x1C, 0x02, 0x19, 0x00, 0x02, 0x64, 0x65};
    Read r;
    FromBytes(r, iim);
    ASSERT_NE(r.handle, nullptr);
    EXPECT_EQ(Tag(r.handle, 2, 25, 0), "abc");
    EXPECT_EQ(Tag(r.handle, 2, 25, 1), "de");
    int length = 0;
    EXPECT_EQ(Listing(r.handle, 0x100, &length), "Keywords, abc\nKeywords, de\n");
    EXPECT_EQ(length, 28);  // the terminating zero counts
    EXPECT_EQ(Listing(r.handle, 0), "2,25,0\n2,25,1\n");
    // A missing dataset: TRUE, error 59, no data.
    int error = 0;
    EXPECT_EQ(Tag(r.handle, 2, 25, 2, &error), "");
    EXPECT_EQ(error, 59);

    // A record-1 envelope before the first record-2 dataset is skipped; later
    // records are kept; unnamed datasets are listed only by their keys; keys
    // order by record, dataset, index; "City " keeps its blank.
    Read mixed;
    FromBytes(mixed, Join({Dataset(1, 90, "env"), Dataset(2, 200, "x"), Dataset(2, 90, "Oslo"),
                           Dataset(3, 5, "third"), Dataset(2, 5, "Title")}));
    ASSERT_NE(mixed.handle, nullptr);
    EXPECT_EQ(Listing(mixed.handle, 0), "2,5,0\n2,90,0\n2,200,0\n3,5,0\n");
    EXPECT_EQ(Listing(mixed.handle, 0x100), "Object name, Title\nCity , Oslo\nObject name, third\n");

    // Values are listed up to their first zero byte, never past their count.
    Read zero;
    FromBytes(zero, Join({Dataset(2, 120, std::string("cap\0tail", 8)), Dataset(2, 25, "end")}));
    EXPECT_EQ(Listing(zero.handle, 0x100), "Keywords, end\nCaption, cap\n");
    EXPECT_EQ(Tag(zero.handle, 2, 120, 0).size(), 8u);
}

// Hostile IIM: lengths past the end are cut, extended lengths are read from
// the four bytes after the field, the scan stops at the first non-dataset.
TEST(Iptc, MalformedDataEndsTheScan) {
    const struct {
        const char *name;
        Bytes iim;
        int error;
        std::string listing;
    } cases[] = {
        {"length past the end", {0x1C, 2, 25, 0x00, 0x09, 'a', 'b'}, 0, "2,25,0\n"},
        {"extended length", {0x1C, 2, 25, 0x80, 0x04, 0, 0, 0, 2, 'o', 'k', 0x1C, 2, 5, 0, 1, 't'}, 0,
         "2,5,0\n2,25,0\n"},
        {"extended length cut", {0x1C, 2, 25, 0x80, 0x04, 0, 0}, 58, ""},
        {"junk after a dataset", {0x1C, 2, 25, 0, 1, 'a', 0x00, 0x1C, 2, 5, 0, 1, 'b'}, 0, "2,25,0\n"},
        {"no record 2", {0x1C, 1, 90, 0, 1, 'a'}, 58, ""},
        {"header cut", {0x1C, 2, 25, 0}, 58, ""},
        {"empty value", {0x1C, 2, 25, 0, 0}, 0, "2,25,0\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Read r;
        FromBytes(r, c.iim);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.handle != nullptr, c.error == 0);
        if (r.handle) {
            EXPECT_EQ(Listing(r.handle, 0), c.listing);
        }
    }
    EXPECT_EQ(_PX3IPTCInitializeFromByteArray(nullptr, 4, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
}

// The resource block form: the scan runs over the IPTC record's data, so a
// data size of 7170 (bytes 1C 02) starts no dataset of its own.
TEST(Iptc, ResourceBlockScanStartsAfterTheRecordHeader) {
    Bytes iim;
    for (int i = 0; i < 1022; ++i) iim = Join({iim, Dataset(2, 25, "kw")});
    iim = Join({iim, Dataset(2, 5, "abcdefghijk")});
    ASSERT_EQ(iim.size(), 7170u);
    Bytes block = Join({Bytes{'8', 'B', 'I', 'M', 3, 0xED, 0, 0, 0, 0, 0, 2, 1, 1}, IptcRecord(iim)});
    ASSERT_EQ(block[14 + 10], 0x1C);
    ASSERT_EQ(block[14 + 11], 0x02);
    // Read from a JPEG whose APP13 holds the block.
    const pxtest::Bytes plain = pxtest::DataFile("libcodecs/data/rgb8.jpg");
    Bytes app13 = Join({Bytes{'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0}, block});
    pxtest::Bytes jpeg = pxtest::InsertSegment(plain, 0xED, app13);
    HPX3IO src = _PX3OpenMemorySource(jpeg.data(), UINT32(jpeg.size()));
    Read r;
    r.handle = _PX3IPTCInitialize(src, 0, 0);
    _PX3CloseSource(src);
    ASSERT_NE(r.handle, nullptr) << _PX3GetLastError();
    // Read from the record's header, the size would start dataset 2,28.
    std::string keys = Listing(r.handle, 0);
    EXPECT_EQ(keys.find("2,28,"), std::string::npos);
    EXPECT_EQ(keys.rfind("2,5,0\n2,25,0\n", 0), 0u) << keys.substr(0, 40);
    EXPECT_NE(keys.find("2,25,1021\n"), std::string::npos);
    EXPECT_EQ(Tag(r.handle, 2, 5, 0), "abcdefghijk");
    EXPECT_EQ(Tag(r.handle, 2, 25, 0), "kw");

    // A JPEG without a Photoshop block has no IPTC data.
    HPX3IO bare = _PX3OpenMemorySource(plain.data(), UINT32(plain.size()));
    EXPECT_EQ(_PX3IPTCInitialize(bare, 0, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 58);
    _PX3CloseSource(bare);
}

TEST(Iptc, WriterBytesAndLimits) {
    Writer w;
    w.Add(2, 5, "Title");
    EXPECT_EQ(w.Export(7), (Bytes{0x1C, 2, 5, 0, 5, 'T', 'i', 't', 'l', 'e'}));
    Bytes full = w.Export(0);
    ASSERT_EQ(full.size(), 36u);
    EXPECT_EQ(std::string(full.begin(), full.begin() + 14), std::string("Photoshop 3.0\0", 14));
    EXPECT_EQ(Bytes(full.begin() + 18, full.begin() + 26), (Bytes{4, 4, 0, 0, 0, 0, 0, 0x0A}));
    EXPECT_EQ(w.Export(1).size(), 22u);
    EXPECT_EQ(w.Export(3).size(), 12u);
    // An odd size gets a zero pad byte.
    Writer odd;
    odd.Add(2, 5, "Odds");
    EXPECT_EQ(odd.Export(7), (Bytes{0x1C, 2, 5, 0, 4, 'O', 'd', 'd', 's', 0}));

    // Sorted by record and dataset; datasets of one kind keep their order.
    Writer order;
    order.Add(2, 25, "b");
    order.Add(2, 5, "t");
    order.Add(2, 25, "a");
    order.Add(0x102, 0x119, "c");  // record 2, dataset 25: cut to 8 bits
    EXPECT_EQ(order.Export(7), Join({Dataset(2, 5, "t"), Dataset(2, 25, "b"), Dataset(2, 25, "a"),
                                     Dataset(2, 25, "c")}));

    int error = 0;
    Writer empty;
    EXPECT_TRUE(empty.Export(0, &error).empty());
    EXPECT_EQ(error, 5);
    Writer big;
    big.Add(2, 120, std::string(0x10000, 'x'));
    EXPECT_TRUE(big.Export(7, &error).empty());
    EXPECT_EQ(error, 5);
    // IIM data of 65536 bytes or more has no 16-bit size: refused with the
    // size field, written without it.
    Writer many;
    for (int i = 0; i < 2; ++i) many.Add(2, 120, std::string(0x8000, 'y'));
    EXPECT_TRUE(many.Export(0, &error).empty());
    EXPECT_EQ(error, 5);
    EXPECT_EQ(many.Export(7, &error).size(), 2u * (5 + 0x8000));
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(_PX3IPTCWriteAddString(nullptr, 2, 5, "x"));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

TEST(Iptc, CopyAndReplaceInABlock) {
    Read r;
    FromBytes(r, Join({Dataset(2, 25, "k1"), Dataset(2, 5, std::string("obj\0x", 5)), Dataset(2, 25, "k2")}));
    ASSERT_NE(r.handle, nullptr);
    Writer w;
    w.Add(2, 120, "dropped");
    ASSERT_TRUE(_PX3IPTCCopyTagsFromInputToOutput(w.get(), r.handle, 0));
    EXPECT_EQ(w.Export(7), Join({Dataset(2, 5, "obj"), Dataset(2, 25, "k1"), Dataset(2, 25, "k2")}));

    // The IPTC record is replaced (and moved last); other records stay.
    Bytes other = {'8', 'B', 'I', 'M', 0x03, 0xED, 0, 0, 0, 0, 0, 2, 7, 7};
    Bytes block = Join({IptcRecord(Dataset(2, 25, "old")), other});
    HGLOBAL out = nullptr;
    UINT32 outLength = 0;
    ASSERT_TRUE(_PX3ExportAndReplaceIPTCData(w.get(), block.data(), UINT32(block.size()), &out, &outLength, 0));
    Bytes got(static_cast<uint8_t *>(out), static_cast<uint8_t *>(out) + outLength);
    GlobalFree(out);
    Bytes iim = w.Export(7);
    Bytes want = Join({Bytes{'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0}, other,
                       IptcRecord(iim)});
    EXPECT_EQ(got, want);

    // A block without a well-formed record: FALSE with the parser's error.
    Bytes junk(20, 1);
    EXPECT_FALSE(_PX3ExportAndReplaceIPTCData(w.get(), junk.data(), UINT32(junk.size()), &out, &outLength, 0));
    EXPECT_EQ(_PX3GetLastError(), 67);
    EXPECT_EQ(out, nullptr);
    Writer empty;
    EXPECT_FALSE(_PX3ExportAndReplaceIPTCData(empty.get(), block.data(), UINT32(block.size()), &out, &outLength, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3IPTCCopyTagsFromInputToOutput(nullptr, r.handle, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

// Both ways against exiftool: what exiftool writes into a JPEG we read; what
// we export, as the APP13 of a JPEG, exiftool reads.
TEST(Iptc, BothWaysWithExiftool) {
    pxtest::TempDir dir;
    const std::string theirs = dir.File("theirs.jpg"), ours = dir.File("ours.jpg");
    pxtest::Bytes plain = pxtest::RunTool("cjpeg {in} > {out}", pxtest::MakePnm(8, 8, 3));
    pxtest::WriteFileBytes(theirs, plain);
    ASSERT_EQ(pxtest::RunCommand("exiftool -q -overwrite_original -IPTC:Keywords=alpha -IPTC:Keywords=beta "
                                 "'-IPTC:Caption-Abstract=A caption' -IPTC:City=Oslo -IPTC:By-line=Me " + theirs),
              0);
    HPX3IO src = _PX3OpenFileSource(theirs.c_str());
    Read r;
    r.handle = _PX3IPTCInitialize(src, 0, 0);
    _PX3CloseSource(src);
    ASSERT_NE(r.handle, nullptr) << _PX3GetLastError();
    EXPECT_EQ(Tag(r.handle, 2, 25, 0), "alpha");
    EXPECT_EQ(Tag(r.handle, 2, 25, 1), "beta");
    EXPECT_EQ(Tag(r.handle, 2, 120, 0), "A caption");
    std::string named = Listing(r.handle, 0x100);
    EXPECT_NE(named.find("By-line, Me\n"), std::string::npos) << named;
    EXPECT_NE(named.find("City , Oslo\n"), std::string::npos) << named;

    Writer w;
    w.Add(2, 25, "one");
    w.Add(2, 25, "two");
    w.Add(2, 90, "Paris");
    w.Add(2, 5, "Name");
    pxtest::WriteFileBytes(ours, pxtest::InsertSegment(plain, 0xED, w.Export(0)));
    std::string values;
    ASSERT_EQ(pxtest::RunCommand("exiftool -s -s -s -IPTC:Keywords -IPTC:City -IPTC:ObjectName " + ours, &values), 0);
    EXPECT_EQ(values, "one, two\nParis\nName\n");
}

}  // namespace
