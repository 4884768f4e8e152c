// Mirroring images in place: rows top to bottom, pixels within rows, and the
// bits of one-bit rows.
#ifndef PX_IMAGING_GEOMETRY_FLIP_H
#define PX_IMAGING_GEOMETRY_FLIP_H

#include "core/workers.h"
#include "pexilar_win.h"

// The flips are ImageWorker methods (core/workers.h).

#endif
