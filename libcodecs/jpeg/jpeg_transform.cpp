#include "libcodecs/jpeg/jpeg_transform.h"

#include "core/errors.h"
#include "core/progress.h"
#include "core/thread_state.h"
#include "libcodecs/jpeg/jpeg_reader.h"

#include <cstring>
#include <new>

namespace {

constexpr UINT32 kBlockSize = DCTSIZE;  // pixels on a block's side

bool SwapsAxes(int op) {
    return op == kJpegOpTranspose || op == kJpegOpTransverse || op == kJpegOpRotate90 || op == kJpegOpRotate270;
}

j_common_ptr Common(j_decompress_ptr cinfo) { return reinterpret_cast<j_common_ptr>(cinfo); }

// The right edge is cut back to whole iMCUs when the output keeps at least
// one whole iMCU column and reaches the last whole one of the source, whose
// extent in this direction is `fullWidth`.
void TrimRightEdge(TransformRequest &r, UINT32 fullWidth) {
    const UINT32 mcu = static_cast<UINT32>(r.iMcuWidthFactor) * kBlockSize;
    const UINT32 columns = r.outputWidth / mcu;
    if (columns > 0 && r.xCropOffset + columns == fullWidth / mcu) r.outputWidth = columns * mcu;
}

void TrimBottomEdge(TransformRequest &r, UINT32 fullHeight) {
    const UINT32 mcu = static_cast<UINT32>(r.iMcuHeightFactor) * kBlockSize;
    const UINT32 rows = r.outputHeight / mcu;
    if (rows > 0 && r.yCropOffset + rows == fullHeight / mcu) r.outputHeight = rows * mcu;
}

// How a destination block index along one axis finds its source index: the
// crop offset is added, and inside the whole-iMCU area of the source (the
// first `mirrorLimit` blocks) a mirrored axis counts from the far end.
struct AxisPlan {
    UINT32 crop = 0;
    UINT32 mirrorLimit = 0;
    bool mirror = false;

