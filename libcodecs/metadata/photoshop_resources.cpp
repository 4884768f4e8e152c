/*
 * Splits Photoshop resource blocks into records, edits the list and joins it into a block again.
 * PsdResourceParser looks for 8BIM signatures and keeps a record's bytes whole, header and padding
 * included, so exporting is plain concatenation of those bytes. PsdResourceManager works on top of
 * it: ReadBlock digs the block out of a JPEG, PSD or TIFF source, the Fill methods parse it into
 * the manager's list, and the remaining methods query, change, copy or export that list. Failures
 * are reported through error beside a FALSE or null result.
 */
#include "libcodecs/metadata/photoshop_resources.h"

#include "codecs/detect/file_type.h"
#include "codecs/psd/psd_codec.h"
#include "core/byte_order.h"
#include "core/caller_memory.h"
#include "core/checked_size.h"
#include "core/debug.h"
#include "core/errors.h"
#include "libcodecs/jpeg/jpeg_reader.h"
#include "libcodecs/tiff/tiff_codec.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr uint8_t kSignature[4] = {'8', 'B', 'I', 'M'};
constexpr int kPhotoshopJpegMarker = 0xED;  // APP13
constexpr UINT32 kPhotoshopTiffTag = 34377;
// Stored input marker records start with 4 zero bytes before the payload.
constexpr uint32_t kMarkerRecordPrefix = 4;
constexpr uint32_t kMaxNameLength = 255;

// A copy of `bytes` handed to a caller; null (error 1) when it cannot be had.
HGLOBAL CallerCopy(const void *bytes, uint64_t length) {
    HGLOBAL block = AllocCallerBlock(length);
    if (block && length) std::memcpy(block, bytes, static_cast<size_t>(length));
    return block;
}

// An exported block: its length goes out as an int, and 0 bytes is nothing.
HGLOBAL ExportBlockOf(uint64_t total) {
    // Null stands for an empty total, one too large for an int and a failed allocation alike; the
    // exporters report all three as kErrNoMemory.
    return (total && total <= uint64_t(std::numeric_limits<int>::max())) ? AllocCallerBlock(total) : nullptr;
}

}  // namespace

// Reads the size field, the last four bytes of the header. It gives the size before padding: a
// resource of 5 bytes is stored with 6 data bytes, yet this returns 5. A record whose bytes do not
// cover its header gives 0.
uint32_t PsdResourceRecord::DeclaredLength() const {
    return headerLength >= 4 && raw.Size() >= int(headerLength) ? ReadBE32(raw.Data() + headerLength - 4) : 0;
}

// Returns the first record with this id, or null. The list keeps ownership, so the pointer is good
// only until that record is removed or the list is cleared.
PsdResourceRecord *PsdResourceList::Find(uint16_t id) const {
    for (const auto &r : records_)
        if (r->id == id) return r.get();
    return nullptr;
}

// Takes out the first match only; later records with the same id stay in the list.
bool PsdResourceList::Remove(uint16_t id) {
    auto it = std::find_if(records_.begin(), records_.end(), [id](const auto &r) { return r->id == id; });
    if (it == records_.end()) return false;
    records_.erase(it);
    return true;
}

// The buffer must have room for RawBytes() bytes; both exporters size theirs from that sum.
void PsdResourceList::CopyRawTo(uint8_t *out) const {
    for (const auto &r : records_) {
        if (r->raw.Size()) std::memcpy(out, r->raw.Data(), static_cast<size_t>(r->raw.Size()));
        out += r->raw.Size();
    }
}

// Summed in 64 bits so that a total beyond the int range is still seen and refused by
// ExportBlockOf.
uint64_t PsdResourceList::RawBytes() const {
    uint64_t total = 0;
    for (const auto &r : records_) total += static_cast<uint64_t>(r->raw.Size());
    return total;
}

