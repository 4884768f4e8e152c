// The vote of the deskew accumulator, shared with its tests.
#ifndef PX_IMAGING_GEOMETRY_DESKEW_H
#define PX_IMAGING_GEOMETRY_DESKEW_H

#include "core/workers.h"
#include "pexilar_win.h"

#include <cstddef>
#include <cstdint>

// Every set pixel (x, y) of the one-bit image votes in each of the n angle
// columns k (theta_k = 90 - span / 2 + k / steps degrees) for the distance
// row halfDiag + trunc(cos theta_k dx + dy sin theta_k), with dx, dy from the
// centre (width / 2, height / 2) and the distance limited to +-halfDiag;
// counters stop at `saturation`. Returns 0, 1 (no tables) or 14 (cancelled).
int AccumulateDeskewVotes(const BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, UINT32 *accumulator,
                          size_t n, size_t rows, int64_t halfDiag, UINT32 steps, UINT32 span, UINT32 saturation);

// The skew of a one-bit page in degrees;
// the winning distance row and count go to the optional outputs.
BOOL FindDeskewAngleOneBit(ImageWorker &w, const BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride,
                           UINT32 minimumVotes, UINT32 stepsPerDegree, UINT32 maxAngle, double *angle,
                           int64_t *winningRow, UINT32 *winningCount);

#endif
