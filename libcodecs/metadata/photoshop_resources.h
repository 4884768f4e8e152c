// Photoshop image resources: "8BIM" records tagged with a 16-bit id, as JPEG
// APP13 ("Photoshop 3.0"), TIFF tag 34377 and a PSD file's image-resources
// section carry them (Adobe Photoshop File Formats Specification, "Image
// Resource Blocks"). The parser splits a block into records; the manager
// behind the exported resource API fills, edits and exports a list of them.
#ifndef PX_LIBCODECS_METADATA_PHOTOSHOP_RESOURCES_H
#define PX_LIBCODECS_METADATA_PHOTOSHOP_RESOURCES_H

#include "core/containers.h"
#include "core/io/cpxio.h"
#include "core/thread_state.h"
#include "pexilar_win.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr uint16_t kPsdIptcResource = 0x0404;
inline constexpr uint16_t kPsdResolutionResource = 1005;
// "Photoshop 3.0" and its NUL, before the records of an APP13 payload.
inline constexpr char kPhotoshopIdentifier[] = "Photoshop 3.0";
inline constexpr uint32_t kPhotoshopIdentifierBytes = 14;

// One record as stored: raw bytes from the signature to the end of the padded
// data; the data start `headerLength` bytes in.
struct PsdResourceRecord {
    uint16_t id = 0;
    uint32_t headerLength = 0;
    PXArray<uint8_t> raw;
    std::string name;

    const uint8_t *Data() const { return raw.Data() + headerLength; }
    // The data size the record declares (its padded data may be one longer).
    uint32_t DeclaredLength() const;
    uint32_t DataLength() const {
        return static_cast<uint32_t>(raw.Size()) > headerLength ? static_cast<uint32_t>(raw.Size()) - headerLength : 0;
    }
};

// The records in reading or adding order.
class PsdResourceList {
public:
    PsdResourceList() = default;
    PsdResourceList(const PsdResourceList &) = delete;
    PsdResourceList &operator=(const PsdResourceList &) = delete;

    void Clear() { records_.clear(); }
    size_t Count() const { return records_.size(); }
    PsdResourceRecord &At(size_t i) const { return *records_[i]; }
    void Add(std::unique_ptr<PsdResourceRecord> record) { records_.push_back(std::move(record)); }
    // The first record with the id, or null.
    PsdResourceRecord *Find(uint16_t id) const;
    // Removes the first record with the id; false when there is none.
    bool Remove(uint16_t id);
    // The sum of the records' raw sizes, and the raw bytes one after another.
    uint64_t RawBytes() const;
    void CopyRawTo(uint8_t *out) const;

private:
    std::vector<std::unique_ptr<PsdResourceRecord>> records_;
};

// One parse of a block into a list (owned by the caller).
class PsdResourceParser {
public:
    explicit PsdResourceParser(PsdResourceList &list) : list_(list) {}

    std::vector<uint32_t> wanted;  // empty: every id
    int error = 0;

    // Clears the list and fills it with the block's records (only the wanted
    // ids when `store`; nothing is kept without it). Stray bytes between
    // records are skipped; a record running past the block's end is dropped.
    // FALSE with 67 when no well-formed record was found or one was cut short
    // inside its header fields, 5 for a null block.
    BOOL Parse(const uint8_t *block, uint32_t length, bool store);
    int Count();
    PsdResourceRecord *Find(uint16_t id);
    BOOL Remove(uint16_t id);
    // Appends a record made from a copy of `bytes`, with an empty name.
    BOOL AddRecord(const uint8_t *bytes, uint32_t length, uint16_t id, uint32_t headerLength);
    // The records' raw bytes in order, behind "Photoshop 3.0" when flag bit 0
    // is set, as a new GlobalAlloc block.
    BOOL ExportBlock(HGLOBAL *block, int *length, UINT32 flags);

private:
    // 0 a record read (or skipped), 1 no further signature, 2 cut short in its
    // header, 3 its data runs past the end.
    int ParseRecord(const uint8_t *block, uint32_t length, bool store, uint32_t &position);

    PsdResourceList &list_;
};

// The object behind a resource-manager handle.
class PsdResourceManager {
public:
    int error = 0;
    PsdResourceList list;

    BOOL FillFromBytes(const uint8_t *block, uint32_t length, UINT32 flags);
    // The Photoshop block of a JPEG (first APP13 "Photoshop 3.0"), TIFF (tag
    // 34377 of `page`) or PSD (image resources) source, then parsed.
    BOOL FillFromSource(CPXIO &io, UINT32 page, UINT32 flags, CPXThreadState &state);
    // Reads the source's block into `block` without parsing it. FALSE with
    // error 0 for a JPEG without a Photoshop block.
    BOOL ReadBlock(CPXIO &io, UINT32 page, CPXThreadState &state, std::vector<uint8_t> &block);
    BOOL AddResource(UINT32 id, const BYTE *data, UINT32 length, const char *name);
    BOOL GetResource(UINT32 id, HGLOBAL *data, int *length, HGLOBAL *name, int *nameLength);
    BOOL GetIdList(HGLOBAL *ids, int *count);
    BOOL RemoveResource(UINT32 id);
    BOOL CopyFrom(const PsdResourceManager &source);
    BOOL Export(HGLOBAL *block, int *length, UINT32 flags);
};

// Builds one record's raw bytes: "8BIM", id, the name (at most 255
// characters, padded to an even field), the data size and the padded data.
std::unique_ptr<PsdResourceRecord> MakePsdResourceRecord(uint16_t id, const uint8_t *data, uint32_t length,
                                                         const std::string &name);

// _PX3ExaminePhotoshopResources: query 0 any record, 1 an IPTC record.
BOOL ExaminePhotoshopResources(const BYTE *block, UINT32 length, UINT32 query, int &error);

#endif
