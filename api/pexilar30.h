/*
 * Pexilar 3.0: the public C interface.
 *
 * Every function here is exported from the _Pexilar30 library. Failure is
 * reported by the return value (0, null or FALSE) together with the calling
 * thread's last error code, which _PX3GetLastError returns. Memory that the
 * library hands out (images, blocks, tables) is freed by the caller with
 * GlobalFree unless a function says otherwise.
 */
#ifndef PEXILAR30_H
#define PEXILAR30_H

#include "pexilar_win.h"

#ifdef __cplusplus
#define PX3_EXTERN_C extern "C"
#else
#define PX3_EXTERN_C extern
#endif

#if defined(_WIN32)
#if defined(PX3_BUILDING) || defined(PX3_STATIC)
/* The DLL's module-definition file names the exports; PX3_STATIC is for
 * programs that link the library's objects themselves. */
#define PX3_API PX3_EXTERN_C
#else
#define PX3_API PX3_EXTERN_C __declspec(dllimport)
#endif
#elif defined(PX3_BUILDING)
#define PX3_API PX3_EXTERN_C __attribute__((visibility("default")))
#else
#define PX3_API PX3_EXTERN_C
#endif

/* The library frame: version, errors, callbacks, sources and destinations,
 * the hook table and buffer compression. */
#include "pexilar30_core.h"
/* Colour matching and channel and colour conversions. */
#include "pexilar30_color.h"
/* Rotations, flips, copy, crop, border and push, the bicubic sampler. */
#include "pexilar30_geometry.h"
/* Packed DIBs. */
#include "pexilar30_dib.h"
/* GDI interop: DIBs and HBITMAPs, drawing to DCs, palettes, capture, resources. */
#include "pexilar30_gdi.h"
/* Windows metafiles (WMF, EMF) read as images and written around an image. */
#include "pexilar30_metafile.h"
/* Bilinear and nearest-neighbour resizing. */
#include "pexilar30_resize.h"
/* Filtered resampling, decimation and DIB resizing. */
#include "pexilar30_resample.h"
/* Palette building, mapping and dithering, the RGBA quantizer, colour counting. */
#include "pexilar30_quantize.h"
/* Alpha blending, one-bit overlays, polygons, rectangles and lines. */
#include "pexilar30_blend.h"
/* Overlays in twenty modes, opacity and palette overlays, packed DIB overlays. */
#include "pexilar30_overlay.h"
/* Quadrilateral warps, convexity and hulls, shears, deskew, flood fills, ellipses. */
#include "pexilar30_shapes.h"
/* Histograms, lookup tables, equalization, stretching, tone and colour
 * adjustments. */
#include "pexilar30_tone.h"
/* The library's own formats, KVX and ZRL, and their ciphers. */
#include "pexilar30_ownformats.h"
/* File-type detection and the native codecs: BMP, GIF, PCX, TGA, WBMP. */
#include "pexilar30_codecs.h"
#include "pexilar30_photocd.h"
/* JPEG: reading, writing, settings, markers, ICC profiles. */
#include "pexilar30_jpeg.h"
/* PNG: reading, the line reader, writing, settings and text. */
#include "pexilar30_png.h"
/* TIFF: pages, queries, tags, writing and settings. */
#include "pexilar30_tiff.h"
/* Photoshop image resources and IPTC metadata. */
#include "pexilar30_metadata.h"
/* PSD: reading, writing, thumbnails, resources. */
#include "pexilar30_psd.h"
/* EXIF metadata. */
#include "pexilar30_exif.h"
/* Convolution and neighbourhood filters, morphology, despeckling,
 * deinterlacing and arrays of doubles. */
#include "pexilar30_filters.h"
/* Text drawn into images with GDI fonts. */
#include "pexilar30_text.h"

#endif /* PEXILAR30_H */
