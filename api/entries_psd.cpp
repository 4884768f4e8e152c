// Exported entries of the PSD codec: each forwards to its frame.
#include "codecs/psd/psd_codec.h"
#include "core/frame.h"
#include "pexilar30.h"

// The four output pointers go to ReadHeader unchecked, so what a null one means is settled there
// and not in this entry.
BOOL PX_STDCALL _PX3GetPSDDims(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 *colourMode,
                               ResolutionRecord *density) {
    return RunFrame<PsdCodec>(FALSE, Io(source), [&](PsdCodec &c, CPXIO &io) {
        return c.ReadHeader(io, width, height, colourMode, density);
    });
}

BOOL PX_STDCALL _PX3GetPSDPalette(HPX3IO source, UINT32 *colours, RGBQUAD *palette) {
    return RunFrame<PsdCodec>(FALSE, Io(source), [&](PsdCodec &c, CPXIO &io) { return c.GetPalette(io, colours, palette); });
}

// The result is a bare pointer, so nullptr takes the place that FALSE has in the BOOL entries. A
// literal nullptr has its own type, which is why void * is named as the second template argument.
void *PX_STDCALL _PX3ReadPSD(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 bitDepth, RGBQUAD *palette,
                             UINT32 flags) {
    return RunFrame<PsdCodec, void *>(nullptr, Io(source), [&](PsdCodec &c, CPXIO &io) {
        return c.Read(io, width, height, bitDepth, palette, flags);
    });
}

void *PX_STDCALL _PX3GetPSDThumbnail(HPX3IO source, PsdThumbnailInfo *info, UINT32) {
    return RunFrame<PsdCodec, void *>(nullptr, Io(source), [&](PsdCodec &c, CPXIO &io) { return c.GetThumbnail(io, info); });
}

// The last parameter is unnamed and has no effect. Zero is the frame's default result here, in
// place of FALSE.
UINT32 PX_STDCALL _PX3WritePSD(HPX3IO dest, const BYTE *image, UINT32 width, UINT32 height, UINT32 bitDepth,
                               const RGBQUAD *palette, UINT32) {
    return RunFrame<PsdCodec, UINT32>(0, Io(dest), [&](PsdCodec &c, CPXIO &io) {
        return c.Write(io, image, width, height, bitDepth, palette);
    });
}

// The block is stored in the thread state and not in a codec, so it outlives this call and belongs
// to the calling thread's state.
BOOL PX_STDCALL _PX3SetPSDOutputResourceBlock(const BYTE *data, UINT32 length) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &state, int &error) -> BOOL {
        // Released first, so a null pointer or a zero length clears the stored block and still
        // returns TRUE.
        state.psdOutputResources.Release();
        if (data && length && !state.psdOutputResources.SetFromBuffer(data, static_cast<int>(length)))
            error = kErrNoMemory;
        return TRUE;
    });
}

// Shares one slot with _PX3SetPSDOutputResourceBlock: whichever of the two is called last replaces
// the other's data.
BOOL PX_STDCALL _PX3SetPSDOutputIPTCDataBlock(const BYTE *data, UINT32 length) {
    return _PX3SetPSDOutputResourceBlock(data, length);
}

BOOL PX_STDCALL _PX3CopyPSDWithNewResources(HPX3IO source, HPX3IO dest, UINT32) {
    // The frame opens only the source. The destination is wrapped by hand inside the lambda, where
    // c.error can report its faults.
    return RunFrame<PsdCodec>(FALSE, Io(source), [&](PsdCodec &c, CPXIO &in) -> BOOL {
        if (!dest) {
            c.error = kErrBadArgument;
            return FALSE;
        }
        CPXIO out(dest);
        if (!out.IsValid()) {
            c.error = kErrInvalidIO;
            return FALSE;
        }
        return c.CopyWithNewResources(in, out);
    });
}