// Reads records until the block ends or one cannot be read. With store false it only checks the
// block and the list stays empty. Bytes that head no record are tolerated after a good one: a
// 12-byte record followed by 3 stray bytes gives result 0, then 1, and TRUE.
BOOL PsdResourceParser::Parse(const uint8_t *block, uint32_t length, bool store) {
    error = kErrNone;
    list_.Clear();
    if (!block) {
        error = kErrBadArgument;
        return FALSE;
    }
    if (length <= 4) {
        error = kErrNoRecords;
        return FALSE;
    }
    uint32_t position = 0;
    int result = 0;
    bool parsedOne = false;
    while (position != length) {
        result = ParseRecord(block, length, store, position);
        if (result != 0) break;
        parsedOne = true;
    }
    // After a good record, running out of signatures (1) or a size past the end (3) just ends the
    // list. A header cut short or a failed copy (2) fails the call, though records stored before
    // it remain in the list.
    if (parsedOne && (result == 0 || result == 1 || result == 3)) return TRUE;
    // A memory error set by ParseRecord is kept; otherwise the block simply had no usable records.
    error = error ? error : kErrNoRecords;
    return FALSE;
}

// Returns 0 for a record read or stepped over, 1 when no signature is left, 2 for a cut header or
// a record that cannot be stored, and 3 for a size past the end of the block. Only after 0 does
// position stand at the end of a record. Bytes before a signature are skipped, which also passes
// over a leading "Photoshop 3.0".
int PsdResourceParser::ParseRecord(const uint8_t *block, uint32_t length, bool store, uint32_t &position) {
    // A signature in the last four bytes could head no record: it is not
    // looked for.
    while (uint64_t(position) + 4 < length && std::memcmp(block + position, kSignature, 4) != 0) ++position;
    if (uint64_t(position) + 4 >= length) return 1;
    const uint32_t start = position;
    position += 4;
    // Length checks in this method subtract the position from the length instead of adding to the
    // position, so they cannot wrap.
    if (length - position < 2) return 2;
    const uint16_t id = ReadBE16(block + position);
    position += 2;
    if (length - position < 1) return 2;
    const uint32_t n = block[position];
    std::string name;
    if (n == 0) {
        // The length byte and one pad byte keep the field even.
        if (length - position < 2) return 2;
        position += 2;
    } else {
        // n characters, and a pad byte when n is even.
        const uint32_t field = (n % 2 == 0) ? n + 1 : n;
        // The length byte is not yet counted in position, hence the extra 1. A name of 4
        // characters has a field of 5 and moves position by 6; one of 3 has a field of 3 and moves
        // it by 4.
        if (length - position - 1 < field) return 2;
        name.assign(reinterpret_cast<const char *>(block + position + 1), n);
        position += 1 + field;
    }
    if (length - position < 4) return 2;
    // Held in 64 bits because rounding 0xFFFFFFFF up to even would wrap to 0 in 32 bits and pass
    // the check below.
    uint64_t size = ReadBE32(block + position);
    position += 4;
    size += size & 1;  // the pad byte counts as data from here on
    if (size > length - position) {
        DebugMessage(2, "Found bad IPTC data resource (len exceeds block end). ID=%d\n", static_cast<int>(id));
        return 3;
    }
    // An empty wanted list keeps every id.
    const bool keep = wanted.empty() || std::find(wanted.begin(), wanted.end(), uint32_t(id)) != wanted.end();
    if (store && keep) {
        // Covers signature, id, name field and size, so it varies with the name: 12 bytes without
        // one, 14 for a name of 3 characters.
        const uint32_t header = position - start;
        const uint64_t raw = header + size;
        if (raw > uint64_t(std::numeric_limits<int>::max())) {
            error = kErrNoMemory;
            return 2;
        }
        auto record = std::make_unique<PsdResourceRecord>();
        record->id = id;
        record->headerLength = header;
        record->name = std::move(name);
        // Stored from the signature on, not just the data, so that an export repeats the record
        // byte for byte.
        if (!record->raw.SetFromBuffer(block + start, static_cast<int>(raw))) {
            error = kErrNoMemory;
            return 2;
        }
        list_.Add(std::move(record));
    }
    // Records that are not kept are stepped over too, so the scan does not take an 8BIM inside
    // their data for a new record.
    position += static_cast<uint32_t>(size);
    return 0;
}

int PsdResourceParser::Count() {
    error = kErrNone;
    return static_cast<int>(list_.Count());
}

// Reports a missing id as kErrBadArgument, while the manager's methods use kErrPsdResourceNotFound
// for the same case.
PsdResourceRecord *PsdResourceParser::Find(uint16_t id) {
    error = kErrNone;
    PsdResourceRecord *r = list_.Find(id);
    if (!r) error = kErrBadArgument;
    return r;
}

