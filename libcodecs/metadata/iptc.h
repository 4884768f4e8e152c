// IPTC metadata: IIM datasets (IPTC-NAA Information Interchange Model 4.1:
// tag marker 0x1C, record, dataset, length, value), as images carry them in
// Photoshop resource 0x0404. A read handle holds the datasets of a source or
// of raw IIM bytes; a writer builds new IIM data behind optional Photoshop
// wrappers.
#ifndef PX_LIBCODECS_METADATA_IPTC_H
#define PX_LIBCODECS_METADATA_IPTC_H

#include "core/io/cpxio.h"
#include "core/thread_state.h"
#include "pexilar_win.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Record, dataset and repeat index; ordered as unsigned numbers in that order.
struct IptcKey {
    std::string text;  // "record,dataset,index"
    uint32_t record = 0;
    uint32_t dataset = 0;
    uint32_t index = 0;

    IptcKey(uint32_t r, uint32_t d, uint32_t i);
    bool operator<(const IptcKey &o) const {
        if (record != o.record) return record < o.record;
        if (dataset != o.dataset) return dataset < o.dataset;
        return index < o.index;
    }
};

// A value: a GlobalAlloc copy of its bytes (null for an empty value).
struct IptcValue {
    HGLOBAL bytes = nullptr;
    uint32_t count = 0;
};

using IptcMap = std::map<IptcKey, IptcValue>;

// The name of a dataset in the text listing, or null.
const char *IptcDatasetName(uint32_t dataset);

class IptcWriter;

// The read handle.
class CPXIPTCMain {
public:
    virtual ~CPXIPTCMain();
    int error = 0;
    IptcMap map;

    BOOL ReadFromSource(CPXIO &io, UINT32 page, CPXThreadState &state);
    BOOL ReadFromBytes(const BYTE *iim, UINT32 length);
    BOOL GetTag(UINT32 record, UINT32 dataset, UINT32 index, HGLOBAL *data, int *length);
    BOOL GetTagList(char **text, int *length, UINT32 flags);
    BOOL CopyToWriter(IptcWriter &writer);
};

// One parse into a map (owned by the caller).
class CPXIPTCParse {
public:
    explicit CPXIPTCParse(IptcMap &map) : map_(map) {}
    virtual ~CPXIPTCParse() = default;
    int error = 0;

    // Raw IIM, or a Photoshop resource block whose first 0x0404 record holds
    // it. The scan starts at the first record-2 dataset and stops at the first
    // byte that does not start a dataset. FALSE with 58 when nothing was read.
    BOOL Parse(const uint8_t *data, uint32_t length, bool isResourceBlock);

private:
    IptcMap &map_;
};

// Frees every value block and empties the map.
void ClearIptcMap(IptcMap &map);

struct IptcWriterEntry {
    std::string text;
    uint8_t record = 0;
    uint8_t dataset = 0;
};

class IptcWriter {
public:
    int error = 0;
    std::vector<IptcWriterEntry> entries;

    void AddString(UINT32 record, UINT32 dataset, const char *text);
    // Flags: bit 0 leaves out "Photoshop 3.0", bit 1 the 8BIM record header,
    // bit 2 the 16-bit IIM size. The block is padded to an even size.
    BOOL Export(HGLOBAL *data, UINT32 *length, UINT32 flags);
};

// _PX3ExportAndReplaceIPTCData: the block with its IPTC record replaced by
// the writer's, behind "Photoshop 3.0".
BOOL ExportAndReplaceIptcData(IptcWriter &writer, const BYTE *block, UINT32 blockLength, HGLOBAL *out,
                              UINT32 *outLength, int &error);

#endif
