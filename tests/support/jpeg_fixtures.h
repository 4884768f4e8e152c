// Small JPEG fixtures made by the independent tools, and the memory sources
// and destinations the JPEG tests run the library over.
#ifndef PX_TESTS_SUPPORT_JPEG_FIXTURES_H
#define PX_TESTS_SUPPORT_JPEG_FIXTURES_H

#include "pexilar30.h"
#include "support/io_fixtures.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pxtest {


// A binary PGM (channels 1) or PPM (channels 3) of smooth ramps with a little
// noise, so that every DCT path has work to do.
Bytes MakePnm(int width, int height, int channels, uint32_t seed = 1);
// The pixels of a binary PGM or PPM.
Bytes PnmPixels(const Bytes &pnm, int *width = nullptr, int *height = nullptr);

// Writes `input` to a file, runs `command` with {in} and {out} replaced by
// the two paths, and returns the output file's bytes (empty on failure).
Bytes RunTool(const std::string &command, const Bytes &input);

// _PX3ReadJPG over the bytes: the image's bytes (rowBytes x height, plus the
// DIB header with flag 2), empty on a null result; the last error in *error.
Bytes ReadJpeg(const Bytes &file, UINT32 bitsPerPixel, UINT32 flags, UINT32 *width, UINT32 *height, int *error);

// _PX3WriteJPG into memory; empty when it returns 0.
Bytes WriteJpeg(const Bytes &pixels, UINT32 width, UINT32 height, UINT32 quality, UINT32 bitsPerPixel,
                UINT32 flags = 0, const ResolutionRecord *density = nullptr);

// The segments of a JPEG header up to SOS: marker code and payload.
struct Segment {
    int marker;
    Bytes payload;
};
std::vector<Segment> JpegSegments(const Bytes &file);
// The file with the width and height of its first SOF0 frame header
// replaced (the file unchanged when it has none).
Bytes WithFrameSize(Bytes file, UINT32 width, UINT32 height);
// `segment` (marker and payload) inserted right after SOI.
Bytes InsertSegment(const Bytes &file, int marker, const Bytes &payload);

}  // namespace pxtest

#endif
