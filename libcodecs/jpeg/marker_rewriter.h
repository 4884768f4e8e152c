// Copying a JPEG file with its comments and application markers replaced,
// without decoding it.
#ifndef PX_LIBCODECS_JPEG_MARKER_REWRITER_H
#define PX_LIBCODECS_JPEG_MARKER_REWRITER_H

#include "core/io/cpxio.h"
#include "core/thread_state.h"
#include "pexilar_win.h"

enum JpegRewriteFlags : UINT32 {
    kRewriteKeepComments = 1,
    kRewriteKeepAppMarkers = 2,
    kRewritePastFrameHeader = 4,
    kRewriteDropApp1 = 8,
    kRewriteDropApp13 = 0x10,
    kRewriteDropApp2 = 0x20,
    kRewriteIccProfile = 0x400,
};

// Copies the JPEG at the source's position to the destination with the
// thread's output comments, (flag 0x400) output ICC profile and output markers
// inserted before the frame header, or before the first scan with flag 4.
// Errors: 3 the source ends inside the header, 4 a write failed or an output
// marker does not fit a segment, 9 not a JPEG or a malformed header.
BOOL CopyJpegWithNewMarkers(CPXThreadState &state, CPXIO &source, CPXIO &dest, UINT32 flags, int &error);

#endif
