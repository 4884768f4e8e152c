/*
 * Moves compressed bytes between libjpeg and a CPXIO, and turns libjpeg's fatal errors into jumps
 * back to JpegCall. The two setup functions attach a manager struct to cinfo; libjpeg then calls
 * back through its function pointers, and the callbacks cast the pub pointer back to the whole
 * struct. For reading, FillInputBuffer loads the buffer, SkipInputData drains it and TermSource
 * repositions the source at the end. The write callbacks share one 4096-byte buffer. The error
 * manager has to be installed before a setup call, because the pool allocation there can already
 * fail.
 */
#include "libcodecs/jpeg/jpeg_glue.h"

#include "core/debug.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr UINT32 kIOBufferSize = 4096;
constexpr UINT32 kReadAheadReads = 16;

void OutputMessageToDebugSink(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    DebugMessage(1, "PXLib JPG Warning : %s\n", text);
}

// pub has to stay the first member: cinfo->src holds its address, and the callbacks cast that
// address back to JpegIOSource.
struct JpegIOSource {
    jpeg_source_mgr pub;
    CPXIO *io;
    BYTE seekBack;
    JOCTET *buffer;
    BYTE startOfFile;
    UINT32 readsPerFill;  // 1, or kReadAheadReads
    UINT32 fromSource;    // bytes the last refill took from the source
};

void InitSource(j_decompress_ptr cinfo) { reinterpret_cast<JpegIOSource *>(cinfo->src)->startOfFile = 1; }

// Appends reads at offset n until one comes back short or readsPerFill is reached; the buffer is
// sized for exactly that many full reads. It returns TRUE or leaves through ERREXIT, so libjpeg
// never sees suspended input.
boolean FillInputBuffer(j_decompress_ptr cinfo) {
    auto *src = reinterpret_cast<JpegIOSource *>(cinfo->src);
    UINT32 n = 0;
    for (UINT32 i = 0; i < src->readsPerFill; ++i) {
        const UINT32 got = src->io->Read(src->buffer + n, kIOBufferSize);
        n += got;
        if (got < kIOBufferSize) break;  // the end of the source
    }
    // Recorded before the fake EOI is added, so the read-ahead arithmetic in TermSource counts
    // real source bytes only.
    src->fromSource = n;
    if (n == 0) {
        if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // A truncated stream ends in a fake EOI: libjpeg fills the missing
        // rows itself and the read succeeds.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->startOfFile = 0;
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = n;
    return TRUE;
}

// A refill yields at least the two EOI bytes, so the loop ends even when the skip runs past the
// end of the source. Skipping 10000 bytes with 1000 buffered leaves 9000, then 4904 and 808 after
// full 4096-byte refills.
void SkipInputData(j_decompress_ptr cinfo, long numBytes) {
    if (numBytes <= 0) return;
    jpeg_source_mgr *src = cinfo->src;
    size_t remaining = static_cast<size_t>(numBytes);
    while (remaining > src->bytes_in_buffer) {
        remaining -= src->bytes_in_buffer;
        (*src->fill_input_buffer)(cinfo);
    }
    src->next_input_byte += remaining;
    src->bytes_in_buffer -= remaining;
}

void TermSource(j_decompress_ptr cinfo) {
    auto *src = reinterpret_cast<JpegIOSource *>(cinfo->src);
    if (!src || !src->io) return;
    const size_t unread = src->pub.bytes_in_buffer;
    if (src->seekBack) {
        if (unread != 0) src->io->Seek(-static_cast<INT32>(unread), 1);
        return;
    }
    // Single reads would have stopped after the read holding the last byte
    // the decoder took (a refill is asked for only when a byte is needed).
    if (src->readsPerFill > 1 && src->fromSource != 0) {
        // With 65536 bytes from the source and 60000 unread, 5536 were used. That is 2 reads, so
        // 8192 bytes are kept and the source moves back by 57344.
        const size_t used = src->fromSource - std::min<size_t>(unread, src->fromSource);
        const size_t reads = std::max<size_t>(1, (used + kIOBufferSize - 1) / kIOBufferSize);
        const size_t kept = std::min<size_t>(src->fromSource, reads * kIOBufferSize);
        if (kept < src->fromSource) src->io->Seek(-static_cast<INT32>(src->fromSource - kept), 1);
    }
}

struct JpegIODestination {
    jpeg_destination_mgr pub;
    CPXIO *io;
    JOCTET *buffer;
};

void InitDestination(j_compress_ptr cinfo) {
    auto *dest = reinterpret_cast<JpegIODestination *>(cinfo->dest);
    // The image pool is released when the image is finished or aborted, so each new image
    // allocates its buffer here again.
    dest->buffer = static_cast<JOCTET *>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kIOBufferSize));
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kIOBufferSize;
}

