/*
 * Reads IPTC datasets into a map and writes them back as IIM bytes. CPXIPTCMain gets its bytes
 * from an image's Photoshop block or straight from the caller, and CPXIPTCParse splits them into
 * values keyed by record, dataset and repeat index. The map owns the value blocks, so it has to be
 * emptied through ClearIptcMap. CopyToWriter turns the map into text entries of an IptcWriter,
 * whose Export sorts and serialises them, and ExportAndReplaceIptcData puts that result into an
 * existing Photoshop block.
 */
#include "libcodecs/metadata/iptc.h"

#include "core/byte_order.h"
#include "core/caller_memory.h"
#include "core/errors.h"
#include "libcodecs/metadata/photoshop_resources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr uint8_t kTagMarker = 0x1C;
constexpr uint32_t kDatasetHeader = 5;
// The 5 plain header bytes followed by a 32-bit size.
constexpr uint32_t kExtendedDatasetHeader = 9;
constexpr uint16_t kExtendedLengthBit = 0x8000;
// The 8BIM record header of the writer's block: signature, id 0x0404, an
// empty name and the high half of the 32-bit size.
constexpr uint8_t kIptcRecordHeader[10] = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, 0, 0};
// That header with the size's low half.
constexpr uint32_t kIptcRecordHeaderLength = 12;
constexpr uint32_t kMaxDatasetLength = 0xFFFF;

struct NameRow {
    const char *name;
    uint32_t dataset;
};

// The names the text listing uses ("City " keeps its blank).
constexpr NameRow kIptcNameTable[] = {
    {"By-line", 80},      {"By-line title", 85},
    {"Credits", 110},     {"Source", 115},
    {"Object name", 5},   {"Date created", 55},
    {"City ", 90},        {"State", 95},
    {"Country", 101},     {"Original transmission reference", 103},
    {"Copyright", 116},   {"Caption", 120},
    {"Caption writer", 122}, {"Headline", 105},
    {"Special instructions", 40}, {"Category", 15},
    {"Supplemental categories", 20}, {"Keywords", 25},
};

// A value as text: its bytes up to the first zero byte, never past its count.
std::string ValueText(const IptcValue &v) {
    // The value block has no terminator of its own, so the search for a zero is bounded by count.
    const char *p = static_cast<const char *>(v.bytes);
    if (!p) return std::string();
    const void *zero = std::memchr(p, 0, v.count);
    return std::string(p, zero ? static_cast<const char *>(zero) - p : v.count);
}

}  // namespace

IptcKey::IptcKey(uint32_t r, uint32_t d, uint32_t i) : record(r), dataset(d), index(i) {
    char buffer[40];
    // Three signed 32-bit numbers take at most 11 characters apiece; with two commas and the NUL
    // that is 36 of the 40 bytes.
    std::snprintf(buffer, sizeof buffer, "%d,%d,%d", static_cast<int>(r), static_cast<int>(d), static_cast<int>(i));
    text = buffer;
}

// A null result makes GetTagList leave the dataset out of its named listing.
const char *IptcDatasetName(uint32_t dataset) {
    for (const NameRow &row : kIptcNameTable)
        if (row.dataset == dataset) return row.name;
    return nullptr;
}

// The map's own destructor would not release the value blocks, so they are freed here before the
// entries go.
void ClearIptcMap(IptcMap &map) {
    for (auto &entry : map)
        if (entry.second.bytes) GlobalFree(entry.second.bytes);
    map.clear();
}

CPXIPTCMain::~CPXIPTCMain() { ClearIptcMap(map); }

