/* Pexilar 3.0 public interface: photocd. Include pexilar30.h. */
#ifndef PEXILAR30_PHOTOCD_H
#define PEXILAR30_PHOTOCD_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/* ---- Kodak Photo CD (read only) ----
 * The source must stand at the start of the file. Images come back as 24-bit
 * R, G, B rows, top-down and packed (free with GlobalFree, or the thread's
 * free callback when allocation callbacks are set), or with flag 2 as a
 * packed 24-bit DIB; both turned upright by the orientation the file stores
 * (a quarter turn exchanges width and height). Errors: 5 null source (or a
 * thumbnail index outside the pack), 38 invalid source, 63 not a Photo CD
 * file or its header cannot be read, 64 the wrong kind of Photo CD file (an
 * overview pack given to _PX3ReadPCD, anything else to the two overview
 * calls), 1 no memory, 3 the image data is cut short, 14 cancelled. */

/* Resolution levels: 1 192 x 128, 2 384 x 256, 3 768 x 512 (the stored base
 * levels), 4 1536 x 1024 and 5 3072 x 2048 (with the stored residuals; a file
 * without them gives the upsampled lower level), 6 6144 x 4096 (upsampled).
 * Levels below 1 read level 1, above 6 level 6. */
PX3_API void *PX_STDCALL _PX3ReadPCD(HPX3IO source, UINT32 *width, UINT32 *height, int resolution, UINT32 flags);
/* Thumbnail `index` (0-based) of an overview pack, 192 x 128 before its turn. */
PX3_API void *PX_STDCALL _PX3ReadPCDIndex(HPX3IO source, UINT32 *width, UINT32 *height, int index, UINT32 flags);
/* The number of thumbnails of an overview pack; 0 on error. */
PX3_API UINT32 PX_STDCALL _PX3GetPCDIndexImageCount(HPX3IO source);

#endif