BOOL PsdResourceParser::Remove(uint16_t id) {
    error = kErrNone;
    if (list_.Remove(id)) return TRUE;
    error = kErrBadArgument;
    return FALSE;
}

// Takes a complete record, header and padding included, and does not check it: headerLength must
// match the bytes, or the data will be looked for in the wrong place. The record's name is left
// empty even if the bytes contain one.
BOOL PsdResourceParser::AddRecord(const uint8_t *bytes, uint32_t length, uint16_t id, uint32_t headerLength) {
    error = kErrNone;
    auto record = std::make_unique<PsdResourceRecord>();
    record->id = id;
    record->headerLength = headerLength;
    if (length > uint32_t(std::numeric_limits<int>::max()) ||
        (length && !record->raw.SetFromBuffer(bytes, static_cast<int>(length)))) {
        error = kErrNoMemory;
        return FALSE;
    }
    list_.Add(std::move(record));
    return TRUE;
}

// Bit 0 of the flags puts the "Photoshop 3.0" identifier in front. With no records and no
// identifier there is nothing to write, and the call fails.
BOOL PsdResourceParser::ExportBlock(HGLOBAL *block, int *length, UINT32 flags) {
    error = kErrNone;
    *block = nullptr;
    *length = 0;
    const uint64_t prefix = (flags & 1) ? kPhotoshopIdentifierBytes : 0;
    const uint64_t total = prefix + list_.RawBytes();
    HGLOBAL out = ExportBlockOf(total);
    if (!out) {
        error = kErrNoMemory;
        return FALSE;
    }
    uint8_t *p = static_cast<uint8_t *>(out);
    if (prefix) std::memcpy(p, kPhotoshopIdentifier, kPhotoshopIdentifierBytes);
    p += prefix;
    list_.CopyRawTo(p);
    *block = out;
    *length = static_cast<int>(total);
    return TRUE;
}

// Builds a record from its parts. The fixed 11 bytes are signature, id, name length and size. With
// the name "ab" and 5 data bytes the header is 2 + 1 + 11 = 14 and the record 14 + 5 + 1 = 20
// bytes. Null means it was too large or memory ran out.
std::unique_ptr<PsdResourceRecord> MakePsdResourceRecord(uint16_t id, const uint8_t *data, uint32_t length,
                                                         const std::string &name) {
    // The name's length is stored in one byte, so at most 255 characters go into the record's
    // bytes.
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(name.size(), kMaxNameLength));
    const uint32_t header = n + (n % 2 == 0 ? 1 : 0) + 11;
    const uint64_t raw = uint64_t(header) + length + (length & 1);
    if (raw > uint64_t(std::numeric_limits<int>::max())) return nullptr;
    auto record = std::make_unique<PsdResourceRecord>();
    record->id = id;
    record->headerLength = header;
    record->name = name;
    uint8_t *p = record->raw.SetSize(static_cast<int>(raw));
    if (!p) return nullptr;
    // The pad bytes after the name and the data are not written separately; this makes them zero.
    std::memset(p, 0, static_cast<size_t>(raw));
    std::memcpy(p, kSignature, 4);
    WriteBE16(p + 4, id);
    p[6] = static_cast<uint8_t>(n);
    std::memcpy(p + 7, name.data(), n);
    // The size field takes the length without the pad byte, as readers round it up themselves.
    WriteBE32(p + header - 4, length);
    if (length) std::memcpy(p + header, data, length);
    return record;
}

// Bit 0 of the flags asks for a check only: the result tells whether the block is readable, and
// the list ends up empty.
BOOL PsdResourceManager::FillFromBytes(const uint8_t *block, uint32_t length, UINT32 flags) {
    list.Clear();
    PsdResourceParser parser(list);
    BOOL ok = parser.Parse(block, length, (flags & 1) == 0);
    error = parser.error;
    return ok;
}