    UINT32 Source(UINT32 d, bool &mirrored) const {
        const UINT32 s = d + crop;
        mirrored = mirror && s < mirrorLimit;
        return mirrored ? mirrorLimit - 1 - s : s;
    }
};

// Sign of each coefficient of a placed block, by which axes it was mirrored
// in (bit 0 horizontal, bit 1 vertical): a mirror negates the odd
// frequencies in its direction. Indexed in the destination block's order.
struct SignTables {
    int sign[4][DCTSIZE2];
    SignTables() {
        for (int m = 0; m < 4; ++m)
            for (int k = 0; k < DCTSIZE2; ++k) {
                const bool oddColumn = (k & 1) != 0, oddRow = ((k / DCTSIZE) & 1) != 0;
                const bool negate = ((m & 1) && oddColumn) != ((m & 2) && oddRow);
                sign[m][k] = negate ? -1 : 1;
            }
    }
};
const SignTables kSigns;

// The coefficients change sign by multiplying the promoted value; -(-32768)
// wraps back to itself in the 16-bit store, as a negation of a JCOEF does.
void PlaceBlock(const JCOEF *in, JCOEF *out, const int *sign) {
    for (int k = 0; k < DCTSIZE2; ++k) out[k] = static_cast<JCOEF>(in[k] * sign[k]);
}

void PlaceBlockTransposed(const JCOEF *in, JCOEF *out, const int *sign) {
    for (int r = 0; r < DCTSIZE; ++r)
        for (int c = 0; c < DCTSIZE; ++c) out[r * DCTSIZE + c] = static_cast<JCOEF>(in[c * DCTSIZE + r] * sign[r * DCTSIZE + c]);
}

// Block columns that libjpeg keeps for a source component: whole iMCUs.
UINT32 SourceColumns(j_decompress_ptr src, int ci) {
    const jpeg_component_info &c = src->comp_info[ci];
    const UINT32 h = static_cast<UINT32>(c.h_samp_factor);
    return (c.width_in_blocks + h - 1) / h * h;
}

JBLOCKROW SourceRow(j_decompress_ptr src, jvirt_barray_ptr array, UINT32 row) {
    return (*src->mem->access_virt_barray)(Common(src), array, row, 1, FALSE)[0];
}

void CheckColumn(j_decompress_ptr src, UINT32 column, UINT32 columns) {
    if (column >= columns) ERREXIT(src, JERR_BAD_VIRTUAL_ACCESS);
}

struct BlockPlan {
    bool transpose = false;
    AxisPlan x, y;  // along the destination's axes
};

BlockPlan PlanFor(int op, j_decompress_ptr src, j_compress_ptr dst, const jpeg_component_info &comp,
                  const TransformRequest &r) {
    BlockPlan p;
    p.transpose = SwapsAxes(op);
    const UINT32 hs = static_cast<UINT32>(comp.h_samp_factor), vs = static_cast<UINT32>(comp.v_samp_factor);
    const UINT32 mcuX = static_cast<UINT32>(dst->max_h_samp_factor) * kBlockSize;
    const UINT32 mcuY = static_cast<UINT32>(dst->max_v_samp_factor) * kBlockSize;
    const UINT32 extentX = p.transpose ? src->image_height : src->image_width;
    const UINT32 extentY = p.transpose ? src->image_width : src->image_height;
    p.x.crop = r.xCropOffset * hs;
    p.y.crop = r.yCropOffset * vs;
    p.x.mirrorLimit = extentX / mcuX * hs;
    p.y.mirrorLimit = extentY / mcuY * vs;
    p.x.mirror = op == kJpegOpFlipHorizontal || op == kJpegOpRotate180 || op == kJpegOpRotate90 || op == kJpegOpTransverse;
    p.y.mirror = op == kJpegOpFlipVertical || op == kJpegOpRotate180 || op == kJpegOpRotate270 || op == kJpegOpTransverse;
    return p;
}

// Every destination block from its source block, component by component in
// bands of the component's vertical sampling factor; progress after each band.
// The crop, the flips, the transposes and the rotations are this one walk
// with the operation's plan.
bool RearrangeBlocks(int op, j_decompress_ptr src, j_compress_ptr dst, jvirt_barray_ptr *srcArrays,
                     const TransformRequest &r, TransformProgress progress) {
    if (!r.workspace) return true;
    const int components = dst->num_components < r.numComponents ? dst->num_components : r.numComponents;
    for (int ci = 0; ci < components; ++ci) {
        const jpeg_component_info &comp = dst->comp_info[ci];
        const BlockPlan p = PlanFor(op, src, dst, comp, r);
        const UINT32 vs = static_cast<UINT32>(comp.v_samp_factor);
        const UINT32 width = comp.width_in_blocks, height = comp.height_in_blocks;
        const UINT32 srcColumns = SourceColumns(src, ci);
        for (UINT32 band = 0; band < height; band += vs) {
            JBLOCKARRAY out = (*src->mem->access_virt_barray)(Common(src), r.workspace[ci], band, vs, TRUE);
            const UINT32 rows = height - band < vs ? height - band : vs;
            if (!p.transpose) {
                for (UINT32 oy = 0; oy < rows; ++oy) {
                    bool my;
                    const JBLOCKROW in = SourceRow(src, srcArrays[ci], p.y.Source(band + oy, my));
                    for (UINT32 dx = 0; dx < width; ++dx) {
                        bool mx;
                        const UINT32 sx = p.x.Source(dx, mx);
                        CheckColumn(src, sx, srcColumns);
                        PlaceBlock(in[sx], out[oy][dx], kSigns.sign[(mx ? 1 : 0) | (my ? 2 : 0)]);
                    }
                }
            } else {
                // A destination column comes from one source row: walk the
                // band column by column, so each source row is read once.
                for (UINT32 dx = 0; dx < width; ++dx) {
                    bool mx;
                    const JBLOCKROW in = SourceRow(src, srcArrays[ci], p.x.Source(dx, mx));
                    for (UINT32 oy = 0; oy < rows; ++oy) {
                        bool my;
                        const UINT32 sx = p.y.Source(band + oy, my);
                        CheckColumn(src, sx, srcColumns);
                        PlaceBlockTransposed(in[sx], out[oy][dx], kSigns.sign[(mx ? 1 : 0) | (my ? 2 : 0)]);
                    }
                }
            }
            if (progress && progress(static_cast<int>(band + static_cast<UINT32>(ci) * height),
                                     static_cast<int>(height * static_cast<UINT32>(components))))
                return false;
        }
    }
    return true;
}

// The horizontal mirror without a vertical offset works on the source arrays:
// block pairs are swapped inside each row, then the row is shifted left by
// the crop offset.
bool FlipBlocksHorizontalInPlace(j_decompress_ptr src, j_compress_ptr dst, jvirt_barray_ptr *srcArrays,
                       const TransformRequest &r, TransformProgress progress) {
    const int components = dst->num_components;
    const int *mirrored = kSigns.sign[1];
    for (int ci = 0; ci < components; ++ci) {
        const jpeg_component_info &comp = dst->comp_info[ci];
        const BlockPlan p = PlanFor(kJpegOpFlipHorizontal, src, dst, comp, r);
        const UINT32 vs = static_cast<UINT32>(comp.v_samp_factor);
        const UINT32 width = comp.width_in_blocks, height = comp.height_in_blocks;
        const UINT32 limit = p.x.mirrorLimit, shift = p.x.crop;
        const UINT32 srcColumns = SourceColumns(src, ci);
        if (limit > srcColumns || shift + width > srcColumns) ERREXIT(src, JERR_BAD_VIRTUAL_ACCESS);
        for (UINT32 band = 0; band < height; band += vs) {
            JBLOCKARRAY rows = (*src->mem->access_virt_barray)(Common(src), srcArrays[ci], band, vs, TRUE);
            const UINT32 count = height - band < vs ? height - band : vs;
            for (UINT32 oy = 0; oy < count; ++oy) {
                JBLOCKROW row = rows[oy];
                for (UINT32 bx = 0; bx * 2 < limit; ++bx) {
                    JCOEF *a = row[bx], *b = row[limit - 1 - bx];
                    for (int k = 0; k < DCTSIZE2; ++k) {
                        const JCOEF t = a[k];
                        a[k] = static_cast<JCOEF>(b[k] * mirrored[k]);
                        b[k] = static_cast<JCOEF>(t * mirrored[k]);
                    }
                }
                // The middle block of an odd count was swapped with itself:
                // the second store left it negated, as a mirror wants.
                if (shift > 0)
                    for (UINT32 bx = 0; bx < width; ++bx) std::memcpy(row[bx], row[bx + shift], sizeof(JBLOCK));
            }
            if (progress && progress(static_cast<int>(band + static_cast<UINT32>(ci) * height),
                                     static_cast<int>(height * static_cast<UINT32>(components))))
                return false;
        }
    }
    return true;
}

bool StartsWith(const jpeg_saved_marker_ptr m, const char *text, unsigned length) {
    return m->data && m->data_length >= length && std::memcmp(m->data, text, length) == 0;
}

// Reads and writes of the TIFF block in its own byte order.
struct TiffBytes {
    BYTE *data;
    bool little;
    UINT32 Get16(UINT32 at) const {
        return little ? static_cast<UINT32>(data[at] | (data[at + 1] << 8))
                      : static_cast<UINT32>((data[at] << 8) | data[at + 1]);
    }
    UINT32 Get32(UINT32 at) const {
        return little ? Get16(at) | (Get16(at + 2) << 16) : (Get16(at) << 16) | Get16(at + 2);
    }
    void Put16(UINT32 at, UINT32 v) const {
        data[at + (little ? 0 : 1)] = static_cast<BYTE>(v);
        data[at + (little ? 1 : 0)] = static_cast<BYTE>(v >> 8);
    }
    void Put32(UINT32 at, UINT32 v) const {
        Put16(at + (little ? 0 : 2), v & 0xFFFF);
        Put16(at + (little ? 2 : 0), v >> 16);
    }
};

constexpr UINT32 kTiffEntryBytes = 12;
constexpr UINT32 kTagExifIfd = 0x8769, kTagPixelXDimension = 0xA002, kTagPixelYDimension = 0xA003;
constexpr UINT32 kTiffLong = 4;

// Progress of the transform steps: stops when the thread's callback asks to.
int TransformProgressAdapter(int current, int total) { return ReportProgress(current, total) ? 0 : 1; }

}  // namespace

