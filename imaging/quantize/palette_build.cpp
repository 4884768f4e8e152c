// The octree and cell palette builders, the dithered mapping and the
// best-fit mapping.
#include "imaging/quantize/palette_build.h"

#include "core/checked_size.h"
#include "core/errors.h"
#include "core/progress.h"
#include "imaging/color_match/color_match.h"
#include "imaging/signed_rows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Builds palettes from true-colour images and maps pixels onto them as 8-bit indices. The octree
// folds nodes while it reads the image; the cell quantizer histograms everything first, then
// merges cells through a min-heap keyed by pixel totals. Its channel arrays serve both of its
// jobs: the builder leaves its palette there, and the mapping overwrites them from the caller's
// palette, in the byte order of the image. QuantizeWorker runs both on short-lived objects and
// copies their error out; QuantizeRGB chains build and mapping, passing on the number of entries
// found.
inline uint32_t PixelBytes(UINT32 flags) { return (flags & kQuantizeFourBytes) ? 4 : 3; }

// What both builders need: an image whose stride covers its rows, and the
// caller's palette.
inline bool BuildArgsValid(const BYTE *image, UINT32 width, INT32 stride, const RGBQUAD *palette, uint32_t bytes) {
    return image && palette && StrideCovers(stride, static_cast<uint64_t>(width) * bytes);
}

}  // namespace

// ---- octree ----

struct OctreePalette::Node {
    // Set for nodes made at level 8 and for folded ones. Insert stops descending here, so a folded
    // node absorbs all later colours of its subtree.
    uint32_t leaf;
    uint64_t count;
    // Totals in red, green, blue order, since Build sorts the channels before inserting.
    uint64_t sums[3];
    Node *children[8];
    Node *nextReducible;
};

// Build calls this before reading and again when it finishes or fails midway, so an object can be
// reused and keeps no nodes between builds.
void OctreePalette::Free() {
    // Iterative, so a deep tree needs no deep stack.
    std::vector<Node *> stack;
    if (root_) stack.push_back(root_);
    while (!stack.empty()) {
        Node *n = stack.back();
        stack.pop_back();
        for (Node *c : n->children)
            if (c) stack.push_back(c);
        std::free(n);
    }
    root_ = nullptr;
    std::fill(std::begin(reducible_), std::end(reducible_), nullptr);
    leaves_ = 0;
}

// Follows one bit of each channel per level, most significant first, creating missing nodes, and
// adds the colour to the leaf it ends on. False means a node could not be allocated; the nodes
// made so far stay linked, so Free still reaches them.
bool OctreePalette::Insert(int c0, int c1, int c2) {
    auto make = [&](uint32_t level) -> Node * {
        Node *n = static_cast<Node *>(std::calloc(1, sizeof(Node)));
        if (!n) return nullptr;
        if (level == 8) {
            n->leaf = 1;
            ++leaves_;
        } else {
            n->nextReducible = reducible_[level];
            reducible_[level] = n;
        }
        return n;
    };
    if (!root_ && !(root_ = make(0))) return false;
    Node *n = root_;
    for (uint32_t level = 0; !n->leaf; ++level) {
        const int shift = 7 - static_cast<int>(level);
        // The colour (255, 0, 128) takes child 5 at level 0, from bits 1, 0, 1, and child 4 at
        // level 1, from bits 1, 0, 0.
        const int child = (((c0 >> shift) & 1) << 2) | (((c1 >> shift) & 1) << 1) | ((c2 >> shift) & 1);
        if (!n->children[child] && !(n->children[child] = make(level + 1))) return false;
        n = n->children[child];
    }
    n->count += 1;
    n->sums[0] += static_cast<uint64_t>(c0);
    n->sums[1] += static_cast<uint64_t>(c1);
    n->sums[2] += static_cast<uint64_t>(c2);
    return true;
}

