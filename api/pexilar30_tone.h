/* Pexilar 3.0 public interface: tone. Include pexilar30.h. */
#ifndef PEXILAR30_TONE_H
#define PEXILAR30_TONE_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/* ---- histograms and lookup tables ----
 * Every function returns TRUE, or FALSE with the thread's last error: 5 for
 * the null pointers named and for a row stride shorter than a row (in
 * magnitude, when there is more than one row), 14 when the progress callback
 * cancelled (histograms then hold the rows or channels done so far, tables
 * the rows mapped so far). 8-bit and 1-bit strides count bytes, 16-bit
 * strides 16-bit samples. Histograms are caller arrays of 256 (8-bit), 65536
 * (16-bit) or 2 (1-bit) counters, zeroed before counting. */

/* histogram[Y & 0xFF] counts the pixels, Y = trunc((0.587 G + 0.299 R) +
 * 0.114 B) in double precision. flags: 1 pixels are B, G, R; 2 each pixel has
 * a fourth byte, skipped. `unused` is ignored. Error 5: image or histogram
 * null. Progress per row. */
PX3_API BOOL PX_STDCALL _PX3GetBrightnessHistogram(const BYTE *image, UINT width, UINT height, UINT unused,
                                                   INT32 rowStride, UINT *histogram, UINT flags);
/* The same for 16-bit samples into 65536 counters (Y & 0xFFFF). */
PX3_API BOOL PX_STDCALL _PX3GetBrightnessHistogram16(const WORD *image, UINT width, UINT height, UINT unused,
                                                     INT32 rowStride, UINT *histogram, UINT flags);
/* histograms[c][level] counts the levels of channel c; a null histograms[c]
 * is neither cleared nor filled. Error 5: image or histograms null. Progress
 * after each channel (channel, channels). */
PX3_API BOOL PX_STDCALL _PX3GetImageChannelHistograms(const BYTE *image, UINT width, UINT height, UINT channels,
                                                      INT32 rowStride, UINT **histograms);
PX3_API BOOL PX_STDCALL _PX3GetImageChannelHistograms16(const WORD *image, UINT width, UINT height,
                                                        UINT channels, INT32 rowStride, UINT **histograms);
/* counts[0] := the 0 bits, counts[1] := the 1 bits among the width x height
 * pixels of a 1-bit image (leftmost pixel in the most significant bit; bits
 * past the width are not counted). `unused` is ignored. Error 5: image or
 * counts null. */
PX3_API BOOL PX_STDCALL _PX3GetOneBitHistogram(const BYTE *image, UINT width, UINT height, INT32 rowStride,
                                               UINT *counts, UINT unused);
/* In place: channel k := luts[k][channel k] for every channel whose table is
 * not null; `luts` holds `channels` pointers to 256-entry tables. All tables
 * null: TRUE, nothing changes. Error 5: image or luts null. Progress per row. */
PX3_API BOOL PX_STDCALL _PX3ApplyLUTsToImage(BYTE *image, UINT width, UINT height, UINT channels, INT32 rowStride,
                                             BYTE **luts);
/* The same for 16-bit samples with 65536-entry tables. */
PX3_API BOOL PX_STDCALL _PX3ApplyLUTsToImage16(WORD *image, UINT width, UINT height, UINT channels,
                                               INT32 rowStride, WORD **luts);

#endif /* PEXILAR30_TONE_H */