TransformRequest MakeTransformRequest(UINT32 flags, bool crop, UINT32 x, UINT32 y, UINT32 width, UINT32 height) {
    TransformRequest r;
    switch (flags & kJpegTransformCodeMask) {
        case kJpegCodeFlipHorizontal: r.transform = kJpegOpFlipHorizontal; break;
        case kJpegCodeFlipVertical: r.transform = kJpegOpFlipVertical; break;
        case kJpegCodeTransverse: r.transform = kJpegOpTransverse; break;
        case kJpegCodeTranspose: r.transform = kJpegOpTranspose; break;
        case kJpegCodeRotate90: r.transform = kJpegOpRotate90; break;
        case kJpegCodeRotate180: r.transform = kJpegOpRotate180; break;
        case kJpegCodeRotate270: r.transform = kJpegOpRotate270; break;
        default: r.transform = kJpegOpNone; break;
    }
    r.trim = (flags & kJpegTransformKeepEdges) ? 0 : 1;
    r.forceGrey = (flags & kJpegTransformGrey) ? 1 : 0;
    if (crop) {
        r.crop = 1;
        r.cropX = x;
        r.cropY = y;
        r.cropWidth = width;
        r.cropHeight = height;
        r.cropXSet = r.cropYSet = r.cropWidthSet = r.cropHeightSet = 1;
    }
    return r;
}

