// Straight lines in images of every depth.
#ifndef PX_IMAGING_DRAW_LINE_H
#define PX_IMAGING_DRAW_LINE_H

#include "core/workers.h"
#include "pexilar_win.h"

// Both line functions accept end points outside the image and draw only what falls inside; bad
// arguments give FALSE with the reason in w.error.
BOOL DrawLine(ImageWorker &w, BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel, int rowStride, UINT32 colour,
              POINT from, POINT to, UINT32 flags);
BOOL DrawLine1Bit(ImageWorker &w, BYTE *image, UINT32 width, UINT32 height, int rowStride, int bit, POINT from,
                  POINT to);

#endif