// Delivers the resource block without any file wrapper around it. The page matters for TIFF only.
// An unsupported file type gives kErrBadArgument.
BOOL PsdResourceManager::ReadBlock(CPXIO &io, UINT32 page, CPXThreadState &state, std::vector<uint8_t> &block) {
    block.clear();
    FileTypeGuesser guesser;
    const FileTypeCode type = guesser.Guess(io);
    error = guesser.error;
    if (!io.Seek(0, 0)) {
        error = kErrRead;
        return FALSE;
    }
    switch (type) {
    case kFileJpeg: {
        JpegReader reader(state);
        JpegHeaderInfo info;
        BOOL ok = reader.ReadHeader(io, info);
        error = reader.error;
        if (!ok) return FALSE;
        // The header read above leaves the file's markers in the thread state, not in the reader.
        const PXPtrVector<CFileDataTag> &markers = state.jpeg.inputMarkers;
        for (int i = 0; i < markers.Count(); ++i) {
            const CFileDataTag *tag = markers.At(i);
            if (tag->id != static_cast<UINT32>(kPhotoshopJpegMarker)) continue;
            // Guarantees that the comparison and the copy below stay inside the record. A marker
            // with nothing after the identifier passes and gives an empty block.
            if (tag->data.Size() < int(kMarkerRecordPrefix + kPhotoshopIdentifierBytes)) continue;
            const uint32_t payload = static_cast<uint32_t>(tag->data.Size()) - kMarkerRecordPrefix;
            const uint8_t *p = tag->data.Data() + kMarkerRecordPrefix;
            if (std::memcmp(p, kPhotoshopIdentifier, 13) != 0) continue;
            // Only the first such marker is read (a block split over several
            // APP13 markers is not joined).
            block.assign(p + kPhotoshopIdentifierBytes, p + payload);
            return TRUE;
        }
        // No Photoshop marker was found; error stays as the successful header read left it.
        return FALSE;
    }
    case kFilePsd: {
        PsdCodec codec(state);
        UINT32 width = 0, height = 0, mode = 0;
        BOOL ok = codec.ReadHeader(io, &width, &height, &mode, nullptr);
        error = codec.error;
        if (!ok) return FALSE;
        // The bytes belong to the local codec, so they are copied out before it goes away.
        block.assign(codec.resources.Data(), codec.resources.Data() + codec.resources.Size());
        return TRUE;
    }
    case kFileTiff: {
        TiffCodec codec;
        PXArray<uint8_t> bytes;
        BOOL ok = codec.ReadTagBlock(io, static_cast<int>(page), kPhotoshopTiffTag, bytes);
        error = codec.error;
        if (!ok) return FALSE;
        block.assign(bytes.Data(), bytes.Data() + bytes.Size());
        return TRUE;
    }
    default: error = kErrBadArgument; return FALSE;
    }
}

BOOL PsdResourceManager::FillFromSource(CPXIO &io, UINT32 page, UINT32 flags, CPXThreadState &state) {
    // Cleared first, so a source that cannot be read leaves an empty list and not the previous
    // one's resources.
    list.Clear();
    std::vector<uint8_t> block;
    if (!ReadBlock(io, page, state, block)) return FALSE;
    return FillFromBytes(block.data(), static_cast<uint32_t>(block.size()), flags);
}

// Does not look for an existing resource with the same id; to replace one, call RemoveResource
// first. Null data is refused even with a length of 0.
BOOL PsdResourceManager::AddResource(UINT32 id, const BYTE *data, UINT32 length, const char *name) {
    error = kErrNone;
    if (!data) {
        error = kErrBadArgument;
        return FALSE;
    }
    auto record = MakePsdResourceRecord(static_cast<uint16_t>(id), data, length, name ? name : "");
    if (!record) {
        error = kErrNoMemory;
        return FALSE;
    }
    list.Add(std::move(record));
    return TRUE;
}

// Hands out separate copies of data and name. A resource without data, or without a name, still
// succeeds with a null block and length 0 for that part.
BOOL PsdResourceManager::GetResource(UINT32 id, HGLOBAL *data, int *length, HGLOBAL *name, int *nameLength) {
    error = kErrNone;
    *data = nullptr;
    *length = 0;
    *name = nullptr;
    *nameLength = 0;
    const PsdResourceRecord *r = list.Find(static_cast<uint16_t>(id));
    if (!r) {
        error = kErrPsdResourceNotFound;
        return FALSE;
    }
    // An odd-sized resource comes back with its pad byte.
    const uint32_t n = r->DataLength();
    HGLOBAL bytes = nullptr;
    if (n) {
        bytes = CallerCopy(r->Data(), n);
        if (!bytes) {
            error = kErrNoMemory;
            return FALSE;
        }
    }
    if (!r->name.empty()) {
        HGLOBAL text = AllocCallerBlock(uint64_t(r->name.size()) + 1);
        if (!text) {
            // The data copy has not been handed out yet, so it must be freed here or it would be
            // lost.
            if (bytes) GlobalFree(bytes);
            error = kErrNoMemory;
            return FALSE;
        }
        std::memcpy(text, r->name.data(), r->name.size());
        *name = text;
        *nameLength = static_cast<int>(r->name.size());
    }
    *data = bytes;
    *length = static_cast<int>(n);
    return TRUE;
}

