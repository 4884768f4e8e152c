// The glue between libjpeg and the library: the error manager, the boundary
// every libjpeg call runs behind, and the source and destination managers
// over a CPXIO.
#ifndef PX_LIBCODECS_JPEG_JPEG_GLUE_H
#define PX_LIBCODECS_JPEG_JPEG_GLUE_H

#include "core/exceptions.h"
#include "core/io/cpxio.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
// The Windows layer already defines INT32 (as a 32-bit int); XMD_H keeps
// jmorecfg.h from declaring its own.
#ifndef XMD_H
#define XMD_H
#endif
#include <jpeglib.h>
#include <jerror.h>

// libjpeg's error manager with the jump target of the call in progress. libjpeg
// only promises that error_exit may longjmp, so a fatal error jumps back to
// JpegCall, which raises the message as a PXException in plain C++ frames.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// error_exit of every compressor and decompressor: formats the message, sends
// it to the debug sink and returns to the JpegCall in progress.
[[noreturn]] void JpegThrowingErrorExit(j_common_ptr cinfo);

// Sets up the error manager: warnings and trace messages go to the debug sink
// instead of stderr, fatal errors end in JpegThrowingErrorExit.
jpeg_error_mgr *JpegInitErrorManager(JpegErrorManager &manager);

// Runs `call` (libjpeg calls only: no object with a destructor may be alive
// inside it when libjpeg fails) and raises PXException with libjpeg's message
// when libjpeg ends it with a fatal error.
template <class Call>
auto JpegCall(j_common_ptr cinfo, Call &&call) -> decltype(call()) {
    auto *manager = reinterpret_cast<JpegErrorManager *>(cinfo->err);
    if (setjmp(manager->jump)) throw PXException(manager->message);
    return call();
}

void JpegReportError(const PXException &e);

// One libjpeg step of an operation: runs `call` through JpegCall; a libjpeg
// error is reported to the debug sink and becomes `failCode` in `error`.
template <class Call>
bool JpegStep(j_common_ptr cinfo, int failCode, int &error, Call &&call) {
    try {
        JpegCall(cinfo, call);
        return true;
    } catch (const PXException &e) {
        JpegReportError(e);
        error = failCode;
        return false;
    }
}

// Installs the source manager reading through `io`; with seekBack the source
// is moved back over the bytes read ahead when the decoder finishes.
// The source is read in 4096-byte reads, one per refill. With readAhead
// (only for a source that reads from storage) each refill makes up to 16 of
// them: libjpeg-turbo decodes a block row with its fast Huffman decoder only
// while a whole row's worst case (512 bytes a block) is buffered, so a
// 4096-byte buffer sends three quarters of a 4:2:0 image through the slow
// one. Once the decoder finishes, the source is put where single reads would
// have left it.
void JpegIOSourceSetup(j_decompress_ptr cinfo, CPXIO *io, bool seekBack, bool readAhead = false);

// Installs the destination manager writing through `io`.
void JpegIODestinationSetup(j_compress_ptr cinfo, CPXIO *io);

#endif
