// Exported entries of the generic read: each forwards to its frame.
#include "codecs/detect/generic_read.h"
#include "core/frame.h"
#include "pexilar30.h"

namespace {

// A generic read of the source: null or dead sources give 5 or 38, the
// callbacks are off for the reader's lifetime.
template <class Body>
void *GenericRead(HPX3IO source, bool argumentsOk, Body &&body) {
    return RunFrame<CPXGenericReadBase, void *>(nullptr, Io(source), [&](CPXGenericReadBase &reader, CPXIO &) {
        if (!argumentsOk) {
            reader.error = kErrBadArgument;
            return static_cast<void *>(nullptr);
        }
        return body(reader);
    });
}

// RGB and RGBA reads report the size read (0 x 0 when nothing was).
template <class Read>
void *SizedRead(HPX3IO source, int *width, int *height, Read read) {
    return GenericRead(source, width && height, [&](CPXGenericReadBase &reader) {
        UINT32 w = 0, h = 0;
        void *image = (reader.*read)(source, &w, &h);
        *width = image ? static_cast<int>(w) : 0;
        *height = image ? static_cast<int>(h) : 0;
        return image;
    });
}

}  // namespace

void *PX_STDCALL _PX3ReadImageToRGB(HPX3IO source, int *width, int *height) {
    return SizedRead(source, width, height, &CPXGenericReadBase::ReadRGB);
}

void *PX_STDCALL _PX3ReadImageToRGBA(HPX3IO source, int *width, int *height) {
    return SizedRead(source, width, height, &CPXGenericReadBase::ReadRGBA);
}

void *PX_STDCALL _PX3ReadImageToDIB(HPX3IO source) {
    return GenericRead(source, true, [&](CPXGenericReadBase &reader) { return reader.ReadDIB(source); });
}
