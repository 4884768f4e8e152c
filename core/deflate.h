// Memory-to-memory deflate and inflate of one zlib stream.
#ifndef PX_CORE_DEFLATE_H
#define PX_CORE_DEFLATE_H

#include "pexilar_win.h"

class PXZDeflate {
public:
    virtual ~PXZDeflate() = default;
    // flags & 15 picks the level (0 default, 1-9 levels 0-8, 10-15 level 9),
    // (flags >> 8) & 3 the strategy. Returns the compressed length, 0 on failure.
    UINT32 DeflateBuffer(const void *input, UINT32 inputLength, void *output, UINT32 outputSize, UINT32 flags);
    UINT32 InflateBuffer(const void *input, UINT32 inputLength, void *output, UINT32 outputSize);
    int error = 0;
};

// The zlib level that a flags value selects.
int DeflateLevelFromFlags(UINT32 flags);

#endif