void RequestTransformWorkspace(j_decompress_ptr src, TransformRequest &r) {
    r.numComponents = (r.forceGrey && src->jpeg_color_space == JCS_YCbCr && src->num_components == 3)
                          ? 1
                          : src->num_components;
    const bool swap = SwapsAxes(r.transform);
    UINT32 width = swap ? src->image_height : src->image_width;
    UINT32 height = swap ? src->image_width : src->image_height;
    r.iMcuWidthFactor = swap ? src->max_v_samp_factor : src->max_h_samp_factor;
    r.iMcuHeightFactor = swap ? src->max_h_samp_factor : src->max_v_samp_factor;
    if (r.numComponents == 1) r.iMcuWidthFactor = r.iMcuHeightFactor = 1;
    const UINT32 mcuW = static_cast<UINT32>(r.iMcuWidthFactor) * kBlockSize;
    const UINT32 mcuH = static_cast<UINT32>(r.iMcuHeightFactor) * kBlockSize;

    r.xCropOffset = r.yCropOffset = 0;
    if (r.crop) {
        if (!r.cropXSet) r.cropX = 0;
        if (!r.cropYSet) r.cropY = 0;
        if (r.cropX >= width || r.cropY >= height) ERREXIT(src, JERR_BAD_CROP_SPEC);
        if (!r.cropWidthSet) r.cropWidth = width - r.cropX;
        if (!r.cropHeightSet) r.cropHeight = height - r.cropY;
        if (r.cropWidth == 0 || r.cropWidth > width || r.cropX > width - r.cropWidth || r.cropHeight == 0 ||
            r.cropHeight > height || r.cropY > height - r.cropHeight)
            ERREXIT(src, JERR_BAD_CROP_SPEC);
        // Only whole iMCUs can be dropped: the crop grows to the left and up
        // to the iMCU boundary.
        r.xCropOffset = r.cropX / mcuW;
        width = r.cropX % mcuW + r.cropWidth;
        r.yCropOffset = r.cropY / mcuH;
        height = r.cropY % mcuH + r.cropHeight;
    }
    r.outputWidth = width;
    r.outputHeight = height;

    if (r.trim) {
        switch (r.transform) {
            case kJpegOpFlipHorizontal: TrimRightEdge(r, src->image_width); break;
            case kJpegOpFlipVertical: TrimBottomEdge(r, src->image_height); break;
            case kJpegOpTransverse:
                TrimRightEdge(r, src->image_height);
                TrimBottomEdge(r, src->image_width);
                break;
            case kJpegOpRotate90: TrimRightEdge(r, src->image_height); break;
            case kJpegOpRotate180:
                TrimRightEdge(r, src->image_width);
                TrimBottomEdge(r, src->image_height);
                break;
            case kJpegOpRotate270: TrimBottomEdge(r, src->image_width); break;
            default: break;
        }
    }

    const bool inPlace = (r.transform == kJpegOpNone && r.xCropOffset == 0 && r.yCropOffset == 0) ||
                         (r.transform == kJpegOpFlipHorizontal && r.yCropOffset == 0);
    r.workspace = nullptr;
    if (inPlace) return;
    const UINT32 columns = (r.outputWidth + mcuW - 1) / mcuW, rows = (r.outputHeight + mcuH - 1) / mcuH;
    r.workspace = static_cast<jvirt_barray_ptr *>((*src->mem->alloc_small)(
        Common(src), JPOOL_IMAGE, sizeof(jvirt_barray_ptr) * static_cast<size_t>(r.numComponents)));
    for (int ci = 0; ci < r.numComponents; ++ci) {
        const jpeg_component_info &c = src->comp_info[ci];
        UINT32 h = static_cast<UINT32>(swap ? c.v_samp_factor : c.h_samp_factor);
        UINT32 v = static_cast<UINT32>(swap ? c.h_samp_factor : c.v_samp_factor);
        if (r.numComponents == 1) h = v = 1;
        r.workspace[ci] = (*src->mem->request_virt_barray)(Common(src), JPOOL_IMAGE, FALSE, columns * h, rows * v, v);
    }
}

