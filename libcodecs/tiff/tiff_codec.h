// TiffCodec: the TIFF readers, queries, tag functions and writers over
// libtiff, run on the API frame's stack.
#ifndef PX_LIBCODECS_TIFF_TIFF_CODEC_H
#define PX_LIBCODECS_TIFF_TIFF_CODEC_H

#include "core/containers.h"
#include "core/io/cpxio.h"
#include "core/workers.h"
#include "pexilar30.h"

#include <cstdint>
#include <tiffio.h>

// _PX3ReadTIFF flags.
enum : UINT32 { kTiffReadIgnoreOrientation = 1, kTiffReadDib = 2, kTiffReadRawCmyk = 4 };
// Writer flags.
enum : UINT32 {
    kTiffWriteAppend = 1,
    kTiffWriteGrey = 2,
    kTiffWriteCmyk = 4,
    kTiffWriteMinIsBlack = 8,
    kTiffWritePredictor = 16
};
// Page layouts of the writers.
enum TiffLayout : int { kTiffLayoutRgb = 0, kTiffLayoutPalette8 = 1, kTiffLayoutOneBit = 2, kTiffLayoutRgba = 3,
                        kTiffLayoutPalette4 = 4 };

// The line writer's handle (a GlobalAlloc block).
struct TiffLineWriter {
    TIFF *tif;
    CPXIO *io;
    UINT32 rowsWritten;
    UINT32 rowsExpected;
    UINT32 reserved;
    UINT32 rowBytes;
};

// One page for the writers.
struct TiffPageSpec {
    const BYTE *image = nullptr;
    UINT32 width = 0;
    UINT32 height = 0;
    int bitsPerPixel = 0;
    const RGBQUAD *palette = nullptr;
    int compression = 1;
};

class TiffCodec {
public:
    TiffCodec();

    // _PX3ReadTIFF's body.
    void *ReadPage(CPXIO &io, UINT32 *width, UINT32 *height, int page, int depth, RGBQUAD *palette, UINT32 flags);

    BOOL GetDims(CPXIO &io, int page, UINT32 *width, UINT32 *height, UINT32 *bitsPerPixel, ResolutionRecord *res);
    BOOL IsOneBit(CPXIO &io, int page);
    UINT32 PageCount(CPXIO &io);
    BOOL GetTag(CPXIO &io, int page, int tag, VARIANT *value);
    // The bytes of a tag libtiff hands out as a count and a pointer to bytes.
    BOOL ReadTagBlock(CPXIO &io, int page, UINT32 tag, PXArray<uint8_t> &block);
    // ReadTagBlock into a new GlobalAlloc block.
    BOOL GetBinaryTag(CPXIO &io, int page, UINT32 tag, HGLOBAL *data, UINT32 *length);

    // Writers: each returns the destination's size, or 0 with the error set.
    UINT32 WriteSingle(CPXIO &io, const TiffPageSpec &page, UINT32 flags);
    UINT32 WriteMulti(CPXIO &io, const TiffPageSpec *pages, const ResolutionRecord *const *resolutions, int count,
                      UINT32 flags);
    using PageCallback = BOOL(PX_STDCALL *)(void **image, int *width, int *height, RGBQUAD **palette,
                                            int *bitsPerPixel, int *compression, ResolutionRecord *resolution,
                                            UINT_PTR user);
    UINT32 WriteViaCallback(CPXIO &io, PageCallback callback, UINT_PTR user, UINT32 flags);
    TiffLineWriter *OpenWriteLines(CPXIO &io, const TiffPageSpec &page, UINT32 flags);
    BOOL WriteLine(TiffLineWriter *writer, const BYTE *row);
    BOOL CloseWriteLines(TiffLineWriter *writer);

    int error = 0;
    ResolutionRecord resolution{1, 1, 1};
    // 8-bit palette components widened to TIFF's 16-bit ColorMap: i x 257.
    uint16_t widen[256];

private:
    bool SetLayoutTags(TIFF *tif, TiffLayout layout, const TiffPageSpec &page, UINT32 flags);
    bool SetPageTags(TIFF *tif, const TiffPageSpec &page);
    bool WritePageRows(TiffLineWriter *writer, const TiffPageSpec &page);
    TiffLineWriter *StartPage(CPXIO &io, TiffLayout layout, const TiffPageSpec &page, UINT32 flags);
    bool FinishWriter(TiffLineWriter *writer);
    bool AddPage(TiffLineWriter *writer, const TiffPageSpec &page, UINT32 flags, bool first);
    UINT32 Finish(CPXIO &io, TiffLineWriter *writer, bool pagesWritten);

    CallDepthGuard depth_;
};

// Whether the page the handle has selected is a one-bit page the reader
// takes; 28 in `error` when not.
BOOL IsOneBitPage(TIFF *tif, int &error);

// The caller-defined output tags of the thread, set on a page being written;
// true when the last one processed was set.
bool TiffOutputTagWriter(TIFF *tif, int &error);

#endif