// Picks the deepest level that still has an inner node. All children of that node are then leaves,
// so adding up the direct children loses no pixels.
void OctreePalette::Reduce() {
    int level = 7;
    while (level > 0 && !reducible_[level]) --level;
    Node *n = reducible_[level];
    if (!n) return;
    // The folded node must leave the list, or a later call would pick it again although it has no
    // children left.
    reducible_[level] = n->nextReducible;
    uint32_t children = 0;
    for (Node *&c : n->children) {
        if (!c) continue;
        n->count += c->count;
        for (int k = 0; k < 3; ++k) n->sums[k] += c->sums[k];
        std::free(c);
        c = nullptr;
        ++children;
    }
    n->leaf = 1;
    // The children stop being leaves and the node becomes one: folding three lowers the count by
    // two, folding a single child leaves it unchanged, which is why Build calls this in a loop.
    leaves_ = leaves_ + 1 - children;
}

// The leaf count is brought back to the limit after each pixel, so the tree stays small but the
// result depends on the order of the pixels. An image without pixels leaves root_ null and gives 0
// with no error.
UINT32 OctreePalette::Build(const BYTE *image, UINT32 width, UINT32 height, INT32 stride, UINT32 colours,
                            RGBQUAD *palette, UINT32 flags) {
    error = kErrNone;
    const uint32_t bytes = PixelBytes(flags);
    if (!BuildArgsValid(image, width, stride, palette, bytes)) {
        error = kErrBadArgument;
        return 0;
    }
    Free();
    const bool bgr = (flags & kQuantizeBgr) != 0;
    StepProgress progress;
    for (uint32_t y = 0; y < height; ++y) {
        const BYTE *p = SignedRow(image, y, stride);
        for (uint32_t x = 0; x < width; ++x, p += bytes) {
            if (!Insert(bgr ? p[2] : p[0], p[1], bgr ? p[0] : p[2])) {
                Free();
                error = kErrNoMemory;
                return 0;
            }
            while (leaves_ > colours) Reduce();
        }
        if (!progress.Done(static_cast<int>(y), static_cast<int>(height))) {
            Free();
            error = kErrCancelled;
            return 0;
        }
    }
    // Depth first, children 0 to 7.
    UINT32 written = 0;
    std::vector<const Node *> stack;
    if (root_) stack.push_back(root_);
    while (!stack.empty()) {
        const Node *n = stack.back();
        stack.pop_back();
        if (n->leaf) {
            RGBQUAD &q = palette[written++];
            // A leaf has received a colour or its children's totals by now, so count is at least
            // 1. The mean is truncated: a sum of 509 over 2 pixels gives 254.
            q.rgbRed = static_cast<BYTE>(n->sums[0] / n->count);
            q.rgbGreen = static_cast<BYTE>(n->sums[1] / n->count);
            q.rgbBlue = static_cast<BYTE>(n->sums[2] / n->count);
            continue;
        }
        // Pushed in reverse, so that the stack hands back child 0 first.
        for (int c = 7; c >= 0; --c)
            if (n->children[c]) stack.push_back(n->children[c]);
    }
    Free();
    return written;
}

// ---- cell quantizer ----

CellQuantizer::CellQuantizer() {
    // Channel bits 7..3 interleave into the 15-bit index: channel 0 at bits
    // 14, 11, 8, 5, 2, channel 1 one lower, channel 2 two lower.
    for (int k = 0; k < 3; ++k)
        for (uint32_t v = 0; v < 256; ++v) {
            uint32_t m = 0;
            for (int b = 0; b < 5; ++b)
                if (v & (0x80u >> b)) m |= 1u << (14 - 3 * b - k);
            // The three bits of one tree level end up side by side, so index >> 3 is the parent
            // and index & 7 the child number. Channel 0 alone at 255 gives 18724, which is child 4
            // of parent 2340.
            morton_[k][v] = m;
        }
}

// Moves the entry at i down until neither child has a smaller key, which keeps the smallest
// subtree at h[1]. The entry is held aside while children move up into the gap, and is written
// once at the end.
void CellQuantizer::SiftDown(uint32_t i) {
    HeapEntry *h = heap_.Data();  // 1-based: h[0] unused
    const HeapEntry entry = h[i];
    const uint64_t key = Key(entry);
    const uint32_t n = heapSize_;
    while (i <= n / 2) {
        uint32_t c = 2 * i;
        // With an even heap size the last parent has a single child; the test c < n keeps the
        // comparison inside the heap.
        if (c < n && Key(h[c + 1]) < Key(h[c])) ++c;
        if (Key(h[c]) >= key) break;
        h[i] = h[c];
        i = c;
    }
    h[i] = entry;
}

