// Exported entries of the metafile reader and writers.
#include "core/frame.h"
#include "gdi/metafile_codec.h"
#include "pexilar30.h"

namespace {

// Turns a metafile, given by name or as an open HENHMETAFILE, into an image, and writes RGB pixels
// out as WMF or EMF. Each call runs one MetafileCodec method inside RunFrame, which gets null or 0
// as its first argument. The two writers also pass their destination through Io, so their lambda
// works on a CPXIO.
constexpr UINT32 kWmfFlagPlaceable = 1;

}  // namespace

void *PX_STDCALL _PX3ReadMetafile(const char *name, UINT32 *width, UINT32 *height, UINT32 wantedWidth,
                                  UINT32 wantedHeight, COLORREF background, UINT32 flags) {
    return RunFrame<MetafileCodec, void *>(nullptr, [&](MetafileCodec &codec) {
        return codec.ReadFile(name, width, height, wantedWidth, wantedHeight, background, flags);
    });
}

void *PX_STDCALL _PX3ReadMetafileHandle(HENHMETAFILE metafile, UINT32 *width, UINT32 *height, UINT32 wantedWidth,
                                        UINT32 wantedHeight, COLORREF background, UINT32 flags) {
    return RunFrame<MetafileCodec, void *>(nullptr, [&](MetafileCodec &codec) {
        return codec.ReadHandle(metafile, width, height, wantedWidth, wantedHeight, background, flags);
    });
}

UINT32 PX_STDCALL _PX3WriteRGBToWMF(HPX3IO destination, const BYTE *rgb, UINT32 width, UINT32 height, UINT32 flags) {
    return RunFrame<MetafileCodec, UINT32>(0, Io(destination), [&](MetafileCodec &codec, CPXIO &io) {
        // Just bit 0 of flags counts here: 1 or 3 gives true, 0 or 2 gives false.
        return codec.WriteWMF(io, rgb, width, height, (flags & kWmfFlagPlaceable) != 0);
    });
}

UINT32 PX_STDCALL _PX3WriteRGBToEMF(HPX3IO destination, const BYTE *rgb, UINT32 width, UINT32 height, UINT32) {
    return RunFrame<MetafileCodec, UINT32>(0, Io(destination), [&](MetafileCodec &codec, CPXIO &io) {
        return codec.WriteEMF(io, rgb, width, height);
    });
}
