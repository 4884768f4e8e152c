// What the DC calls do on a DC of CreateEnhMetaFileA: each appends its
// record to the DC's recorder.
#ifndef PX_PLATFORM_GDI_METAFILE_RECORD_H
#define PX_PLATFORM_GDI_METAFILE_RECORD_H

#include "gdi/gdi_state.h"

namespace pxw {

// A map-mode (one value), extent or origin (two values) record; nothing for
// a DC that does not record.
void RecordDcCall(DcObj *dc, uint32_t type, int32_t a, int32_t b = 0);

// StretchDIBits and SetDIBitsToDevice on a recording DC `d`: the record and
// the line count the call reports (0 when the DIB is refused).
int RecordStretchDIBits(HDC dc, DcObj &d, int x, int y, int width, int height, int sourceX, int sourceY,
                        int sourceWidth, int sourceHeight, const void *bits, const BITMAPINFO *info, UINT usage,
                        DWORD rop);
int RecordSetDIBitsToDevice(HDC dc, DcObj &d, int x, int y, DWORD width, DWORD height, int sourceX, int sourceY,
                            UINT startScan, UINT lines, const void *bits, const BITMAPINFO *info, UINT usage);

}  // namespace pxw

#endif