// Numbers the cells that still hold pixels of their own after merging. The mask bits of merged
// children are cleared by then, so the walk enters surviving branches only.
void CellQuantizer::AssignPalette(uint32_t level, uint32_t index) {
    // Post-order: the children with set bits, bit 7 down to bit 0, then the
    // cell itself. Six levels deep at most.
    Cell &cell = levels_[level][index];
    if (level < 5)
        for (int bit = 7; bit >= 0; --bit)
            if (cell.childMask & (1u << bit)) AssignPalette(level + 1, index * 8 + static_cast<uint32_t>(bit));
    if (cell.count && count_ < 256) {
        cell.paletteIndex = static_cast<uint8_t>(count_);
        // Half the count is added before dividing, so the mean is rounded: 509 over 2 pixels gives
        // 255.
        for (int k = 0; k < 3; ++k)
            channels_[k][count_] = static_cast<BYTE>((cell.sums[k] + cell.count / 2) / cell.count);
        ++count_;
    }
}

// Histograms the image into level 5, merges the lightest cells upward until no more than the
// wanted number remain, then averages what each one holds. The palette is written last, so a
// failed or cancelled call leaves it as it was.
UINT32 CellQuantizer::BuildPalette(const BYTE *image, UINT32 width, UINT32 height, INT32 stride, UINT32 colours,
                                   RGBQUAD *palette, UINT32 flags) {
    error = kErrNone;
    const uint32_t bytes = PixelBytes(flags);
    if (!BuildArgsValid(image, width, stride, palette, bytes)) {
        error = kErrBadArgument;
        return 0;
    }
    auto release = [&]() {
        // Swapping with an empty vector gives the memory back, which clear would not.
        for (auto &l : levels_) std::vector<Cell>().swap(l);
        heap_.Release();
        heapSize_ = 0;
    };
    release();
    std::memset(channels_, 0, sizeof channels_);
    count_ = 0;
    StepProgress progress;
    auto step = [&](int s) {
        if (progress.Done(s, 4)) return true;
        release();
        error = kErrCancelled;
        return false;
    };
    if (!step(0)) return 0;
    try {
        // Level k has 8^k cells, from the single root to the 32768 of level 5.
        for (uint32_t k = 0; k < 6; ++k) levels_[k].assign(size_t{1} << (3 * k), Cell{});
    } catch (const std::bad_alloc &) {
        release();
        error = kErrNoMemory;
        return 0;
    }
    if (!step(1)) return 0;
    // One slot for each level 5 cell, plus the unused slot 0.
    if (!heap_.SetSize(32769)) {
        release();
        error = kErrNoMemory;
        return 0;
    }
    std::vector<Cell> &leaves = levels_[5];
    for (uint32_t y = 0; y < height; ++y) {
        const BYTE *p = SignedRow(image, y, stride);
        for (uint32_t x = 0; x < width; ++x, p += bytes) {
            // The three tables set different bits, so their sum is the combined index. Channels
            // stay in image order here; red and blue are sorted out when the palette is written.
            Cell &c = leaves[morton_[0][p[0]] + morton_[1][p[1]] + morton_[2][p[2]]];
            c.sums[0] += p[0];
            c.sums[1] += p[1];
            c.sums[2] += p[2];
            c.count += 1;
        }
    }
    HeapEntry *h = heap_.Data();
    for (uint32_t i = 0; i < 32768; ++i) {
        Cell &c = leaves[i];
        if (!c.count) continue;
        h[++heapSize_] = {5, static_cast<uint16_t>(i)};
        // subtree totals the pixels of a cell and all below it; it is fixed before merging starts
        // and serves as the heap key. count covers just what the cell itself holds, so it is still
        // 0 in the upper levels.
        c.subtree = c.count;
        uint32_t index = i;
        for (int level = 4; level >= 0; --level) {
            Cell &parent = levels_[level][index >> 3];
            parent.subtree += c.count;
            parent.childMask = static_cast<uint8_t>(parent.childMask | (1u << (index & 7)));
            index >>= 3;
        }
    }
    for (uint32_t i = heapSize_; i >= 1; --i) SiftDown(i);
    if (!step(2)) return 0;
    while (heapSize_ > colours) {
        // A parent enters the heap only once a child has been merged into it, so its total is
        // larger than that of any descendant still waiting. By the time a cell reaches the top,
        // everything below it has been merged into it.
        const HeapEntry top = h[1];
        if (top.level == 0) break;  // the root holds everything already
        const HeapEntry parentEntry{static_cast<uint8_t>(top.level - 1), static_cast<uint16_t>(top.index >> 3)};
        Cell &child = levels_[top.level][top.index];
        Cell &parent = levels_[parentEntry.level][parentEntry.index];
        // A parent with pixels of its own is already in the heap, so the child's slot is dropped
        // and the heap shrinks by one. Otherwise the parent takes over the slot and the size stays
        // the same. The test must come before the child's count is added.
        if (parent.count) {
            h[1] = h[heapSize_--];
        } else {
            h[1] = parentEntry;
        }
        parent.count += child.count;
        for (int k = 0; k < 3; ++k) parent.sums[k] += child.sums[k];
        // Keeps AssignPalette out of the merged cell, which would otherwise get an entry for
        // pixels now counted in its parent.
        parent.childMask = static_cast<uint8_t>(parent.childMask & ~(1u << (top.index & 7)));
        if (heapSize_) SiftDown(1);
    }
    AssignPalette(0, 0);
    if (!step(3)) return 0;
    // Read before release sets it to zero.
    const UINT32 result = heapSize_;
    release();
    const bool bgr = (flags & kQuantizeBgr) != 0;
    for (uint32_t e = 0; e < 256; ++e) {
        palette[e].rgbRed = channels_[bgr ? 2 : 0][e];
        palette[e].rgbGreen = channels_[1][e];
        palette[e].rgbBlue = channels_[bgr ? 0 : 2][e];
    }
    return result;
}

