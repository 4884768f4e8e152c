/* Pexilar 3.0 public interface: PSD. Include pexilar30.h. */
#ifndef PEXILAR30_PSD_H
#define PEXILAR30_PSD_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/* Photoshop PSD files (version 1): the merged image of bitmap (0), grayscale
 * (1), indexed (2), RGB (3), CMYK (4) and duotone (8) files with 1 (bitmap
 * only), 8 or 16 bits per channel, raw or PackBits. Layers are skipped.
 * Errors: 5 null arguments, 38 invalid source or destination, 46 not a
 * version-1 PSD file, 47 a depth, channel count or mode that cannot be read,
 * 3 the file ends early (the image read so far is returned), 1 no memory, 14
 * cancelled, 4 write failed. */

/* The thumbnail resource's header fields: source 0 for resource 1033, 1 for
 * 1036. */
typedef struct PsdThumbnailInfo {
    UINT32 source;
    UINT32 format;
    UINT32 width;
    UINT32 height;
    UINT32 rowBytes;
    UINT32 totalSize;
    UINT32 compressedSize;
    WORD bitsPerPixel;
    WORD planes;
} PsdThumbnailInfo;

/* Width, height and colour mode; density (may be null) from resource 1005:
 * unit 1 per inch, 2 per centimetre, 0 none. */
PX3_API BOOL PX_STDCALL _PX3GetPSDDims(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 *colourMode,
                                       ResolutionRecord *density);
/* The 256-entry palette of bitmap (white, black), grey and duotone (the
 * ramp) and indexed files; 28 for RGB and CMYK files, 47 for 16-bit files. */
PX3_API BOOL PX_STDCALL _PX3GetPSDPalette(HPX3IO source, UINT32 *colours, RGBQUAD palette[256]);
/* bitDepth 8: one index per pixel and the palette (required; not for RGB or
 * CMYK files: 47); 24: R, G, B rows (CMYK converted: red = cyan x black / 255
 * ...); 32: as 24, except CMYK files with flags 4, which come as C, M, Y, K
 * bytes. flags 2: a packed DIB instead (8-bit for palette modes, 24-bit, or
 * 32-bit CMYK in the order Y, M, C, K with flags 4). Rows top-down and packed;
 * the caller frees the block. */
PX3_API void *PX_STDCALL _PX3ReadPSD(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 bitDepth,
                                     RGBQUAD *palette, UINT32 flags);
/* The JPEG data of the thumbnail resource (1033, else 1036); 72 without one. */
PX3_API void *PX_STDCALL _PX3GetPSDThumbnail(HPX3IO source, PsdThumbnailInfo *info, UINT32 reserved);
/* An uncompressed PSD: bitDepth 8 indexed (palette required), 24 RGB, 32 RGB
 * and alpha, with the thread's output resource block as its image resources.
 * Returns the destination's size, 0 on failure. */
PX3_API UINT32 PX_STDCALL _PX3WritePSD(HPX3IO dest, const BYTE *image, UINT32 width, UINT32 height,
                                       UINT32 bitDepth, const RGBQUAD *palette, UINT32 reserved);
/* The thread's output resource block (8BIM records) for PSD writing and
 * copying; null or 0 bytes clears it. The two names are one function. */
PX3_API BOOL PX_STDCALL _PX3SetPSDOutputResourceBlock(const BYTE *data, UINT32 length);
PX3_API BOOL PX_STDCALL _PX3SetPSDOutputIPTCDataBlock(const BYTE *data, UINT32 length);
/* A copy of a PSD file whose image-resources section is the thread's output
 * block; everything else is copied as it is. */
PX3_API BOOL PX_STDCALL _PX3CopyPSDWithNewResources(HPX3IO source, HPX3IO dest, UINT32 reserved);

#endif
