// libtiff over a CPXIO: the client procedures, the per-handle reader context
// and the tag extender that teaches libtiff the tags it lacks.
#ifndef PX_LIBCODECS_TIFF_TIFF_IO_H
#define PX_LIBCODECS_TIFF_TIFF_IO_H

#include "core/io/cpxio.h"
#include "pexilar_win.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <tiffio.h>

// Asked by the RGBA reader after each strip or band of tiles: nonzero stops
// the read.
using TiffProgressRoutine = int (*)(uint32_t row, uint32_t rows, UINT_PTR user);

// What the RGBA reader consults besides the file: progress, how it stopped,
// and two reading options. Cleared when the handle is opened.
struct TiffHandleExtras {
    TiffProgressRoutine progress = nullptr;
    UINT_PTR user = 0;
    int status = 0;     // 0, or the error code the reader stopped with (14: cancelled)
    int alphaFlag = 0;  // an extra sample of unspecified meaning is unassociated alpha
    int rawCmyk = 0;    // 8-bit separated pixels are delivered as their four bytes
};

// The client data of every handle.
struct TiffClientData {
    CPXIO *io = nullptr;
    TiffHandleExtras extras;
};

// Opens a handle over `io` ("r", "wW" or "a"); null when libtiff refuses (not
// a TIFF, a BigTIFF, no memory). Each handle gets its own error and warning
// handlers that discard libtiff's messages, and libtiff's single-allocation
// limit is the caller-memory limit.
TIFF *TiffOpenOnIO(CPXIO *io, const char *mode);

// TIFFClose, then the client data goes. The source itself stays open.
void TiffCloseOnIO(TIFF *tif);

TiffHandleExtras &TiffExtras(TIFF *tif);

// The tag extender, installed once per process before the first open.
void InstallTiffTagExtender();

// Zero-filled decode buffers. calloc leaves large blocks untouched until
// they are written, so a strip a hostile header claims costs no memory
// beyond what libtiff really decodes into it.
struct FreeDeleter {
    void operator()(uint8_t *p) const { std::free(p); }
};
using ZeroedBuffer = std::unique_ptr<uint8_t[], FreeDeleter>;
inline ZeroedBuffer AllocZeroed(size_t bytes) {
    return ZeroedBuffer(static_cast<uint8_t *>(std::calloc(bytes ? bytes : 1, 1)));
}

#endif
