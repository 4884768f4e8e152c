/* Pexilar 3.0 public interface: color. Include pexilar30.h. */
#ifndef PEXILAR30_COLOR_H
#define PEXILAR30_COLOR_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/* ---- colour matching ----
 * Colours as one 32-bit word are 0x00BBGGRR (red in the low byte). */

/* A colour matcher: a GlobalAlloc block that holds the matcher. Free it with
 * _PX3DestroyColorMatcher, never with GlobalFree. */
typedef HGLOBAL HPX3COLORMATCHER;

/* Makes a matcher over the first `count` palette entries (at most 256 are
 * used; larger counts are clamped). A null palette gives a matcher that
 * answers 0 for every colour. Null with error 1 when memory runs out. */
PX3_API HPX3COLORMATCHER PX_STDCALL _PX3CreateColorMatcher(const RGBQUAD *palette, UINT32 count);
/* The index of the palette entry nearest to the colour (squared Euclidean
 * distance, the lowest index on ties); only the low 8 bits of each channel
 * count. -1 with error 5 for a null handle. A matcher caches its answers and
 * must not be used by two threads at once. */
PX3_API INT32 PX_STDCALL _PX3FindClosestColor(HPX3COLORMATCHER matcher, INT32 red, INT32 green, INT32 blue);
/* Frees the matcher and its handle; FALSE with error 5 for a null handle. */
PX3_API BOOL PX_STDCALL _PX3DestroyColorMatcher(HPX3COLORMATCHER matcher);
/* TRUE when the two words are equal (all 32 bits), or when tolerance is not 0
 * and (R1-R2)^2 + (G1-G2)^2 + (B1-B2)^2 <= tolerance. */
PX3_API BOOL PX_STDCALL _PX3ColorCompare(DWORD colour1, DWORD colour2, UINT32 tolerance);

#endif
