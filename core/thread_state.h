// Each calling thread's settings, callbacks, metadata lists and last error.
#ifndef PX_CORE_THREAD_STATE_H
#define PX_CORE_THREAD_STATE_H

#include "core/callbacks.h"
#include "core/containers.h"
#include "core/settings.h"
#include "pexilar_win.h"

#include <cstdint>

struct CPXThreadState {
    PX3ProgressCallback progressCallback = nullptr;
    int callDepth = 0;
    UINT_PTR progressUser = 0;
    ReadAllocCallbacks readAlloc;
    PngThreadSettings png;
    JpegThreadSettings jpeg;
    TiffThreadSettings tiff;
    KvxThreadSettings kvx;
    PXPtrVector<CFileDataTag> zrlInputTags;
    PXArray<uint8_t> psdOutputResources;
    GifFrameList gifFrames;
    int hbitmapMethod = 0;
    double textTransparency = 1.0;  // kept within 0..1
    PXArray<uint8_t> outputIccProfile;
    int lastError = 0;
};

// The calling thread's state, created and registered on first use; null when
// none can be had (no slot, no memory, the slot cannot be set).
CPXThreadState *GetThreadState();

// The state if the thread already has one; never creates it.
CPXThreadState *PeekThreadState();

// Stores the code as the thread's last error (creating the state if needed).
void SetLastErrorCode(int code);

void IncrementCallDepth();
void DecrementCallDepth();

// Releases the calling thread's state; 0 when it had none.
int ReleaseThreadState();

// The number of states the registry holds (for the library's own checks).
size_t RegisteredThreadStateCount();

// The registry's load and unload steps (see api/library_load.cpp, which runs
// them in their place among the library's load-time work).
void BuildThreadStateRegistry();
void TearDownThreadStateRegistry();

#ifdef _WIN32
// The thread-detach steps for the calling thread: its JPEG markers and PNG
// text are emptied and its state is released. DllMain calls it.
void DetachThreadState();
#endif

// The process-wide debug-message level (stored, read by nothing else).
int SetDebugLevel(int level);

#endif