// Replaces whatever the map held, even when the parse then fails. A trace: 1C 02 50 00 03 41 42 43
// has record 2, dataset 80 and size 3, so the value is "ABC" under the key 2,80,0, and the
// position goes from 0 to 5 to 8, the end.
BOOL CPXIPTCParse::Parse(const uint8_t *data, uint32_t length, bool isResourceBlock) {
    error = kErrNone;
    ClearIptcMap(map_);
    // Declared outside the branch because data may be pointed into a record of this list and is
    // read until the end of the method.
    PsdResourceList records;
    if (isResourceBlock) {
        PsdResourceParser parser(records);
        // Other resources are stepped over without being stored, so a large block costs no copies
        // of them.
        parser.wanted = {kPsdIptcResource};
        if (!parser.Parse(data, length, true)) {
            error = parser.error;
            return FALSE;
        }
        const PsdResourceRecord *r = records.Find(kPsdIptcResource);
        if (!r) {
            error = kErrIptcNothingParsed;
            return FALSE;
        }
        // The scan covers the record's data only: its 8BIM header (a size of
        // 7170 is the bytes 1C 02) must not start a dataset.
        data = r->Data();
        length = r->DataLength();
    }
    // Null data counts as empty input and ends in kErrIptcNothingParsed.
    if (!data) length = 0;
    uint32_t position = 0;
    while (position + 1 < length && !(data[position] == kTagMarker && data[position + 1] == 0x02)) ++position;
    // No start was found; moving to the end keeps the loop below from running.
    if (position + 1 >= length) position = length;
    while (position < length && data[position] == kTagMarker) {
        if (length - position < kDatasetHeader) break;
        const uint32_t record = data[position + 1];
        const uint32_t dataset = data[position + 2];
        const uint16_t field = ReadBE16(data + position + 3);
        uint64_t size = field;
        uint32_t header = kDatasetHeader;
        // With the top bit set, the size is in the four bytes after this field, and the field's
        // other bits are not used.
        if (field & kExtendedLengthBit) {
            if (length - position < kExtendedDatasetHeader) break;
            size = ReadBE32(data + position + 5);
            header = kExtendedDatasetHeader;
        }
        position += header;
        // A length past the end is cut to the end.
        size = std::min<uint64_t>(size, length - position);
        IptcValue value;
        value.count = static_cast<uint32_t>(size);
        // An empty value keeps a null block and a count of 0 but still gets its own map entry.
        if (size) {
            value.bytes = AllocCallerBlock(size);
            if (!value.bytes) {
                // Values read so far are given up too, so the caller does not mistake a partial
                // map for a full one.
                ClearIptcMap(map_);
                error = kErrNoMemory;
                return FALSE;
            }
            std::memcpy(value.bytes, data + position, static_cast<size_t>(size));
        }
        // Repeats of a dataset take the next free index: two keywords in record 2 become 2,25,0
        // and 2,25,1, in file order.
        uint32_t index = 0;
        while (map_.count(IptcKey(record, dataset, index))) ++index;
        map_.emplace(IptcKey(record, dataset, index), value);
        position += static_cast<uint32_t>(size);
    }
    if (map_.empty()) {
        error = kErrIptcNothingParsed;
        return FALSE;
    }
    return TRUE;
}

// Failing to get a block leaves the map as it was; once Parse is reached, the old datasets are
// gone.
BOOL CPXIPTCMain::ReadFromSource(CPXIO &io, UINT32 page, CPXThreadState &state) {
    error = kErrNone;
    PsdResourceManager manager;
    std::vector<uint8_t> block;
    if (!manager.ReadBlock(io, page, state, block)) {
        // A JPEG without a Photoshop block has nothing to read (error 0).
        error = manager.error;
        return FALSE;
    }
    CPXIPTCParse parse(map);
    BOOL ok = parse.Parse(block.data(), static_cast<uint32_t>(block.size()), true);
    error = parse.error;
    return ok;
}

BOOL CPXIPTCMain::ReadFromBytes(const BYTE *iim, UINT32 length) {
    CPXIPTCParse parse(map);
    BOOL ok = parse.Parse(iim, length, false);
    error = parse.error;
    return ok;
}

// Returns TRUE in every case; callers must look at error to tell a missing dataset or a failed
// allocation from success. A dataset that exists but is empty gives a null block, length 0 and
// kErrNone.
BOOL CPXIPTCMain::GetTag(UINT32 record, UINT32 dataset, UINT32 index, HGLOBAL *data, int *length) {
    error = kErrNone;
    *data = nullptr;
    *length = 0;
    auto it = map.find(IptcKey(record, dataset, index));
    if (it == map.end()) {
        error = kErrIptcDatasetMissing;
        return TRUE;
    }
    if (it->second.count) {
        // The caller gets a separate copy, as the map goes on owning its block and frees it later.
        HGLOBAL copy = AllocCallerBlock(it->second.count);
        if (!copy) {
            error = kErrNoMemory;
            return TRUE;
        }
        std::memcpy(copy, it->second.bytes, it->second.count);
        *data = copy;
    }
    *length = static_cast<int>(it->second.count);
    return TRUE;
}

// Without flag 0x100 the list has one line of numbers per dataset, such as "2,80,0"; with it,
// lines such as "By-line, ABC". Like GetTag it returns TRUE even on failure and reports through
// error.
BOOL CPXIPTCMain::GetTagList(char **text, int *length, UINT32 flags) {
    error = kErrNone;
    *text = nullptr;
    *length = 0;
    std::string listing;
    for (const auto &entry : map) {
        if (!(flags & 0x100)) {
            listing += entry.first.text + "\n";
            continue;
        }
        const char *name = IptcDatasetName(entry.first.dataset);
        if (name) listing += std::string(name) + ", " + ValueText(entry.second) + "\n";
    }
    // The length handed out is one more than the text and must still fit an int, hence the
    // comparison with >=.
    if (listing.size() >= static_cast<size_t>(std::numeric_limits<int>::max())) {
        error = kErrUnsupported;
        return TRUE;
    }
    HGLOBAL block = AllocCallerBlock(listing.size() + 1);
    if (!block) {
        error = kErrNoMemory;
        return TRUE;
    }
    std::memcpy(block, listing.data(), listing.size());
    *text = static_cast<char *>(block);
    // The length counts the terminating zero.
    *length = static_cast<int>(listing.size() + 1);
    return TRUE;
}

// Replaces the writer's entries. Values pass as text, so one with a zero byte inside is carried
// only up to that byte. Parse takes record and dataset from single bytes, so the casts lose
// nothing from its keys.
BOOL CPXIPTCMain::CopyToWriter(IptcWriter &writer) {
    error = kErrNone;
    writer.entries.clear();
    for (const auto &entry : map) {
        writer.entries.push_back({ValueText(entry.second), static_cast<uint8_t>(entry.first.record),
                                  static_cast<uint8_t>(entry.first.dataset)});
    }
    return TRUE;
}