void TransposeCriticalParameters(j_compress_ptr dst) {
    for (int ci = 0; ci < dst->num_components; ++ci) {
        jpeg_component_info &c = dst->comp_info[ci];
        const int h = c.h_samp_factor;
        c.h_samp_factor = c.v_samp_factor;
        c.v_samp_factor = h;
    }
    for (JQUANT_TBL *table : dst->quant_tbl_ptrs) {
        if (!table) continue;
        for (int i = 0; i < DCTSIZE; ++i)
            for (int j = 0; j < i; ++j) {
                const UINT16 t = table->quantval[i * DCTSIZE + j];
                table->quantval[i * DCTSIZE + j] = table->quantval[j * DCTSIZE + i];
                table->quantval[j * DCTSIZE + i] = t;
            }
    }
}

void PatchExifDimensions(BYTE *block, UINT32 length, UINT32 width, UINT32 height) {
    if (!block || length < kTiffEntryBytes) return;
    TiffBytes t{block, true};
    if (block[0] == 'I' && block[1] == 'I' && block[2] == 0x2A && block[3] == 0)
        t.little = true;
    else if (block[0] == 'M' && block[1] == 'M' && block[2] == 0 && block[3] == 0x2A)
        t.little = false;
    else
        return;
    // The segment is at most 64 KB: offsets beyond 16 bits cannot be in it.
    const UINT32 ifd0 = t.Get32(4);
    if (ifd0 > 0xFFFF || ifd0 > length - 2) return;
    UINT32 entries = t.Get16(ifd0);
    UINT32 at = ifd0 + 2;
    UINT32 exifIfd = 0;
    for (;; --entries, at += kTiffEntryBytes) {
        if (entries == 0 || at > length - kTiffEntryBytes) return;
        if (t.Get16(at) == kTagExifIfd) {
            exifIfd = t.Get32(at + 8);
            break;
        }
    }
    if (exifIfd > 0xFFFF || exifIfd > length - 2) return;
    entries = t.Get16(exifIfd);
    if (entries < 2) return;
    for (at = exifIfd + 2; entries > 0 && at <= length - kTiffEntryBytes; --entries, at += kTiffEntryBytes) {
        const UINT32 tag = t.Get16(at);
        if (tag != kTagPixelXDimension && tag != kTagPixelYDimension) continue;
        t.Put16(at + 2, kTiffLong);
        t.Put32(at + 4, 1);
        t.Put32(at + 8, (tag == kTagPixelXDimension ? width : height) & 0xFFFF);
    }
}

