// The byte blending table shared by every blend, the per-call opacity and
// fraction tables, and the clipping of a placed image.
#ifndef PX_IMAGING_BLEND_ALPHA_TABLE_H
#define PX_IMAGING_BLEND_ALPHA_TABLE_H

#include "pexilar_win.h"

#include <cstdint>

// AlphaTable[a][v] = trunc(v * (a * (1.0 / 255))): two rounded double
// products, not v * a / 255 (they differ in 72 cells). Filled once at load,
// read-only afterwards.
extern BYTE AlphaTable[256][256];

// Fills AlphaTable: one of the library's load-time steps (api/library_load.cpp).
void FillAlphaTable();

// The alpha blend: weight 0 keeps dst, 255 takes src. Never exceeds 255.
inline BYTE AlphaBlendByte(unsigned a, unsigned dst, unsigned src) {
    return static_cast<BYTE>(AlphaTable[255 - a][dst] + AlphaTable[a][src]);
}

// For one opacity x: keep[i] = (1 - x) * i, take[i] = x * i, and the same
// truncated to bytes (limited to 0..255, so an opacity outside 0..1 cannot
// wrap a byte). n entries, at most 256.
void BuildOpacityTables(double opacity, double *take, double *keep, BYTE *takeByte, BYTE *keepByte, UINT32 n);

// values[i] = i * (1.0 / 255); reversed[i] = (255 - i) * (1.0 / 255).
void BuildFractionTables(double *values, double *reversed);

// The part of a destination of width x height that an image of topWidth x
// topHeight placed at (x, y) covers: columns x0..x1 - 1, rows y0..y1 - 1.
// Sums are taken in 64 bits; a negative size covers nothing. Returns false
// when nothing is covered.
bool ClipOverlayRect(int *x0, int *y0, int *x1, int *y1, INT32 width, INT32 height, INT32 topWidth,
                     INT32 topHeight, INT32 x, INT32 y);

#endif
