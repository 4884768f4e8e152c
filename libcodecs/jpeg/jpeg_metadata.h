// The thread's JPEG comment and marker lists and its encoder and decoder
// settings, as the exports read and change them. Each function takes the
// thread's settings and reports its error through `error`.
#ifndef PX_LIBCODECS_JPEG_JPEG_METADATA_H
#define PX_LIBCODECS_JPEG_JPEG_METADATA_H

#include "core/settings.h"
#include "pexilar_win.h"

char *GetJpegInputText(JpegThreadSettings &s, UINT32 index, int &error);
// With `copy`, *data receives a caller-owned copy of the stored bytes (a null
// `data` is then refused with 5); without it only the length and id are given.
BOOL GetJpegInputMarker(JpegThreadSettings &s, UINT32 index, bool copy, HGLOBAL *data, UINT32 *length,
                        UINT32 *markerId, int &error);
BOOL AddJpegOutputText(JpegThreadSettings &s, const char *text, int &error);
BOOL AddJpegOutputMarker(JpegThreadSettings &s, const BYTE *data, UINT32 length, UINT32 markerId, int &error);
void CopyJpegInputToOutput(JpegThreadSettings &s);
void SetJpegSmoothing(JpegThreadSettings &s, UINT32 factor);
void SetJpegSampling(JpegThreadSettings &s, const UINT32 *horizontal, const UINT32 *vertical);

#endif