jvirt_barray_ptr *AdjustTransformParameters(j_decompress_ptr src, j_compress_ptr dst, jvirt_barray_ptr *srcArrays,
                                            const TransformRequest &r) {
    if (r.forceGrey) {
        const bool colour = dst->jpeg_color_space == JCS_YCbCr && dst->num_components == 3;
        const bool grey = dst->jpeg_color_space == JCS_GRAYSCALE && dst->num_components == 1;
        // The luminance blocks are kept as they are, so they must cover the
        // whole image at full resolution.
        if ((colour || grey) && src->comp_info[0].h_samp_factor == src->max_h_samp_factor &&
            src->comp_info[0].v_samp_factor == src->max_v_samp_factor) {
            const int table = dst->comp_info[0].quant_tbl_no;
            jpeg_set_colorspace(dst, JCS_GRAYSCALE);
            dst->comp_info[0].quant_tbl_no = table;
        } else {
            ERREXIT(dst, JERR_CONVERSION_NOTIMPL);
        }
    } else if (r.numComponents == 1) {
        // One component is coded one block per MCU whatever it declares.
        dst->comp_info[0].h_samp_factor = 1;
        dst->comp_info[0].v_samp_factor = 1;
    }
    dst->image_width = r.outputWidth;
    dst->image_height = r.outputHeight;
    if (SwapsAxes(r.transform)) TransposeCriticalParameters(dst);

    // Exif files (Exif 2.x, section 4.5.4) start with APP1 and carry no JFIF
    // header; their pixel dimensions follow the new size.
    const jpeg_saved_marker_ptr first = src->marker_list;
    if (first && first->marker == JPEG_APP0 + 1 && StartsWith(first, "Exif\0\0", 6)) {
        dst->write_JFIF_header = FALSE;
        if (dst->image_width != src->image_width || dst->image_height != src->image_height)
            PatchExifDimensions(first->data + 6, first->data_length - 6, dst->image_width, dst->image_height);
    }
    return r.workspace ? r.workspace : srcArrays;
}

bool ExecuteTransformation(j_decompress_ptr src, j_compress_ptr dst, jvirt_barray_ptr *srcArrays,
                           const TransformRequest &r, TransformProgress progress) {
    switch (r.transform) {
        case kJpegOpNone:
            // Without an offset the source arrays are written as they are.
            if (r.xCropOffset == 0 && r.yCropOffset == 0) return true;
            break;
        case kJpegOpFlipHorizontal:
            if (r.yCropOffset == 0) return FlipBlocksHorizontalInPlace(src, dst, srcArrays, r, progress);
            break;
        default: break;
    }
    return RearrangeBlocks(r.transform, src, dst, srcArrays, r, progress);
}

void SetupMarkerCopy(j_decompress_ptr src) {
    jpeg_save_markers(src, JPEG_COM, 0xFFFF);
    for (int m = 0; m < 16; ++m) jpeg_save_markers(src, JPEG_APP0 + m, 0xFFFF);
}

void CopySavedMarkers(j_decompress_ptr src, j_compress_ptr dst) {
    for (jpeg_saved_marker_ptr m = src->marker_list; m; m = m->next) {
        if (dst->write_JFIF_header && m->marker == JPEG_APP0 && StartsWith(m, "JFIF\0", 5)) continue;
        if (dst->write_Adobe_marker && m->marker == JPEG_APP0 + 14 && StartsWith(m, "Adobe", 5)) continue;
        jpeg_write_marker(dst, m->marker, m->data, m->data_length);
    }
}

