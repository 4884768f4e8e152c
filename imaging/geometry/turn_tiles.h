// The copy behind the quarter turns: a block of pixels moved across its
// diagonal, in cache-sized tiles and, on x86, in vector-sized squares.
#ifndef PX_IMAGING_GEOMETRY_TURN_TILES_H
#define PX_IMAGING_GEOMETRY_TURN_TILES_H

#include "pexilar_win.h"

#include <cstddef>

// Destination row i holds source column i: pixel j of destination row i is
// pixel i of source row j, for i < columns and j < rows. Either stride may be
// negative, so a turn walks its source or its destination rows backwards and
// the same copy serves both directions. The blocks must not overlap.
// `stream` writes the destination past the caches: for images far larger
// than the caches, whose lines would only be read from memory to be
// overwritten.
void TransposePixels(const BYTE *source, ptrdiff_t sourceStride, BYTE *destination, ptrdiff_t destinationStride,
                     UINT32 columns, UINT32 rows, size_t bytesPerPixel, bool stream);

// The source rows one tile of the copy takes: callers that turn an image in
// strips of rows make their strips this tall.
UINT32 TransposeTileRows(size_t bytesPerPixel);

#endif
