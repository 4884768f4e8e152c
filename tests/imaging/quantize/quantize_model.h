// Plain-loop models of the palette builders and the dithered mapping,
// written from their rules with simple containers (index-linked nodes,
// per-level maps, column-indexed error rows), that the workers are checked
// against bit for bit.
#ifndef PX_TESTS_IMAGING_QUANTIZE_QUANTIZE_MODEL_H
#define PX_TESTS_IMAGING_QUANTIZE_QUANTIZE_MODEL_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace model {

using Rgb = std::array<int, 3>;

// The octree: nodes in a vector, reducible lists as stacks (the newest on
// top), reduction whenever the leaves outnumber the wanted colours.
inline std::vector<Rgb> Octree(const std::vector<Rgb> &pixels, uint32_t colours) {
    // Children are indices into nodes, with -1 for none. Pointers would not survive the vector
    // growing.
    struct Node {
        bool leaf = false, alive = true;
        uint64_t count = 0, sums[3] = {0, 0, 0};
        int children[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    };
    std::vector<Node> nodes;
    // Levels 0 to 7 are filled. Nodes at level 8 are leaves from the start and are never put on a
    // list.
    std::vector<int> lists[9];
    uint32_t leaves = 0;
    auto make = [&](int level) {
        nodes.emplace_back();
        if (level == 8) nodes.back().leaf = true, ++leaves;
        else lists[level].push_back(int(nodes.size()) - 1);
        return int(nodes.size()) - 1;
    };
    for (const Rgb &c : pixels) {
        // The root is made on the first pixel, so an empty image has no nodes and gives an empty
        // palette.
        if (nodes.empty()) make(0);
        int n = 0;
        for (int level = 0; !nodes[n].leaf; ++level) {
            const int b = 7 - level;
            // One bit of each channel picks the child, channel 0 highest. At level 0, the colour
            // 200, 10, 10 has top bits 1, 0, 0 and goes to child 4.
            const int child = ((c[0] >> b) & 1) << 2 | ((c[1] >> b) & 1) << 1 | ((c[2] >> b) & 1);
            if (nodes[n].children[child] < 0) {
                // make can move the whole vector, so its result is held first and nodes[n] is
                // looked up again afterwards.
                const int made = make(level + 1);
                nodes[n].children[child] = made;
            }
            n = nodes[n].children[child];
        }
        nodes[n].count++;
        for (int k = 0; k < 3; ++k) nodes[n].sums[k] += uint64_t(c[k]);
        // One reduction may not be enough: a node with a single child leaves the count as it was.
        // colours must be at least 1, because a fully reduced tree still has one leaf and its
        // lists are empty.
        while (leaves > colours) {
            int level = 7;
            while (level > 0 && lists[level].empty()) --level;
            // Taking the deepest level with an entry guarantees that all children of this node are
            // leaves already, so their sums are complete.
            const int r = lists[level].back();
            lists[level].pop_back();
            int kids = 0;
            for (int &ch : nodes[r].children)
                if (ch >= 0) {
                    nodes[r].count += nodes[ch].count;
                    for (int k = 0; k < 3; ++k) nodes[r].sums[k] += nodes[ch].sums[k];
                    ch = -1;
                    ++kids;
                }
            nodes[r].leaf = true;
            // The children go and the node itself becomes a leaf: 17 leaves and three children
            // leave 17 + 1 - 3 = 15.
            leaves = leaves + 1 - kids;
        }
    }
    std::vector<Rgb> out;
    std::vector<int> stack;
    if (!nodes.empty()) stack.push_back(0);
    while (!stack.empty()) {
        const Node &n = nodes[stack.back()];
        stack.pop_back();
        if (n.leaf) {
            // The mean is cut off, not rounded, unlike in Cells.
            out.push_back({int(n.sums[0] / n.count), int(n.sums[1] / n.count), int(n.sums[2] / n.count)});
            continue;
        }
        // Pushing from 7 down makes child 0 come off the stack first, which fixes the order of the
        // palette.
        for (int c = 7; c >= 0; --c)
            if (n.children[c] >= 0) stack.push_back(n.children[c]);
    }
    return out;
}

// The 15-bit cell of a colour: channel bits 7..3 interleaved, channel 0 highest.
inline uint32_t Morton(const Rgb &c) {
    // 8, 8, 8 has only bit 3 set in each channel and gives 7; 255, 0, 0 gives 100 in binary five
    // times over, 18724.
    uint32_t m = 0;
    for (int b = 7; b >= 3; --b)
        for (int k = 0; k < 3; ++k) m = m << 1 | ((c[k] >> b) & 1);
    return m;
}

// The cell quantizer, channels in the pixels' byte order.
inline std::vector<Rgb> Cells(const std::vector<Rgb> &pixels, uint32_t colours) {
    // sums and count cover the pixels an entry would average now, and grow with merges. subtree is
    // the pixel total at and below the cell, fixed before merging starts, and serves as the heap
    // key.
    struct Cell {
        uint64_t sums[3] = {0, 0, 0}, count = 0, subtree = 0;
        unsigned mask = 0;
    };
    std::map<uint32_t, Cell> level[6];  // key: index at that level
    for (const Rgb &c : pixels) {
        Cell &cell = level[5][Morton(c)];
        for (int k = 0; k < 3; ++k) cell.sums[k] += uint64_t(c[k]);
        cell.count++;
    }
    // Slot 0 is unused, so the children of slot i are 2i and 2i + 1 and the number of entries is
    // size() - 1.
    std::vector<std::pair<int, uint32_t>> heap(1);
    for (auto &[i, cell] : level[5]) {
        heap.push_back({5, i});
        cell.subtree = cell.count;
        for (int l = 4; l >= 0; --l) {
            Cell &p = level[l][i >> (3 * (5 - l))];
            p.subtree += cell.count;
            p.mask |= 1u << ((i >> (3 * (4 - l))) & 7);
        }
    }
    auto key = [&](size_t p) { return level[heap[p].first][heap[p].second].subtree; };
    // A min-heap on subtree. The comparisons decide ties: equal children favour the left one, and
    // an equal key stops the descent. Changing either would alter the merge order and the palette.
    auto sift = [&](size_t i) {
        const auto e = heap[i];
        const uint64_t k = level[e.first][e.second].subtree;
        const size_t n = heap.size() - 1;
        while (i <= n / 2) {
            size_t c = 2 * i;
            if (c < n && key(c + 1) < key(c)) ++c;
            if (key(c) >= k) break;
            heap[i] = heap[c];
            i = c;
        }
        heap[i] = e;
    };
    for (size_t i = heap.size() - 1; i >= 1; --i) sift(i);
    while (heap.size() - 1 > colours) {
        const auto top = heap[1];
        const std::pair<int, uint32_t> parent{top.first - 1, top.second >> 3};
        Cell &child = level[top.first][top.second], &p = level[parent.first][parent.second];
        // A parent with pixels of its own is already in the heap, so the merge removes an entry.
        // Otherwise it takes over the child's slot and the size stays the same. The test has to
        // precede the addition to p.count.
        if (p.count) {
            heap[1] = heap.back();
            heap.pop_back();
        } else {
            heap[1] = parent;
        }
        p.count += child.count;
        for (int k = 0; k < 3; ++k) p.sums[k] += child.sums[k];
        // Clearing the bit keeps the final walk from also listing the merged child.
        p.mask &= ~(1u << (top.second & 7));
        if (heap.size() > 1) sift(1);
    }
    std::vector<Rgb> out;
    std::vector<int> dummy;
    auto walk = [&](auto &&self, int l, uint32_t i) -> void {
        Cell &c = level[l][i];
        if (l < 5)
            for (int b = 7; b >= 0; --b)
                if (c.mask & (1u << b)) self(self, l + 1, i * 8 + b);
        // Entries follow their children, and a cell can have both. The mean rounds half up: a sum
        // of 5 over 2 pixels gives (5 + 1) / 2 = 3.
        if (c.count)
            out.push_back({int((c.sums[0] + c.count / 2) / c.count), int((c.sums[1] + c.count / 2) / c.count),
                           int((c.sums[2] + c.count / 2) / c.count)});
    };
    walk(walk, 0, 0);
    return out;
}

// The dithered mapping with error rows indexed by column (entry x + 1).
inline std::vector<uint8_t> Dither(const std::vector<Rgb> &pixels, uint32_t w, uint32_t h,
                                   const std::vector<Rgb> &palette, int mode, int limit) {
    limit = std::min(127, std::max(0, limit));
    std::vector<int> cell(32768, -1);
    // The extra entry at each end lets both edge pixels pass error outwards without a test; those
    // two are never read back.
    std::vector<std::array<int, 3>> cur(w + 2), next(w + 2);
    std::vector<uint8_t> out(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y) {
        const bool fwd = y % 2 == 0;
        const int dir = fwd ? 1 : -1;
        const int first = fwd ? 0 : int(w) - 1;
        // Other columns are assigned before anything is added to them, which overwrites old
        // values. In the 16ths mode the first column only receives additions, so it would keep
        // errors from two rows back.
        next[first + 1] = {0, 0, 0};
        for (uint32_t t = 0; t < w; ++t) {
            const int x = fwd ? int(t) : int(w) - 1 - int(t);
            const Rgb &in = pixels[size_t(y) * w + x];
            Rgb c;
            for (int k = 0; k < 3; ++k) {
                const int e = cur[x + 1][k];
                // A nonzero mode carries sixteenths: an error of 20 passed sideways is stored as
                // 140 and read as (140 + 8) >> 4 = 9. Mode 0 stores the full error for two
                // neighbours and halves it here.
                c[k] = std::min(255, std::max(0, in[k] + (mode ? (e + 8) >> 4 : e >> 1)));
            }
            // The reference writes the answer into the table, so the first colour to reach a cell
            // decides for all later ones. The alternating row direction is therefore part of the
            // result.
            int &idx = cell[(c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3)];
            if (idx < 0) {
                idx = 0;
                // The start value exceeds the largest possible distance, 3 * 255 * 255 = 195075,
                // and the strict comparison keeps the lowest index on a tie.
                int best = 0xFD0300;
                for (size_t p = 0; p < palette.size(); ++p) {
                    int d = 0;
                    for (int k = 0; k < 3; ++k) d += (c[k] - palette[p][k]) * (c[k] - palette[p][k]);
                    if (d < best) best = d, idx = int(p);
                }
            }
            out[size_t(y) * w + x] = uint8_t(idx);
            for (int k = 0; k < 3; ++k) {
                const int pk = palette.empty() ? 0 : palette[idx][k];
                const int e = std::min(limit, std::max(-limit, c[k] - pk));
                if (mode) {
                    cur[x + 1 + dir][k] += 7 * e;
                    next[x + 1 - dir][k] += 3 * e;
                    next[x + 1][k] += 5 * e;
                    next[x + 1 + dir][k] = e;
                } else {
                    cur[x + 1 + dir][k] += e;
                    next[x + 1][k] = e;
                }
            }
        }
        std::swap(cur, next);
    }
    return out;
}

}  // namespace model

#endif