// Gives one 16-bit id per record, so an id held twice is listed twice. The count is in ids, not
// bytes.
BOOL PsdResourceManager::GetIdList(HGLOBAL *ids, int *count) {
    error = kErrNone;
    *ids = nullptr;
    *count = 0;
    // An empty manager gives no block and a count of 0.
    if (list.Count() == 0) return TRUE;
    HGLOBAL block = AllocCallerBlock(2 * uint64_t(list.Count()));
    if (!block) {
        error = kErrNoMemory;
        return FALSE;
    }
    WORD *out = static_cast<WORD *>(block);
    for (size_t i = 0; i < list.Count(); ++i) out[i] = list.At(i).id;
    *ids = block;
    *count = static_cast<int>(list.Count());
    return TRUE;
}

BOOL PsdResourceManager::RemoveResource(UINT32 id) {
    error = kErrNone;
    if (list.Remove(static_cast<uint16_t>(id))) return TRUE;
    error = kErrPsdResourceNotFound;
    return FALSE;
}

BOOL PsdResourceManager::CopyFrom(const PsdResourceManager &source) {
    error = kErrNone;
    // Without this test, clearing the list would destroy the very records to be copied.
    if (&source == this) return TRUE;
    list.Clear();
    for (size_t i = 0; i < source.list.Count(); ++i) {
        const PsdResourceRecord &r = source.list.At(i);
        // Records are duplicated, not shared, so later changes to one manager do not reach the
        // other.
        auto copy = std::make_unique<PsdResourceRecord>();
        copy->id = r.id;
        copy->headerLength = r.headerLength;
        copy->name = r.name;
        if (r.raw.Size() && !copy->raw.SetFromBuffer(r.raw.Data(), r.raw.Size())) {
            // A failed copy leaves the manager empty instead of half filled.
            list.Clear();
            error = kErrNoMemory;
            return FALSE;
        }
        list.Add(std::move(copy));
    }
    return TRUE;
}

// The flags differ from those of ExportBlock: bit 0 writes a 32-bit size first and bit 1 the
// identifier. With flags 1 and 20 record bytes the total is 24, and the block starts with 00 00 00
// 18.
BOOL PsdResourceManager::Export(HGLOBAL *block, int *length, UINT32 flags) {
    error = kErrNone;
    *block = nullptr;
    *length = 0;
    const uint64_t total = list.RawBytes() + ((flags & 1) ? 4 : 0) + ((flags & 2) ? kPhotoshopIdentifierBytes : 0);
    HGLOBAL out = ExportBlockOf(total);
    if (!out) {
        error = kErrNoMemory;
        return FALSE;
    }
    uint8_t *p = static_cast<uint8_t *>(out);
    if (flags & 1) {
        // The block's whole size, these four bytes included.
        WriteBE32(p, static_cast<uint32_t>(total));
        p += 4;
    }
    if (flags & 2) {
        std::memcpy(p, kPhotoshopIdentifier, kPhotoshopIdentifierBytes);
        p += kPhotoshopIdentifierBytes;
    }
    list.CopyRawTo(p);
    *block = out;
    *length = static_cast<int>(total);
    return TRUE;
}

// Answers a question about a block without keeping anything: query 0 asks whether it holds
// records, query 1 whether it has an IPTC record. error is written only on failure, so the caller
// must set it beforehand.
BOOL ExaminePhotoshopResources(const BYTE *block, UINT32 length, UINT32 query, int &error) {
    if (!block) {
        error = kErrBadArgument;
        return FALSE;
    }
    PsdResourceList list;
    PsdResourceParser parser(list);
    if (!parser.Parse(block, length, true)) {
        error = parser.error;
        return FALSE;
    }
    switch (query) {
    case 0: return list.Count() ? TRUE : FALSE;
    case 1:
        if (list.Find(kPsdIptcResource)) return TRUE;
        error = kErrBadArgument;
        return FALSE;
    default: error = kErrBadArgument; return FALSE;
    }
}