void IptcWriter::AddString(UINT32 record, UINT32 dataset, const char *text) {
    error = kErrNone;
    entries.push_back({text ? text : "", static_cast<uint8_t>(record), static_cast<uint8_t>(dataset)});
}

// Works in two passes: the first checks and adds up the sizes, the second writes into a block of
// exactly that size. The sort reorders the writer's own entries, so they stay sorted after the
// call.
BOOL IptcWriter::Export(HGLOBAL *data, UINT32 *length, UINT32 flags) {
    error = kErrNone;
    *data = nullptr;
    *length = 0;
    if (entries.empty()) {
        error = kErrBadArgument;
        return FALSE;
    }
    // Entries of one record and dataset keep the order they were added in.
    std::stable_sort(entries.begin(), entries.end(), [](const IptcWriterEntry &a, const IptcWriterEntry &b) {
        return a.record != b.record ? a.record < b.record : a.dataset < b.dataset;
    });
    uint64_t iim = 0;
    for (const IptcWriterEntry &e : entries) {
        if (e.text.size() > kMaxDatasetLength) {
            error = kErrBadArgument;
            return FALSE;
        }
        iim += kDatasetHeader + e.text.size();
    }
    // A set flag bit leaves its part out, so flags of 0 write all three wrappers.
    const bool identifier = !(flags & 1), recordHeader = !(flags & 2), sizeField = !(flags & 4);
    // The size field holds 16 bits (the 8BIM header's high half is written
    // as 0): larger IIM data could not be described, so it is refused.
    if (sizeField && iim > 0xFFFF) {
        error = kErrBadArgument;
        return FALSE;
    }
    uint64_t total = iim + (identifier ? kPhotoshopIdentifierBytes : 0) + (recordHeader ? sizeof kIptcRecordHeader : 0) +
                     (sizeField ? 2 : 0);
    // The pad byte is counted in the block but not in the size field: a 4-character value makes 9
    // IIM bytes, and with flags 1 the total is 10 + 2 + 9 = 21, raised to 22, while the field says
    // 9.
    total += total & 1;
    HGLOBAL block = AllocCallerBlock(total);
    if (!block) {
        error = kErrNoMemory;
        return FALSE;
    }
    uint8_t *p = static_cast<uint8_t *>(block);
    if (identifier) {
        std::memcpy(p, kPhotoshopIdentifier, kPhotoshopIdentifierBytes);
        p += kPhotoshopIdentifierBytes;
    }
    if (recordHeader) {
        std::memcpy(p, kIptcRecordHeader, sizeof kIptcRecordHeader);
        p += sizeof kIptcRecordHeader;
    }
    if (sizeField) {
        WriteBE16(p, static_cast<uint16_t>(iim));
        p += 2;
    }
    for (const IptcWriterEntry &e : entries) {
        p[0] = kTagMarker;
        p[1] = e.record;
        p[2] = e.dataset;
        WriteBE16(p + 3, static_cast<uint16_t>(e.text.size()));
        std::memcpy(p + kDatasetHeader, e.text.data(), e.text.size());
        p += kDatasetHeader + e.text.size();
    }
    *data = block;
    *length = static_cast<UINT32>(total);
    return TRUE;
}

// Parses the block into records, drops the IPTC record, appends the writer's and joins everything
// again. The block must hold at least one readable record, but it need not hold an IPTC one. error
// is written only on failure.
BOOL ExportAndReplaceIptcData(IptcWriter &writer, const BYTE *block, UINT32 blockLength, HGLOBAL *out,
                              UINT32 *outLength, int &error) {
    *out = nullptr;
    *outLength = 0;
    PsdResourceList list;
    PsdResourceParser parser(list);
    if (!parser.Parse(block, blockLength, true)) {
        error = parser.error;
        return FALSE;
    }
    list.Remove(kPsdIptcResource);
    HGLOBAL iptc = nullptr;
    UINT32 iptcLength = 0;
    // Flag 1 leaves out the identifier: a single record is wanted here, and ExportBlock puts the
    // identifier in front of the whole block at the end.
    if (!writer.Export(&iptc, &iptcLength, 1)) {
        error = writer.error;
        return FALSE;
    }
    // The exported bytes are already a complete record; the header length of 12 marks where its
    // data begins.
    BOOL added = parser.AddRecord(static_cast<const uint8_t *>(iptc), iptcLength, kPsdIptcResource,
                                  kIptcRecordHeaderLength);
    // Released before the outcome is tested, so both paths free it.
    GlobalFree(iptc);
    if (!added) {
        error = parser.error;
        return FALSE;
    }
    HGLOBAL result = nullptr;
    int resultLength = 0;
    if (!parser.ExportBlock(&result, &resultLength, 1)) {
        error = parser.error;
        return FALSE;
    }
    *out = result;
    *outLength = static_cast<UINT32>(resultLength);
    return TRUE;
}
