/*
 * Holds the password digest and the reversible byte filters run over a block of pixel rows.
 * Filtering replaces bytes by their difference from a neighbour to the left, above or both, and
 * undoing adds the same prediction back. Both work in place and modulo 256, and must be given the
 * same flags, row size and pixel distance `b`.
 */
#include "codecs/zrl/zrl_format.h"

#include "codecs/crypto/secure_wipe.h"
#include "codecs/crypto/stream_cipher.h"
#include "core/errors.h"

#include <cstdlib>
#include <cstring>

ZrlDigest::~ZrlDigest() { SecureWipe(bytes, sizeof bytes); }

void ZrlDigest::FromPassword(const char *password) {
    // Wiped first, so a reused digest keeps nothing of the previous password; a null or empty one
    // leaves the flag at 0.
    SecureWipe(bytes, sizeof bytes);
    flag = (password && *password) ? 1 : 0;
    if (flag) StreamHash(password, std::strlen(password), bytes, kZrlDigestSize);
}

namespace {

// Picks whichever of left, up and corner is nearest to a + u - c, ties going to left, then up. For
// a=10, u=20, c=12 the distances are 8, 2 and 6, so 20 is returned.
inline uint8_t Paeth(int a, int u, int c) {
    const int pa = std::abs(u - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + u - 2 * c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? u : c);
}

uint8_t *Row(uint8_t *block, uint32_t row, uint32_t rowBytes) { return block + static_cast<size_t>(row) * rowBytes; }

}  // namespace

// In place: Sub runs right to left and Up and Paeth bottom to top, so every
// predictor still reads the bytes as they were before its own pass.
void ZrlApplyFilters(uint8_t *block, uint32_t rows, uint32_t rowBytes, uint32_t b, unsigned flags) {
    if (flags & kZrlFilterSub) {
        for (uint32_t y = 0; y < rows; ++y) {
            uint8_t *row = Row(block, y, rowBytes);
            // The test comes before the decrement, so k runs from rowBytes - 1 down to b and the
            // first b bytes stay as they are. With b=1, 5 7 10 becomes 5 2 3.
            for (uint32_t k = rowBytes; k-- > b;) row[k] = static_cast<uint8_t>(row[k] - row[k - b]);
        }
    }
    if (flags & kZrlFilterUp) {
        // Stops at row 1, as the top row has nothing above it; zero rows do nothing.
        for (uint32_t y = rows; y-- > 1;) {
            uint8_t *row = Row(block, y, rowBytes);
            const uint8_t *up = row - rowBytes;
            for (uint32_t k = 0; k < rowBytes; ++k) row[k] = static_cast<uint8_t>(row[k] - up[k]);
        }
    }
    if (flags & kZrlFilterPaeth) {
        for (uint32_t y = rows; y-- > 1;) {
            uint8_t *row = Row(block, y, rowBytes);
            const uint8_t *up = row - rowBytes;
            for (uint32_t k = rowBytes; k-- > b;)
                row[k] = static_cast<uint8_t>(row[k] - Paeth(row[k - b], up[k], up[k - b]));
        }
    }
}

// The inverse passes, top row first and left to right, so every predictor
// reads bytes its own pass has already restored.
void ZrlUndoFilters(uint8_t *block, uint32_t rows, uint32_t rowBytes, uint32_t b, unsigned flags) {
    // Passes are undone in the opposite order to ZrlApplyFilters, since Paeth ran last there, on
    // bytes already changed by the other two.
    if (flags & kZrlFilterPaeth) {
        for (uint32_t y = 1; y < rows; ++y) {
            uint8_t *row = Row(block, y, rowBytes);
            const uint8_t *up = row - rowBytes;
            for (uint32_t k = b; k < rowBytes; ++k)
                row[k] = static_cast<uint8_t>(row[k] + Paeth(row[k - b], up[k], up[k - b]));
        }
    }
    if (flags & kZrlFilterUp) {
        for (uint32_t y = 1; y < rows; ++y) {
            uint8_t *row = Row(block, y, rowBytes);
            const uint8_t *up = row - rowBytes;
            for (uint32_t k = 0; k < rowBytes; ++k) row[k] = static_cast<uint8_t>(row[k] + up[k]);
        }
    }
    if (flags & kZrlFilterSub) {
        for (uint32_t y = 0; y < rows; ++y) {
            uint8_t *row = Row(block, y, rowBytes);
            // With b=1, 5 2 3 becomes 5 7 10 again: the 10 needs the restored 7.
            for (uint32_t k = b; k < rowBytes; ++k) row[k] = static_cast<uint8_t>(row[k] + row[k - b]);
        }
    }
}
