// Windows metafiles in and out: enhanced metafiles (EMF), Windows metafiles
// (WMF) and placeable WMF files (a 22-byte header first) are read by playing
// them onto a bitmap of a chosen size filled with a background colour; an RGB
// image is written as an EMF or a WMF (optionally placeable) that holds it as
// one DIB drawing.
#ifndef PX_GDI_METAFILE_CODEC_H
#define PX_GDI_METAFILE_CODEC_H

#include "core/io/cpxio.h"
#include "core/workers.h"
#include "pexilar_win.h"

#include <cstddef>
#include <cstdint>

// Read flags.
inline constexpr UINT32 kMetafileWantedSize = 1;  // the picture is wantedWidth x wantedHeight
inline constexpr UINT32 kMetafileDib = 2;         // a packed DIB instead of R, G, B rows
inline constexpr UINT32 kMetafilePercent = 4;     // the sizes are percentages of the picture's

// The placeable header (little-endian): key, handle, box (four signed
// 16-bit values), units per inch, reserved, checksum.
inline constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
inline constexpr uint32_t kPlaceableBytes = 22;

// The placeable header for an EMF frame (hundredths of a millimetre): the
// box in units of 1/1000 inch, or fewer units per inch when a box side
// would not fit 16 bits; false when no unit fits.
bool MakePlaceableHeader(const RECTL &frame, uint8_t out[kPlaceableBytes]);

class MetafileCodec {
public:
    int error = 0;
    // The placeable header of the file being read; zero when it has none.
    uint8_t placeable[kPlaceableBytes] = {};

    // The picture of a metafile file: R, G, B rows top row first, or a
    // packed DIB (flag 2), in a block from OutputImageBuffer; null on failure.
    void *ReadFile(const char *name, UINT32 *width, UINT32 *height, UINT32 wantedWidth, UINT32 wantedHeight,
                   COLORREF background, UINT32 flags);
    // The same from a source's own bytes (the generic read).
    void *ReadSource(CPXIO &io, UINT32 *width, UINT32 *height, UINT32 wantedWidth, UINT32 wantedHeight,
                     COLORREF background, UINT32 flags);
    // The picture of an enhanced metafile the caller keeps.
    void *ReadHandle(HENHMETAFILE metafile, UINT32 *width, UINT32 *height, UINT32 wantedWidth, UINT32 wantedHeight,
                     COLORREF background, UINT32 flags);

    // An enhanced metafile of the file or the source's bytes: an EMF as it
    // is, a WMF through SetWinMetaFileBits, else a placeable (or bare) WMF by
    // ReadPlaceable. The caller deletes it; null with the error set.
    HENHMETAFILE OpenMetafile(const char *name, UINT32 wantedWidth, UINT32 wantedHeight);
    HENHMETAFILE OpenMetafile(CPXIO &io, UINT32 wantedWidth, UINT32 wantedHeight);
    // The source's bytes as a placeable WMF (the extents from its box) or as
    // bare WMF bits (extents wantedWidth x wantedHeight).
    HENHMETAFILE ReadPlaceable(CPXIO &io, UINT32 wantedWidth, UINT32 wantedHeight);

    // The image written to the destination; the destination's size after
    // writing, 0 on failure.
    UINT32 WriteEMF(CPXIO &io, const BYTE *rgb, UINT32 width, UINT32 height);
    UINT32 WriteWMF(CPXIO &io, const BYTE *rgb, UINT32 width, UINT32 height, bool placeableHeader);

private:
    HENHMETAFILE FromWindowsMetafile(HMETAFILE wmf);
    HENHMETAFILE FromPlaceableBytes(const uint8_t *bytes, size_t size, UINT32 wantedWidth, UINT32 wantedHeight);
    // Steps shared by the writers: the DIB, the recording, the metafile.
    HENHMETAFILE Record(const BYTE *rgb, UINT32 width, UINT32 height, bool windowsMetafile);
    UINT32 Finish(CPXIO &io);

    CallDepthGuard depth_;
};

#endif
