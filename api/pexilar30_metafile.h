/* Pexilar 3.0 public interface: Windows metafiles. Include pexilar30.h. */
#ifndef PEXILAR30_METAFILE_H
#define PEXILAR30_METAFILE_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/*
 * Reading: an enhanced metafile (EMF), a Windows metafile (WMF) or a
 * placeable WMF (22-byte header, key D7 CD C6 9A) is played onto a bitmap
 * filled with `background` (0x00BBGGRR) and returned as 24-bit R, G, B rows,
 * top row first, or with flag 2 as a packed DIB of the screen's depth; the
 * block is allocated as every reader's result (GlobalFree it, or the thread's
 * free callback when allocation callbacks are set).
 * The picture's size: flag 1 wantedWidth x wantedHeight; else a placeable
 * file's box at the screen's pixels per inch (1/2540.1 inch a unit of
 * hundredths of a millimetre, so one inch at 96 dpi is 95 pixels); else the
 * EMF frame in the reference device's pixels. Flag 4 then takes the wanted
 * sizes as percentages of that size (with flag 1 too, they apply twice).
 * Progress: steps 0 to 3 of 4. Errors: 5 null name or outputs, 2 no such file
 * or it cannot be opened, 27 bad metafile (also a zero or negative frame,
 * device or size, a placeable box that is empty, inverted or has 0 units per
 * inch), 41 the WMF bits were refused, 1 no memory (or a picture above the
 * caller-memory limit), 3 read failed, 10 a DC or brush could not be made,
 * 23 the bitmap could not be made, 14 cancelled.
 */
PX3_API void *PX_STDCALL _PX3ReadMetafile(const char *name, UINT32 *width, UINT32 *height, UINT32 wantedWidth,
                                          UINT32 wantedHeight, COLORREF background, UINT32 flags);
/* The same for an enhanced metafile the caller keeps (and deletes); an
 * invalid handle is error 27. */
PX3_API void *PX_STDCALL _PX3ReadMetafileHandle(HENHMETAFILE metafile, UINT32 *width, UINT32 *height,
                                                UINT32 wantedWidth, UINT32 wantedHeight, COLORREF background,
                                                UINT32 flags);

/*
 * Writing: width x height R, G, B rows (top row first) as one DIB drawing in
 * a Windows metafile (flag 1: after a placeable header whose box is the
 * frame in 1/1000 inch, or coarser units when a side would not fit 16 bits)
 * or an enhanced metafile (flags ignored). The frame is the image in the
 * screen's millimetres. Returns the destination's size after writing, 0 on
 * failure. Errors: 5 null destination or image, zero width or height, 38
 * invalid destination, 10 the recording failed, 42 no metafile bits (also an
 * image too large for the WMF's 16-bit fields), 4 write failed, 1 no memory.
 */
PX3_API UINT32 PX_STDCALL _PX3WriteRGBToWMF(HPX3IO destination, const BYTE *rgb, UINT32 width, UINT32 height,
                                            UINT32 flags);
PX3_API UINT32 PX_STDCALL _PX3WriteRGBToEMF(HPX3IO destination, const BYTE *rgb, UINT32 width, UINT32 height,
                                            UINT32 flags);

#endif