bool TransformNeedsTrimming(UINT32 code, UINT32 width, UINT32 height, UINT32 mcuWidth, UINT32 mcuHeight) {
    // An image narrower than one iMCU is not mirrored at all, so it counts
    // as partial too.
    const bool partialColumn = mcuWidth != 0 && width % mcuWidth != 0;
    const bool partialRow = mcuHeight != 0 && height % mcuHeight != 0;
    switch (code & kJpegTransformCodeMask) {
        case kJpegCodeFlipHorizontal:
        case kJpegCodeRotate270: return partialColumn;
        case kJpegCodeFlipVertical:
        case kJpegCodeRotate90: return partialRow;
        case kJpegCodeTransverse:
        case kJpegCodeRotate180: return partialColumn || partialRow;
        default: return false;
    }
}

BOOL JpegReader::Transform(CPXIO &source, CPXIO &dest, UINT32 flags, bool crop, UINT32 x, UINT32 y, UINT32 width,
                           UINT32 height) {
    error = kErrNone;
    ClearJpegInputLists(settings_);
    TransformRequest request = MakeTransformRequest(flags, crop, x, y, width, height);
    CPXThreadState *state = PeekThreadState();
    const TransformProgress progress = state && state->progressCallback ? TransformProgressAdapter : nullptr;

    // One error manager serves both objects; nothing with a destructor lives
    // inside the JpegCall.
    jpeg_decompress_struct src{};
    jpeg_compress_struct dst{};
    JpegErrorManager err;
    src.err = JpegInitErrorManager(err);
    dst.err = &err.pub;
    bool cancelled = false;
    BOOL ok = JpegStep(Common(&src), kErrJpegLibrary, error, [&] {
        jpeg_create_decompress(&src);
        jpeg_create_compress(&dst);
        src.mem->max_memory_to_use = kJpegMemoryLimit;
        dst.mem->max_memory_to_use = kJpegMemoryLimit;
        JpegIOSourceSetup(&src, &source, false);
        SetupMarkerCopy(&src);
        jpeg_read_header(&src, TRUE);
        RequestTransformWorkspace(&src, request);
        jvirt_barray_ptr *srcArrays = jpeg_read_coefficients(&src);
        jpeg_copy_critical_parameters(&src, &dst);
        jvirt_barray_ptr *outArrays = AdjustTransformParameters(&src, &dst, srcArrays, request);
        if (flags & kJpegTransformProgressive) jpeg_simple_progression(&dst);
        JpegIODestinationSetup(&dst, &dest);
        jpeg_write_coefficients(&dst, outArrays);
        CopySavedMarkers(&src, &dst);
        if (!ExecuteTransformation(&src, &dst, srcArrays, request, progress)) {
            // A stream of half-rearranged bands is no result: nothing more
            // is written.
            jpeg_abort_compress(&dst);
            cancelled = true;
            return;
        }
        jpeg_finish_compress(&dst);
    }) ? TRUE : FALSE;
    if (cancelled) {
        error = kErrCancelled;
        ok = FALSE;
    }
    jpeg_destroy_compress(&dst);
    jpeg_destroy_decompress(&src);
    return ok;
}

BOOL JpegReader::GetMcuInfo(CPXIO &io, JpegMcuInfo &info) {
    error = kErrNone;
    info = JpegMcuInfo{};
    ClearJpegInputLists(settings_);
    jpeg_decompress_struct cinfo{};
    JpegErrorManager err;
    cinfo.err = JpegInitErrorManager(err);
    const bool ok = JpegStep(Common(&cinfo), kErrJpegLibrary, error, [&] {
        jpeg_create_decompress(&cinfo);
        cinfo.mem->max_memory_to_use = kJpegMemoryLimit;
        JpegIOSourceSetup(&cinfo, &io, false);
        jpeg_read_header(&cinfo, TRUE);
    });
    if (ok) {
        info.width = cinfo.image_width;
        info.height = cinfo.image_height;
        // A single component is coded one block per MCU, whatever factors it
        // declares; the transformations count it so too.
        const bool single = cinfo.num_components == 1;
        info.mcuWidth = single ? kBlockSize : static_cast<UINT32>(cinfo.max_h_samp_factor) * kBlockSize;
        info.mcuHeight = single ? kBlockSize : static_cast<UINT32>(cinfo.max_v_samp_factor) * kBlockSize;
    }
    jpeg_destroy_decompress(&cinfo);
    return ok ? TRUE : FALSE;
}
