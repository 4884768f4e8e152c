// Exported entries of the Photo CD reader: each forwards to its frame.
#include "codecs/photocd/pcd_codec.h"
#include "core/frame.h"
#include "pexilar30.h"

namespace {

// Reads a Photo CD picture at a chosen resolution or one image of its index, and counts the index
// images, each call running a PcdCodec over the caller's source; in both reads, flag value 2 asks
// for a DIB and the other bits have no effect here.
constexpr UINT32 kPcdFlagDib = 2;

}  // namespace

void *PX_STDCALL _PX3ReadPCD(HPX3IO source, UINT32 *width, UINT32 *height, int resolution, UINT32 flags) {
    return RunFrame<PcdCodec, void *>(nullptr, Io(source), [&](PcdCodec &codec, CPXIO &io) {
        return codec.ReadImage(io, width, height, resolution, (flags & kPcdFlagDib) != 0);
    });
}

void *PX_STDCALL _PX3ReadPCDIndex(HPX3IO source, UINT32 *width, UINT32 *height, int index, UINT32 flags) {
    return RunFrame<PcdCodec, void *>(nullptr, Io(source), [&](PcdCodec &codec, CPXIO &io) {
        return codec.ReadIndexImage(io, width, height, index, (flags & kPcdFlagDib) != 0);
    });
}

UINT32 PX_STDCALL _PX3GetPCDIndexImageCount(HPX3IO source) {
    return RunFrame<PcdCodec, UINT32>(0, Io(source), [&](PcdCodec &codec, CPXIO &io) { return codec.GetIndexCount(io); });
}
