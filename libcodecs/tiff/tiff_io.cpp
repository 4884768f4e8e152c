#include "libcodecs/tiff/tiff_io.h"

#include "core/checked_size.h"

#include <cstdarg>
#include <limits>
#include <mutex>
#include <new>

namespace {

// Tags the library reads and writes itself. libtiff 4.5 already knows XMP
// (700) and the EXIF IFD (34665, as a 64-bit IFD offset); the extender adds
// only what the handle's field table lacks.
const TIFFFieldInfo kTiffExtraFieldInfo[] = {
    {700, TIFF_VARIABLE2, TIFF_VARIABLE, TIFF_BYTE, FIELD_CUSTOM, 0, 1, const_cast<char *>("XMP Data")},
    {34665, 1, 1, TIFF_LONG, FIELD_CUSTOM, 1, 0, const_cast<char *>("EXIF Offset")},
    {32932, TIFF_VARIABLE2, TIFF_VARIABLE, TIFF_BYTE, FIELD_CUSTOM, 0, 1, const_cast<char *>("Annotations")},
};

TIFFExtendProc gPreviousExtender = nullptr;
std::once_flag gExtenderOnce;

void MergeMissingFields(TIFF *tif) {
    for (const TIFFFieldInfo &info : kTiffExtraFieldInfo)
        if (!TIFFFindField(tif, static_cast<uint32_t>(info.field_tag), TIFF_ANY)) TIFFMergeFieldInfo(tif, &info, 1);
}

void TiffTagExtender(TIFF *tif) {
    MergeMissingFields(tif);
    if (gPreviousExtender) gPreviousExtender(tif);
}

CPXIO &IoOf(thandle_t h) { return *static_cast<TiffClientData *>(h)->io; }

tmsize_t ReadProc(thandle_t h, void *buffer, tmsize_t size) {
    if (size <= 0) return 0;
    auto *p = static_cast<uint8_t *>(buffer);
    tmsize_t done = 0;
    while (done < size) {
        const tmsize_t want = size - done;
        const UINT32 part = want > 0x40000000 ? 0x40000000u : static_cast<UINT32>(want);
        const UINT32 got = IoOf(h).Read(p + done, part);
        done += got;
        if (got < part) break;
    }
    return done;
}

tmsize_t WriteProc(thandle_t h, void *buffer, tmsize_t size) {
    if (size < 0 || static_cast<uint64_t>(size) > std::numeric_limits<UINT32>::max()) return 0;
    return IoOf(h).Write(buffer, static_cast<UINT32>(size)) ? size : 0;
}

// libtiff passes a negative relative offset as its 64-bit two's complement.
// CPXIO positions are 32-bit: anything outside is a failed seek, which must
// be (toff_t)-1 (0 would make libtiff write over the header).
toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
    const auto signedOffset = static_cast<int64_t>(offset);
    const UINT32 origin = whence == SEEK_CUR ? 1u : whence == SEEK_END ? 2u : 0u;
    if (signedOffset > std::numeric_limits<INT32>::max() || signedOffset < std::numeric_limits<INT32>::min() ||
        (origin == 0 && signedOffset < 0))
        return static_cast<toff_t>(-1);
    CPXIO &io = IoOf(h);
    if (!io.Seek(static_cast<INT32>(signedOffset), origin)) return static_cast<toff_t>(-1);
    UINT32 position = 0;
    if (!io.GetPos(&position)) return 0;
    return position;
}

int CloseProc(thandle_t) { return 1; }

toff_t SizeProc(thandle_t h) {
    UINT32 size = 0;
    return IoOf(h).GetSize(&size) ? size : 0;
}

int MapProc(thandle_t, void **, toff_t *) { return 0; }
void UnmapProc(thandle_t, void *, toff_t) {}

// Every message of a handle ends here: handled, so libtiff never calls the
// process-wide handlers that other threads and the application share.
int DiscardMessage(TIFF *, void *, const char *, const char *, va_list) { return 1; }

}  // namespace

void InstallTiffTagExtender() {
    std::call_once(gExtenderOnce, [] { gPreviousExtender = TIFFSetTagExtender(TiffTagExtender); });
}

TIFF *TiffOpenOnIO(CPXIO *io, const char *mode) {
    if (!io || !mode) return nullptr;
    InstallTiffTagExtender();
    auto *data = new (std::nothrow) TiffClientData;
    if (!data) return nullptr;
    data->io = io;
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options) {
        delete data;
        return nullptr;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, DiscardMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, DiscardMessage, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxCallerBlock));
    const IOManager *manager = io->Manager();
    const char *name = manager && manager->kind == kIOFile ? manager->name : "";
    TIFF *tif = TIFFClientOpenExt(name, mode, data, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                  UnmapProc, options);
    TIFFOpenOptionsFree(options);
    if (!tif) {
        delete data;
        return nullptr;
    }
    // The library reads and writes classic TIFF only.
    if (TIFFIsBigTIFF(tif)) {
        TiffCloseOnIO(tif);
        return nullptr;
    }
    MergeMissingFields(tif);
    return tif;
}

void TiffCloseOnIO(TIFF *tif) {
    if (!tif) return;
    auto *data = static_cast<TiffClientData *>(TIFFClientdata(tif));
    TIFFClose(tif);
    delete data;
}

TiffHandleExtras &TiffExtras(TIFF *tif) { return static_cast<TiffClientData *>(TIFFClientdata(tif))->extras; }
