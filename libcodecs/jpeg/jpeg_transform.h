// Lossless JPEG transformations: flips, quarter turns, transposes, crops and
// greyscale conversion done on the quantised DCT coefficients, so the image
// data is never decoded and re-quantised.
//
// The coefficients come from jpeg_read_coefficients, are rearranged block by
// block (the DCT identities: mirroring a block negates its odd frequencies in
// the mirrored direction, transposing a block transposes its coefficients) and
// go out through jpeg_write_coefficients. Only whole iMCUs can be mirrored, so
// partial edge iMCUs are either trimmed away or moved without mirroring.
#ifndef PX_LIBCODECS_JPEG_JPEG_TRANSFORM_H
#define PX_LIBCODECS_JPEG_JPEG_TRANSFORM_H

#include "libcodecs/jpeg/jpeg_glue.h"

// Flags of the transform exports: the low byte is the transform code.
enum JpegTransformFlags : UINT32 {
    kJpegTransformCodeMask = 0xFF,
    kJpegTransformGrey = 0x100,       // keep only the luminance component
    kJpegTransformKeepEdges = 0x200,  // keep partial edge iMCUs instead of trimming them
    kJpegTransformProgressive = 0x400,
};

// Transform codes of the exports.
enum JpegTransformCode : UINT32 {
    kJpegCodeFlipHorizontal = 1,
    kJpegCodeFlipVertical = 2,
    kJpegCodeTransverse = 3,
    kJpegCodeTranspose = 4,
    kJpegCodeRotate90 = 5,
    kJpegCodeRotate180 = 6,
    kJpegCodeRotate270 = 7,
    kJpegCodeCropOnly = 8,
};

// The operations as the block steps know them. The two diagonal mirrors come
// in the other order than in the exports' codes.
enum JpegTransformOp : int {
    kJpegOpNone = 0,
    kJpegOpFlipHorizontal = 1,
    kJpegOpFlipVertical = 2,
    kJpegOpTranspose = 3,
    kJpegOpTransverse = 4,
    kJpegOpRotate90 = 5,
    kJpegOpRotate180 = 6,
    kJpegOpRotate270 = 7,
};

// One transformation as planned before the coefficients are read.
struct TransformRequest {
    int transform = kJpegOpNone;
    BYTE trim = 1;
    BYTE forceGrey = 0;
    BYTE crop = 0;
    UINT32 cropWidth = 0;
    int cropWidthSet = 0;
    UINT32 cropHeight = 0;
    int cropHeightSet = 0;
    UINT32 cropX = 0;
    int cropXSet = 0;
    UINT32 cropY = 0;
    int cropYSet = 0;
    int numComponents = 0;
    jvirt_barray_ptr *workspace = nullptr;  // null: the source arrays are transformed in place or kept
    UINT32 outputWidth = 0;
    UINT32 outputHeight = 0;
    UINT32 xCropOffset = 0;  // in whole iMCUs of the output
    UINT32 yCropOffset = 0;
    int iMcuWidthFactor = 1;  // an iMCU is factor x 8 pixels
    int iMcuHeightFactor = 1;
};

// Called after each band of block rows with (current, total); a nonzero
// result stops the step.
using TransformProgress = int (*)(int current, int total);

// The request for the exports' flags; with `crop` the rectangle is given in
// pixels of the output orientation.
TransformRequest MakeTransformRequest(UINT32 flags, bool crop, UINT32 x, UINT32 y, UINT32 width, UINT32 height);

// Plans the output after jpeg_read_header: output size, iMCU factors, the
// crop (checked, and widened to whole iMCUs at its left and top), trimming of
// partial edge iMCUs, and the workspace arrays. A crop outside the image is
// libjpeg's JERR_BAD_CROP_SPEC.
void RequestTransformWorkspace(j_decompress_ptr src, TransformRequest &request);

// Sets the destination's parameters after jpeg_copy_critical_parameters
// (greyscale, size, transposed sampling and quantisation, the Exif size) and
// returns the arrays to write.
jvirt_barray_ptr *AdjustTransformParameters(j_decompress_ptr src, j_compress_ptr dst, jvirt_barray_ptr *srcArrays,
                                            const TransformRequest &request);

// Swaps each component's sampling factors and transposes each quantisation
// table.
void TransposeCriticalParameters(j_compress_ptr dst);

// Rewrites the Exif pixel dimensions (tags 0xA002, 0xA003 of the Exif IFD)
// of a TIFF block, the bytes of an APP1 after "Exif\0\0", as LONG values.
// Anything that does not check out leaves the block as it is.
void PatchExifDimensions(BYTE *block, UINT32 length, UINT32 width, UINT32 height);

// Rearranges the blocks into the arrays to write (after
// jpeg_write_coefficients). False when `progress` stopped it.
bool ExecuteTransformation(j_decompress_ptr src, j_compress_ptr dst, jvirt_barray_ptr *srcArrays,
                           const TransformRequest &request, TransformProgress progress);

// Keeps COM and APP0..APP15 whole while the header is read.
void SetupMarkerCopy(j_decompress_ptr src);
// Writes the kept markers in file order, except the JFIF and Adobe markers
// that the destination writes itself.
void CopySavedMarkers(j_decompress_ptr src, j_compress_ptr dst);

// Whether transform code `code` (of the exports) of an image of width x
// height with iMCUs of mcuWidth x mcuHeight pixels would leave partial edge
// iMCUs unmirrored.
bool TransformNeedsTrimming(UINT32 code, UINT32 width, UINT32 height, UINT32 mcuWidth, UINT32 mcuHeight);

#endif
