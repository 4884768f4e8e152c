// The layer's metafile objects: an enhanced metafile (its EMF bytes, and the
// Windows metafile it was made from when it came from SetWinMetaFileBits), a
// Windows metafile (its WMF bytes), and the recorder behind a DC that
// CreateEnhMetaFileA returns.
#ifndef PX_PLATFORM_GDI_METAFILE_OBJECT_H
#define PX_PLATFORM_GDI_METAFILE_OBJECT_H

#include "pexilar_win.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pxw {

struct EnhMetafileObj {
    std::vector<uint8_t> emf;  // header record first, EMR_EOF last, checked
    // A picture made from Windows metafile bits is played as those bits,
    // fitted by the METAFILEPICT it was given.
    std::vector<uint8_t> wmf;
    int mapMode = 0;
    int32_t xExt = 0;
    int32_t yExt = 0;
    // The last GetWinMetaFileBits conversion (a size query, then the bits).
    std::vector<uint8_t> converted;
    int convertedMode = 0;
};

struct MetafileObj {
    std::vector<uint8_t> wmf;  // from the 18-byte header on, checked
};

// What a recording DC has gathered; the DC keeps its own map mode and
// extents as any DC does, so bounds are device pixels of the reference DC.
struct EmfRecorder {
    std::vector<uint8_t> records;  // every record after the header
    uint32_t count = 0;
    RECT frame{0, 0, 0, 0};  // hundredths of a millimetre
    bool frameGiven = false;
    SIZE device{0, 0};       // the reference DC's pixels
    SIZE millimetres{0, 0};  // and its size
    RECT bounds{0, 0, -1, -1};
    bool drawn = false;
    std::u16string description;  // with its two terminating zeros, or empty
    std::string file;            // written at close; empty: memory only
};

}  // namespace pxw

#endif
