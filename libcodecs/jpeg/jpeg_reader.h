// Decoding JPEG through libjpeg: the whole-image reader, the line reader, the
// header queries, and the capture of comments and markers into the thread's
// JPEG input lists.
#ifndef PX_LIBCODECS_JPEG_JPEG_READER_H
#define PX_LIBCODECS_JPEG_JPEG_READER_H

#include "core/checked_size.h"
#include "core/line_registry.h"
#include "core/thread_state.h"
#include "core/workers.h"
#include "libcodecs/jpeg/jpeg_glue.h"
#include "pexilar30.h"

// libjpeg keeps virtual image arrays (progressive and multi-scan files, and
// every coefficient read) in memory here; a hostile header may ask for more
// than the library would ever hand out, and that is refused as a decoder
// error before the arrays are allocated.
inline constexpr long kJpegMemoryLimit = static_cast<long>(kMaxCallerBlock);

// Reader flags (see the public header).
enum JpegReadFlags : UINT32 {
    kJpegReadCmyk = 1,
    kJpegReadDib = 2,
    kJpegReadYCbCr = 4,
    kJpegReadBgrPadded = 8,
    kJpegReadSeekBack = 0x10,
};

// What each delivered row holds.
enum JpegLayout : int {
    kJpegLayoutNone = 0,
    kJpegLayoutGrey = 1,
    kJpegLayoutRgb = 2,
    kJpegLayoutCmyk = 3,
    kJpegLayoutYcck = 4,  // decoded by libjpeg to CMYK
    kJpegLayoutYCbCr = 5,
};

// The line reader's handle.
struct JpegReadContext {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    std::unique_ptr<CPXIO> io;
    std::unique_ptr<BYTE[]> rowBuffer;  // four-component rows before conversion to RGB
    int decodedLayout;
    int outputLayout;
    ResolutionRecord density;
    bool created;       // jpeg_create_decompress has run
    bool convertCmyk;   // rows are converted from the row buffer
    bool swapRedBlue;   // three-component rows that libjpeg cannot order B, G, R
    bool bgr;           // the converted rows are B, G, R

    ~JpegReadContext() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

struct JpegHeaderInfo {
    UINT32 width = 0;
    UINT32 height = 0;
    UINT32 bitsPerPixel = 0;
    ResolutionRecord density = {0, 0, 0};
    UINT32 colourSpace = 0;
    UINT32 codingFlags = 0;
};

// What _PX3GetJPGMCUSize reports: the image size and its iMCU in pixels.
struct JpegMcuInfo {
    UINT32 width = 0;
    UINT32 height = 0;
    UINT32 mcuWidth = 0;
    UINT32 mcuHeight = 0;
};

class JpegReader {
public:
    int error = 0;

    // The whole image; see _PX3ReadJPG.
    void *ReadImage(CPXIO &io, UINT32 *width, UINT32 *height, UINT32 bitsPerPixel, UINT32 flags);
    // Header only; refills the thread's input lists. The source is left where
    // libjpeg's read-ahead stopped.
    BOOL ReadHeader(CPXIO &io, JpegHeaderInfo &info);
    // The line reader. `wholeImage` lets flags 2 and 8 act (the whole-image
    // read); the line reader passes false.
    JpegReadContext *Open(CPXIO &io, UINT32 *width, UINT32 *height, UINT32 bitsPerPixel, UINT32 flags,
                          bool wholeImage);
    BOOL ReadRow(JpegReadContext *context, BYTE *row, UINT32 *rowIndex);
    BOOL Close(JpegReadContext *context);
    // Lossless transformation of the JPEG stream at the source's position
    // into a complete stream at the destination (see _PX3JPGTransform); with
    // `crop` the rectangle in pixels of the output orientation.
    BOOL Transform(CPXIO &source, CPXIO &dest, UINT32 flags, bool crop, UINT32 x, UINT32 y, UINT32 width,
                   UINT32 height);
    // Image size and iMCU size from the header.
    BOOL GetMcuInfo(CPXIO &io, JpegMcuInfo &info);

    // The reader fills the thread's input lists and reads its scale setting.
    explicit JpegReader(CPXThreadState &state) : settings_(state.jpeg) {}

private:
    JpegThreadSettings &settings_;
    CallDepthGuard depth_;
};

// Empties the JPEG input comments and markers.
void ClearJpegInputLists(JpegThreadSettings &settings);

// Fills the input lists from libjpeg's saved markers: COM as texts,
// APP1..APP14 with a payload as records of 4 zero bytes and the payload.
void CaptureJpegMarkers(j_decompress_ptr cinfo, JpegThreadSettings &settings);

// The denominator of the scale that libjpeg's classic rule picks for
// num/denom: the smallest of 1/8, 1/4, 1/2, 1/1 not below the request.
int JpegScaleDenominator(int numerator, int denominator);

#endif