// Writes the whole buffer whatever free_in_buffer says, as libjpeg calls this only when the buffer
// is full, then resets both counters.
boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    auto *dest = reinterpret_cast<JpegIODestination *>(cinfo->dest);
    if (!dest->io->Write(dest->buffer, kIOBufferSize)) ERREXIT(cinfo, JERR_FILE_WRITE);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kIOBufferSize;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    auto *dest = reinterpret_cast<JpegIODestination *>(cinfo->dest);
    // With 4000 bytes still free, the last 96 are written; an empty buffer causes no write.
    UINT32 held = kIOBufferSize - static_cast<UINT32>(dest->pub.free_in_buffer);
    if (held != 0 && !dest->io->Write(dest->buffer, held)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

}  // namespace

void JpegThrowingErrorExit(j_common_ptr cinfo) {
    auto *manager = reinterpret_cast<JpegErrorManager *>(cinfo->err);
    // libjpeg's messages fit JMSG_LENGTH_MAX; format_message cuts them there.
    (*cinfo->err->format_message)(cinfo, manager->message);
    DebugMessage(3, "%s\n", manager->message);
    // The jump target is valid only while the JpegCall that set it is still running, so libjpeg
    // calls that can fail must go through JpegCall.
    std::longjmp(manager->jump, 1);
}

jpeg_error_mgr *JpegInitErrorManager(JpegErrorManager &manager) {
    std::memset(&manager, 0, sizeof manager);
    // jpeg_std_error fills in all the handlers, so the two replacements below must come after it.
    jpeg_std_error(&manager.pub);
    manager.pub.error_exit = JpegThrowingErrorExit;
    manager.pub.output_message = OutputMessageToDebugSink;
    return &manager.pub;
}

void JpegIOSourceSetup(j_decompress_ptr cinfo, CPXIO *io, bool seekBack, bool readAhead) {
    auto common = reinterpret_cast<j_common_ptr>(cinfo);
    auto *src = static_cast<JpegIOSource *>((*cinfo->mem->alloc_small)(common, JPOOL_PERMANENT, sizeof(JpegIOSource)));
    src->readsPerFill = readAhead ? kReadAheadReads : 1;
    src->fromSource = 0;
    src->buffer = static_cast<JOCTET *>(
        (*cinfo->mem->alloc_small)(common, JPOOL_PERMANENT, size_t(kIOBufferSize) * src->readsPerFill));
    src->io = io;
    src->seekBack = seekBack ? 1 : 0;
    src->startOfFile = 1;
    src->pub.init_source = InitSource;
    src->pub.fill_input_buffer = FillInputBuffer;
    src->pub.skip_input_data = SkipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = TermSource;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    cinfo->src = &src->pub;
}

void JpegIODestinationSetup(j_compress_ptr cinfo, CPXIO *io) {
    auto *dest = static_cast<JpegIODestination *>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegIODestination)));
    dest->io = io;
    dest->buffer = nullptr;
    dest->pub.init_destination = InitDestination;
    dest->pub.empty_output_buffer = EmptyOutputBuffer;
    dest->pub.term_destination = TermDestination;
    cinfo->dest = &dest->pub;
}

void JpegReportError(const PXException &e) { DebugMessage(3, "PXLib JPG Error : %s\n", e.what()); }
