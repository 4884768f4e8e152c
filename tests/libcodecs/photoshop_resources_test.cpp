// Photoshop resource blocks: the record format, the parser's tolerance of
// stray bytes and its refusals, the manager's edits and exports, and the
// blocks of JPEG files that exiftool writes.
#include "pexilar30.h"
#include "support/data_files.h"
#include "support/jpeg_fixtures.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One record: "8BIM", id, name (padded to an even field), size, padded data.
Bytes Record(uint16_t id, const std::string &name, const Bytes &data) {
    Bytes r = {'8', 'B', 'I', 'M', uint8_t(id >> 8), uint8_t(id)};
    r.push_back(uint8_t(name.size()));
    r.insert(r.end(), name.begin(), name.end());
    if (name.size() % 2 == 0) r.push_back(0);
    uint32_t n = uint32_t(data.size());
    r.insert(r.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    r.insert(r.end(), data.begin(), data.end());
    if (n % 2) r.push_back(0);
    return r;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class Manager {
public:
    Manager() : m_(_PX3InitializePSDResourceManager(0)) {}
    ~Manager() { _PX3DestroyPSDResourceManager(m_); }
    Manager(const Manager &) = delete;
    Manager &operator=(const Manager &) = delete;
    void *get() const { return m_; }

    bool Fill(const Bytes &block, UINT32 flags = 0) {
        return _PX3FillPSDResourceManagerFromByteArray(m_, block.data(), UINT32(block.size()), flags) != FALSE;
    }
    std::vector<WORD> Ids() const {
        WORD *ids = nullptr;
        int count = -1;
        EXPECT_TRUE(_PX3GetPSDResourceList(m_, &ids, &count, 0));
        std::vector<WORD> out(ids, ids + count);
        if (ids) GlobalFree(ids);
        return out;
    }
    struct Resource {
        bool found = false;
        Bytes data;
        std::string name;
        int nameLength = -1;
        int error = 0;
    };
    Resource Get(UINT32 id) const {
        Resource r;
        HGLOBAL data = nullptr, name = nullptr;
        int length = -1;
        r.found = _PX3GetPSDResource(m_, id, &data, &length, &name, &r.nameLength, 0) != FALSE;
        r.error = _PX3GetLastError();
        if (data) r.data.assign(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + length);
        if (name) r.name = static_cast<const char *>(name);
        if (data) GlobalFree(data);
        if (name) GlobalFree(name);
        return r;
    }
    Bytes Export(UINT32 flags, int *error = nullptr) const {
        HGLOBAL block = nullptr;
        int length = 0;
        BOOL ok = _PX3ExportPSDResourceBlock(m_, &block, &length, flags);
        if (error) *error = _PX3GetLastError();
        Bytes out;
        if (ok && block) out.assign(static_cast<uint8_t *>(block), static_cast<uint8_t *>(block) + length);
        if (block) GlobalFree(block);
        return out;
    }

private:
    void *m_;
};

TEST(PhotoshopResources, RecordFormatAndNames) {
    const Bytes one = {0x38, 0x42, 0x49, 0x4D, 0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x41, 0x42, 0x43, 0x00};
    ASSERT_EQ(Record(0x0404, "", {0x41, 0x42, 0x43}), one);
    Manager m;
    ASSERT_TRUE(m.Fill(one));
    EXPECT_EQ(m.Ids(), (std::vector<WORD>{0x0404}));
    Manager::Resource r = m.Get(0x0404);
    ASSERT_TRUE(r.found);
    // The odd-sized resource comes back with its pad byte.
    EXPECT_EQ(r.data, (Bytes{0x41, 0x42, 0x43, 0x00}));
    EXPECT_EQ(r.nameLength, 0);
    EXPECT_EQ(m.Export(0), one);

    // A two-character name: length byte, the characters, a pad byte.
    Bytes named = Record(1005, "ab", {1, 2, 3, 4});
    ASSERT_EQ(named.size(), 14u + 4u);
    ASSERT_TRUE(m.Fill(named));
    r = m.Get(1005);
    EXPECT_EQ(r.name, "ab");
    EXPECT_EQ(r.nameLength, 2);
    EXPECT_EQ(r.data, (Bytes{1, 2, 3, 4}));

    // A 300-character name is stored as 255 characters (odd: no pad byte) and
    // returned whole.
    std::string longName(300, 'n');
    Manager added;
    const Bytes data = {9, 8, 7};
    ASSERT_TRUE(_PX3AddPSDResource(added.get(), 0x2711, data.data(), 3, longName.c_str(), 0));
    Bytes raw = added.Export(0);
    ASSERT_EQ(raw.size(), 4u + 2 + 1 + 255 + 4 + 4);
    EXPECT_EQ(raw[6], 255);
    EXPECT_EQ(Bytes(raw.begin() + 262, raw.begin() + 266), (Bytes{0, 0, 0, 3}));
    r = added.Get(0x2711);
    EXPECT_EQ(r.name, longName);
    EXPECT_EQ(r.nameLength, 300);
    // A null name is empty; ids may repeat and the first one answers.
    ASSERT_TRUE(_PX3AddPSDResource(added.get(), 0x2711, data.data(), 1, nullptr, 0));
    EXPECT_EQ(added.Ids(), (std::vector<WORD>{0x2711, 0x2711}));
    EXPECT_EQ(added.Get(0x2711).nameLength, 300);
}

// Stray bytes are skipped; records cut short in their header fields make the
// block fail (67) with the records before them kept; a record whose data runs
// past the end is dropped and the parse still succeeds.
TEST(PhotoshopResources, ParserToleranceAndRefusals) {
    const Bytes a = Record(1, "", {1, 2}), b = Record(2, "x", {3}), c = Record(0x0404, "", {4, 5, 6, 7});
    const struct {
        const char *name;
        Bytes block;
        bool ok;
        int error;
        std::vector<WORD> ids;
    } cases[] = {
        {"plain", Join({a, b, c}), true, 0, {1, 2, 0x0404}},
        {"stray bytes", Join({{0xFF, 0x00, '8', 'B'}, a, {0x11}, b, {0x22, 0x33, 0x44}, c}), true, 0, {1, 2, 0x0404}},
        {"trailing bytes", Join({a, {1, 2, 3, 4, 5, 6}}), true, 0, {1}},
        {"four bytes", {'8', 'B', 'I', 'M'}, false, 67, {}},
        {"no signature", Bytes(40, 0x5A), false, 67, {}},
        {"signature in the last four bytes", Join({Bytes(10, 0), {'8', 'B', 'I', 'M'}}), false, 67, {}},
        {"cut in the size", Join({a, Bytes(b.begin(), b.begin() + 9)}), false, 67, {1}},
        {"cut in the name", Join({a, {'8', 'B', 'I', 'M', 0, 7, 9, 'a', 'b'}}), false, 67, {1}},
        {"data past the end", Join({a, {'8', 'B', 'I', 'M', 0, 7, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 1, 2}}), true, 0,
         {1}},
        {"huge size alone", {'8', 'B', 'I', 'M', 0, 7, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2}, false, 67, {}},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        Manager m;
        EXPECT_EQ(m.Fill(t.block), t.ok);
        EXPECT_EQ(_PX3GetLastError(), t.error);
        EXPECT_EQ(m.Ids(), t.ids);
        EXPECT_EQ(_PX3ExaminePhotoshopResources(t.block.data(), UINT32(t.block.size()), 0) != FALSE, t.ok);
    }
    // Checking only (flags 1): TRUE for a good block, the manager stays empty.
    Manager m;
    EXPECT_TRUE(m.Fill(Join({a, c}), 1));
    EXPECT_TRUE(m.Ids().empty());
    // Queries: 1 asks for an IPTC record.
    Bytes withIptc = Join({a, c}), without = Join({a, b});
    EXPECT_TRUE(_PX3ExaminePhotoshopResources(withIptc.data(), UINT32(withIptc.size()), 1));
    EXPECT_FALSE(_PX3ExaminePhotoshopResources(without.data(), UINT32(without.size()), 1));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3ExaminePhotoshopResources(without.data(), UINT32(without.size()), 2));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3ExaminePhotoshopResources(nullptr, 10, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

TEST(PhotoshopResources, EditsCopiesAndExports) {
    const Bytes one = Record(0x0404, "", {0x41, 0x42, 0x43});
    Manager m;
    ASSERT_TRUE(m.Fill(one));
    // Flags 3: the size (34, these four bytes included), the identifier, the record.
    Bytes both = m.Export(3);
    Bytes want = {0, 0, 0, 0x22, 'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0};
    want.insert(want.end(), one.begin(), one.end());
    EXPECT_EQ(both, want);
    EXPECT_EQ(m.Export(1).size(), 20u);

    Manager empty;
    int error = 0;
    EXPECT_TRUE(empty.Export(0, &error).empty());
    EXPECT_EQ(error, 1);
    EXPECT_EQ(empty.Export(2), Bytes(want.begin() + 4, want.begin() + 18));
    EXPECT_TRUE(empty.Ids().empty());

    // Copy replaces what the destination held.
    Manager three, copy;
    ASSERT_TRUE(three.Fill(Join({Record(1, "a", {1}), Record(2, "", {2, 2}), Record(3, "ccc", {})})));
    ASSERT_TRUE(copy.Fill(Record(9, "", {9})));
    ASSERT_TRUE(_PX3CopyPSDResourceManager(three.get(), copy.get(), 0));
    EXPECT_EQ(copy.Ids(), (std::vector<WORD>{1, 2, 3}));
    EXPECT_EQ(copy.Export(0), three.Export(0));
    EXPECT_EQ(copy.Get(3).name, "ccc");

    // Remove and get by the low 16 bits of the id; missing ids are 72.
    EXPECT_TRUE(_PX3RemovePSDResource(copy.get(), 0x10002, 0));
    EXPECT_EQ(copy.Ids(), (std::vector<WORD>{1, 3}));
    EXPECT_FALSE(_PX3RemovePSDResource(copy.get(), 2, 0));
    EXPECT_EQ(_PX3GetLastError(), 72);
    Manager::Resource r = copy.Get(2);
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.error, 72);
    EXPECT_TRUE(r.data.empty());

    // Null arguments.
    HGLOBAL data = nullptr, name = nullptr;
    int length = 0, nameLength = 0;
    EXPECT_FALSE(_PX3GetPSDResource(copy.get(), 1, &data, nullptr, &name, &nameLength, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3GetPSDResource(nullptr, 1, &data, &length, &name, &nameLength, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3AddPSDResource(copy.get(), 1, nullptr, 0, "x", 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3FillPSDResourceManagerFromByteArray(copy.get(), nullptr, 10, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3CopyPSDResourceManager(nullptr, copy.get(), 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3DestroyPSDResourceManager(nullptr));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

// A JPEG that exiftool gave IPTC data and a copyright flag: the manager reads
// the records of its APP13 block in exiftool's order with exiftool's sizes,
// and a block we export, written into a new JPEG, is read back by exiftool.
TEST(PhotoshopResources, JpegBlocksAgainstExiftool) {
    pxtest::TempDir dir;
    const std::string jpg = dir.File("a.jpg");
    pxtest::Bytes plain = pxtest::RunTool("cjpeg -quality 80 {in} > {out}", pxtest::MakePnm(16, 8, 3));
    ASSERT_FALSE(plain.empty());
    pxtest::WriteFileBytes(jpg, plain);
    ASSERT_EQ(pxtest::RunCommand("exiftool -q -overwrite_original -IPTC:Keywords=one -IPTC:Keywords=two "
                                 "-IPTC:City=Paris -Photoshop:CopyrightFlag=True " + jpg),
              0);
    std::string listing;
    ASSERT_EQ(pxtest::RunCommand("exiftool -v3 " + jpg, &listing), 0);
    // exiftool -v3 lists the Photoshop directory's resources one level in:
    // "  | - Tag 0x0404 (33 bytes):".
    std::vector<std::pair<int, int>> wanted;  // id, data length
    const std::regex resource(R"(^  \| - Tag 0x([0-9a-f]{4}) \((\d+) bytes)");
    std::istringstream lines(listing);
    bool inPhotoshop = false;
    for (std::string l; std::getline(lines, l);) {
        if (l.find("+ [Photoshop directory") != std::string::npos) inPhotoshop = true;
        else if (l.rfind("  |", 0) != 0) inPhotoshop = false;
        std::smatch match;
        if (inPhotoshop && std::regex_search(l, match, resource))
            wanted.push_back({std::stoi(match[1].str(), nullptr, 16), std::stoi(match[2].str())});
    }
    ASSERT_GE(wanted.size(), 2u) << listing;
    HPX3IO src = _PX3OpenFileSource(jpg.c_str());
    Manager m;
    ASSERT_TRUE(_PX3FillPSDResourceManagerFromSource(m.get(), src, 0, 0)) << _PX3GetLastError();
    _PX3CloseSource(src);
    std::vector<WORD> ids = m.Ids();
    ASSERT_EQ(ids.size(), wanted.size()) << listing;
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(ids[i], wanted[i].first);
        // Our data lengths include the pad byte of odd-sized resources.
        size_t got = m.Get(ids[i]).data.size();
        EXPECT_TRUE(got == size_t(wanted[i].second) || got == size_t(wanted[i].second) + 1) << ids[i];
    }

    // Our block with the identifier as the APP13 of a new file.
    Bytes block = m.Export(2);
    ASSERT_FALSE(block.empty());
    const std::string ours = dir.File("ours.jpg");
    pxtest::WriteFileBytes(ours, pxtest::InsertSegment(plain, 0xED, block));
    std::string keywords;
    ASSERT_EQ(pxtest::RunCommand("exiftool -s -s -s -IPTC:Keywords -IPTC:City -Photoshop:CopyrightFlag " + ours,
                                 &keywords),
              0);
    EXPECT_EQ(keywords, "one, two\nParis\nTrue\n");
}

// A JPEG without a Photoshop block: FALSE with error 0, and the manager
// emptied. Unknown data, or no source: 5.
TEST(PhotoshopResources, SourcesWithoutABlock) {
    const pxtest::Bytes plain = pxtest::DataFile("libcodecs/data/rgb8.jpg");
    Manager m, records;
    ASSERT_TRUE(records.Fill(Join({Record(0x0404, "", {1, 2, 3}), Record(0x040A, "", {1})})));
    const pxtest::Bytes tagged = pxtest::InsertSegment(plain, 0xED, records.Export(2));
    HPX3IO source = _PX3OpenMemorySource(tagged.data(), UINT32(tagged.size()));
    ASSERT_TRUE(_PX3FillPSDResourceManagerFromSource(m.get(), source, 0, 0)) << _PX3GetLastError();
    _PX3CloseSource(source);
    ASSERT_EQ(m.Ids(), (std::vector<WORD>{0x0404, 0x040A}));

    HPX3IO none = _PX3OpenMemorySource(plain.data(), UINT32(plain.size()));
    EXPECT_FALSE(_PX3FillPSDResourceManagerFromSource(m.get(), none, 0, 0));
    EXPECT_EQ(_PX3GetLastError(), 0);
    EXPECT_TRUE(m.Ids().empty());
    _PX3CloseSource(none);
    Bytes junk(64, 0x33);
    HPX3IO other = _PX3OpenMemorySource(junk.data(), UINT32(junk.size()));
    EXPECT_FALSE(_PX3FillPSDResourceManagerFromSource(m.get(), other, 0, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    _PX3CloseSource(other);
    EXPECT_FALSE(_PX3FillPSDResourceManagerFromSource(m.get(), nullptr, 0, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

}  // namespace
