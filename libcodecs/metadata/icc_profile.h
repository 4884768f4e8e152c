// ICC profiles: reading the embedded profile of a source, and splitting the
// thread's output profile into the APP2 chunks of a JPEG file (ICC.1, annex B
// "Embedding ICC profiles in JFIF files").
#ifndef PX_LIBCODECS_METADATA_ICC_PROFILE_H
#define PX_LIBCODECS_METADATA_ICC_PROFILE_H

#include "core/containers.h"
#include "core/thread_state.h"
#include "core/io/cpxio.h"
#include "pexilar_win.h"

#include <cstdint>

inline constexpr int kIccJpegMarker = 0xE2;  // APP2
// "ICC_PROFILE" and its NUL, the sequence number, the chunk count.
inline constexpr int kIccChunkHeaderBytes = 14;
// The profile bytes of one chunk: 65533 payload bytes (the marker length
// field counts itself) less the header.
inline constexpr int kIccChunkProfileBytes = 65519;
// Chunks are numbered in one byte.
inline constexpr int kIccMaxChunks = 255;

// Fills `chunks` with the APP2 payloads of the thread's output profile in
// order. Returns 1 with a profile, 0 (and no chunks) without one. A profile
// that needs more than 255 chunks cannot be numbered: PXException.
int IccMarkerWriter(const CPXThreadState &state, PXPtrVector<PXArray<uint8_t>> &chunks);

class CPXICCProfileMain {
public:
    explicit CPXICCProfileMain(CPXThreadState &state) : state_(state) {}
    virtual ~CPXICCProfileMain() = default;
    int error = 0;
    // The embedded profile of the source as a GlobalAlloc block.
    BOOL Read(CPXIO &io, UINT32 pageIndex, HGLOBAL *profile, UINT32 *length);

private:
    BOOL ReadJpeg(CPXIO &io, HGLOBAL *profile, UINT32 *length);

    CPXThreadState &state_;
};

// Replaces the thread's output profile; see _PX3SetOutputICCProfile.
BOOL SetOutputIccProfile(CPXThreadState &state, const BYTE *data, UINT32 length, int &error);

#endif
