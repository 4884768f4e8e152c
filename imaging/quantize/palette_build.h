// Palette building for 24- and 32-bit images: an 8-level colour octree
// reduced while the image is read, and a cell quantizer that histograms the
// image into 32 x 32 x 32 cells of the top five bits of each channel and
// merges the smallest subtrees of a six-level cell tree; the cell quantizer
// also maps images onto a palette with error diffusion.
#ifndef PX_IMAGING_QUANTIZE_PALETTE_BUILD_H
#define PX_IMAGING_QUANTIZE_PALETTE_BUILD_H

#include "core/containers.h"
#include "core/workers.h"
#include "pexilar_win.h"

#include <cstdint>
#include <vector>

// Pixel flags of the builders and the mapping.
inline constexpr UINT32 kQuantizeBgr = 1;         // pixels B, G, R
inline constexpr UINT32 kQuantizeFourBytes = 2;   // 4 bytes a pixel, the fourth ignored
inline constexpr UINT32 kQuantizeOctree = 8;      // the octree builder

// The octree: a node created at level 8 is a leaf; inner nodes sit on one
// reducible list per level, the newest first. Whenever the leaves outnumber
// the wanted colours, the newest inner node of the deepest level is folded
// into a leaf. Nodes come from the C heap. Sums are 64-bit, so no image size
// overflows them.
class OctreePalette {
public:
    int error = 0;
    OctreePalette() = default;
    ~OctreePalette() { Free(); }
    OctreePalette(const OctreePalette &) = delete;
    OctreePalette &operator=(const OctreePalette &) = delete;

    // The number of entries written (at most `colours`), 0 on failure.
    UINT32 Build(const BYTE *image, UINT32 width, UINT32 height, INT32 stride, UINT32 colours, RGBQUAD *palette,
                 UINT32 flags);

private:
    struct Node;
    bool Insert(int c0, int c1, int c2);
    void Reduce();
    void Free();
    Node *root_ = nullptr;
    Node *reducible_[9] = {};
    uint32_t leaves_ = 0;
};

class CellQuantizer {
public:
    int error = 0;
    // Diffusion: nonzero Floyd-Steinberg in sixteenths, 0 half ahead and half
    // below. The error limit bounds each channel's diffused error (0..127).
    int mode = 1;
    int errorLimit = 0;

    CellQuantizer();
    CellQuantizer(const CellQuantizer &) = delete;
    CellQuantizer &operator=(const CellQuantizer &) = delete;

    // The number of entries (at most `colours`), 0 on failure (5 null image
    // or palette, 1 no memory, 14 cancel). All 256 entries are written,
    // zeros beyond the result; reserved bytes are left as they were.
    UINT32 BuildPalette(const BYTE *image, UINT32 width, UINT32 height, INT32 stride, UINT32 colours,
                        RGBQUAD *palette, UINT32 flags);
    // One index a pixel through the lazily filled inverse map of 5-bit cells,
    // diffusing the error in serpentine order. pixelBytes is 3 or 4.
    BOOL MapToPalette(const BYTE *image, UINT32 width, UINT32 height, INT32 stride, BYTE *out, INT32 outStride,
                      UINT32 colours, const RGBQUAD *palette, UINT32 flags, UINT32 pixelBytes);
    // The lowest index of least squared distance over the first `count`
    // entries of the channel arrays (0 when count is 0).
    int NearestEntry(int c0, int c1, int c2) const;

private:
    struct Cell {
        uint64_t sums[3];
        uint64_t count;
        uint64_t subtree;
        uint8_t childMask;
        uint8_t paletteIndex;
    };
    struct HeapEntry {
        uint8_t level;
        uint16_t index;
    };
    void SiftDown(uint32_t i);
    uint64_t Key(const HeapEntry &e) const { return levels_[e.level][e.index].subtree; }
    void AssignPalette(uint32_t level, uint32_t index);

    CallDepthGuard depth_;
    BYTE channels_[3][256] = {};
    UINT32 count_ = 0;
    uint32_t morton_[3][256];
    std::vector<Cell> levels_[6];
    PXArray<HeapEntry> heap_;
    uint32_t heapSize_ = 0;
};

// The quantizing worker behind the palette exports.
struct QuantizeWorker {
    int error = 0;
    // Clamps nothing: colours is 1..256. With kQuantizeOctree the octree,
    // else the cell quantizer. *found (when not null) gets the entry count.
    BOOL BuildPalette(const BYTE *image, UINT32 width, UINT32 height, INT32 stride, UINT32 colours,
                      RGBQUAD *palette, UINT32 *found, UINT32 flags);
    BOOL MapDithered(const BYTE *rgb, UINT32 width, UINT32 height, INT32 stride, BYTE *out, INT32 outStride,
                     UINT32 colours, const RGBQUAD *palette, INT32 mode, INT32 errorLimit, UINT32 flags,
                     UINT32 pixelBytes = 3);
    BOOL QuantizeRGB(const BYTE *rgb, UINT32 width, UINT32 height, INT32 stride, BYTE *out, INT32 outStride,
                     UINT32 colours, RGBQUAD *palette, INT32 mode, INT32 errorLimit, UINT32 flags);
    // The nearest palette entry of every pixel (CPXColorMatch).
    BOOL RGBTo8BitBestFit(const BYTE *rgb, UINT32 width, UINT32 height, INT32 stride, BYTE *out, INT32 outStride,
                          UINT32 colours, const RGBQUAD *palette, UINT32 flags);
};

#endif