int CellQuantizer::NearestEntry(int c0, int c1, int c2) const {
    int best = 0;
    // Above the largest distance between two byte colours, 3 * 255 * 255 = 195075, so the first
    // entry is always taken.
    int32_t bestDistance = 0xFD0300;
    for (UINT32 e = 0; e < count_; ++e) {
        const int d0 = c0 - channels_[0][e], d1 = c1 - channels_[1][e], d2 = c2 - channels_[2][e];
        const int32_t d = d0 * d0 + d1 * d1 + d2 * d2;
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(e);
        }
    }
    return best;
}

// Each pixel takes up the error left by pixels before it, is clamped and looked up, and hands on
// its difference from the chosen entry. Rows are written as they are finished, so a cancelled call
// leaves the earlier ones in out.
BOOL CellQuantizer::MapToPalette(const BYTE *image, UINT32 width, UINT32 height, INT32 stride, BYTE *out,
                                 INT32 outStride, UINT32 colours, const RGBQUAD *palette, UINT32 flags,
                                 UINT32 pixelBytes) {
    error = kErrNone;
    if (!image || !out || !palette || colours > 256 || !StrideCovers(stride, static_cast<uint64_t>(width) * pixelBytes) ||
        !StrideCovers(outStride, width)) {
        error = kErrBadArgument;
        return FALSE;
    }
    const bool bgr = (flags & kQuantizeBgr) != 0;
    count_ = colours;
    for (UINT32 e = 0; e < colours; ++e) {
        channels_[0][e] = bgr ? palette[e].rgbBlue : palette[e].rgbRed;
        channels_[1][e] = palette[e].rgbGreen;
        channels_[2][e] = bgr ? palette[e].rgbRed : palette[e].rgbBlue;
    }
    const auto rowEntries = CheckedSize({static_cast<uint64_t>(width) + 2, 3, sizeof(int16_t)});
    std::vector<int16_t> inverse, rows[2];
    try {
        // A row size that cannot be represented takes the same path as a failed allocation.
        if (!rowEntries) throw std::bad_alloc();
        // -1 marks a cell not looked up yet. The first colour to fall into a cell settles the
        // entry for all later ones in it.
        inverse.assign(32768, -1);
        // The two extra entries let the first and last pixels of a row spread error past its ends
        // without a test.
        rows[0].assign((static_cast<size_t>(width) + 2) * 3, 0);
        rows[1].assign((static_cast<size_t>(width) + 2) * 3, 0);
    } catch (const std::bad_alloc &) {
        error = kErrNoMemory;
        return FALSE;
    }
    // Covers every sum that can occur: after scaling, the carried error is at most 127 either way,
    // so the index runs from -127 to 382.
    BYTE clampTable[768];
    for (int x = -256; x < 512; ++x) clampTable[x + 256] = static_cast<BYTE>(std::clamp(x, 0, 255));
    const BYTE *clamp = clampTable + 256;
    // The limit is a byte's worth: 0..127.
    const int limit = std::clamp(errorLimit, 0, 127);
    // A limit of 0 makes every entry 0, which turns diffusion off.
    int8_t limitTable[512];
    for (int d = -256; d < 256; ++d) limitTable[d + 256] = static_cast<int8_t>(std::clamp(d, -limit, limit));
    const int8_t *limited = limitTable + 256;

    StepProgress progress;
    const int64_t w = width;
    for (uint32_t y = 0; y < height; ++y) {
        // The two buffers swap roles each row, so what was gathered as next is read as cur.
        int16_t *cur = rows[y & 1].data(), *next = rows[(y & 1) ^ 1].data();
        const bool forward = (y & 1) == 0;
        const BYTE *in = SignedRow(image, y, stride);
        BYTE *o = SignedRow(out, y, outStride);
        // Entries are 3 values; entry t + 1 belongs to the t-th pixel
        // visited, in the next row to the pixel visited there at step
        // width - 1 - t.
        auto at = [](int16_t *row, int64_t entry) { return row + entry * 3; };
        // In the sixteenths mode this entry is only ever added to, so it must start at zero.
        // Entries below it are first written by plain assignment, which replaces what was left
        // from two rows before; entry width + 1 is never read.
        int16_t *under = at(next, w);
        under[0] = under[1] = under[2] = 0;
        for (int64_t t = 0; t < w; ++t) {
            const int64_t x = forward ? t : w - 1 - t;
            const BYTE *p = in + x * pixelBytes;
            const int16_t *e = at(cur, t + 1);
            int c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = clamp[p[k] + (mode ? ((e[k] + 8) >> 4) : (e[k] >> 1))];
            // Five bits a channel: (255, 128, 0) gives 31, 16, 0 and so index 32256.
            int16_t &cell = inverse[static_cast<size_t>(((c[0] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[2] >> 3))];
            if (cell < 0) cell = static_cast<int16_t>(NearestEntry(c[0], c[1], c[2]));
            o[x] = static_cast<BYTE>(cell);
            int16_t *ahead = at(cur, t + 2), *below = at(next, w - t), *behind = at(next, w - t + 1),
                    *belowAhead = at(next, w - t - 1);
            for (int k = 0; k < 3; ++k) {
                // Measured from the clamped value, so the part cut off by clamping is not carried
                // on.
                const int err = limited[c[k] - channels_[k][cell]];
                if (mode) {
                    // The weights 7, 3, 5 and 1 add up to 16, and the division waits until the
                    // receiving pixel is read. An error of 10 leaves 70 ahead, which on its own is
                    // read as (70 + 8) >> 4 = 4.
                    ahead[k] = static_cast<int16_t>(ahead[k] + 7 * err);
                    behind[k] = static_cast<int16_t>(behind[k] + 3 * err);
                    below[k] = static_cast<int16_t>(below[k] + 5 * err);
                    belowAhead[k] = static_cast<int16_t>(err);
                } else {
                    // Both neighbours get the full error, and the pixel that reads the sum halves
                    // it.
                    ahead[k] = static_cast<int16_t>(ahead[k] + err);
                    below[k] = static_cast<int16_t>(err);
                }
            }
        }
        if (!progress.Done(static_cast<int>(y), static_cast<int>(height))) {
            error = kErrCancelled;
            return FALSE;
        }
    }
    return TRUE;
}

// ---- the worker ----

BOOL QuantizeWorker::BuildPalette(const BYTE *image, UINT32 width, UINT32 height, INT32 stride, UINT32 colours,
                                  RGBQUAD *palette, UINT32 *found, UINT32 flags) {
    UINT32 n;
    if (flags & kQuantizeOctree) {
        // OctreePalette has no depth guard of its own, whereas CellQuantizer carries one as a
        // member.
        CallDepthGuard depth;
        OctreePalette octree;
        n = octree.Build(image, width, height, stride, colours, palette, flags);
        error = octree.error;
    } else {
        CellQuantizer cells;
        n = cells.BuildPalette(image, width, height, stride, colours, palette, flags);
        error = cells.error;
    }
    // Set on failure too, to 0.
    if (found) *found = n;
    return error == kErrNone;
}

BOOL QuantizeWorker::MapDithered(const BYTE *rgb, UINT32 width, UINT32 height, INT32 stride, BYTE *out,
                                 INT32 outStride, UINT32 colours, const RGBQUAD *palette, INT32 mode,
                                 INT32 errorLimit, UINT32 flags, UINT32 pixelBytes) {
    CellQuantizer cells;
    cells.mode = mode;
    cells.errorLimit = errorLimit;
    const BOOL ok = cells.MapToPalette(rgb, width, height, stride, out, outStride, colours, palette, flags, pixelBytes);
    error = cells.error;
    return ok;
}

BOOL QuantizeWorker::QuantizeRGB(const BYTE *rgb, UINT32 width, UINT32 height, INT32 stride, BYTE *out,
                                 INT32 outStride, UINT32 colours, RGBQUAD *palette, INT32 mode, INT32 errorLimit,
                                 UINT32 flags) {
    error = kErrNone;
    // Checked before the build, so a missing output neither costs a pass over the image nor
    // overwrites the palette.
    if (!out) {
        error = kErrBadArgument;
        return FALSE;
    }
    // The mapping gets this count instead of colours: if only 3 entries were built, the rest of
    // the palette must not be matched.
    UINT32 found = 0;
    {
        CallDepthGuard depth;
        if (!BuildPalette(rgb, width, height, stride, colours, palette, &found, flags)) return FALSE;
    }
    // The mapping reads pixels of the size the palette was built from.
    return MapDithered(rgb, width, height, stride, out, outStride, found, palette, mode, errorLimit, flags,
                       PixelBytes(flags));
}

// Matches each pixel by itself, with no error carried over. Pixels are read as 3 bytes whatever
// the four-byte flag says; bit 0 of flags alone is used, for the channel order. A cancelled call
// leaves the pixels mapped so far in out.
BOOL QuantizeWorker::RGBTo8BitBestFit(const BYTE *rgb, UINT32 width, UINT32 height, INT32 stride, BYTE *out,
                                      INT32 outStride, UINT32 colours, const RGBQUAD *palette, UINT32 flags) {
    CallDepthGuard depth;
    error = kErrNone;
    if (!rgb || !out || !palette || colours > 256 || !StrideCovers(stride, static_cast<uint64_t>(width) * 3) ||
        !StrideCovers(outStride, width)) {
        error = kErrBadArgument;
        return FALSE;
    }
    CPXColorMatch match;
    match.SetPalette(palette, colours);
    const bool bgr = (flags & 1) != 0;
    StepProgress progress;
    for (uint32_t y = 0; y < height; ++y) {
        const BYTE *p = SignedRow(rgb, y, stride);
        BYTE *o = SignedRow(out, y, outStride);
        for (uint32_t x = 0; x < width; ++x, p += 3) {
            o[x] = match.FindClosest(bgr ? p[2] : p[0], p[1], bgr ? p[0] : p[2]);
            // Reported after every pixel, as (row, height).
            if (!progress.Done(static_cast<int>(y), static_cast<int>(height))) {
                error = kErrCancelled;
                return FALSE;
            }
        }
    }
    return TRUE;
}
