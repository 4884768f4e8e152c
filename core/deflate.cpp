/*
 * Compresses or expands one whole buffer per call through zlib. The z_stream is set up and ended
 * inside the call, so only `error` outlives it. Both methods clear `error` on entry and set it on
 * failure, which makes it the field to test after a call.
 */
#include "core/deflate.h"

#include "core/debug.h"
#include "core/errors.h"

#include <memory>
#include <new>
#include <zlib.h>

int DeflateLevelFromFlags(UINT32 flags) {
    int n = static_cast<int>(flags & 15);
    // Zero becomes -1, zlib's request for its default level; 6 gives 5, 9 gives 8, and 12 is
    // capped at 9.
    return n > 9 ? 9 : n - 1;
}

UINT32 PXZDeflate::DeflateBuffer(const void *input, UINT32 inputLength, void *output, UINT32 outputSize, UINT32 flags) {
    error = kErrNone;
    std::unique_ptr<z_stream> stream(new (std::nothrow) z_stream{});
    if (!stream) {
        error = kErrNoMemory;
        return 0;
    }
    int strategy = static_cast<int>((flags >> 8) & 3);
    if (deflateInit2(stream.get(), DeflateLevelFromFlags(flags), Z_DEFLATED, 15, 8, strategy) != Z_OK) {
        error = kErrZlibInit;
        return 0;
    }
    // Only a warning: the bound is a worst case, and real data often fits in less.
    if (outputSize < deflateBound(stream.get(), inputLength))
        DebugMessage(2, "Warning: compression output buffer may be too small");
    stream->next_in = static_cast<Bytef *>(const_cast<void *>(input));
    stream->avail_in = inputLength;
    stream->next_out = static_cast<Bytef *>(output);
    stream->avail_out = outputSize;
    UINT32 result = 0;
    // All input and output space is offered at once, so any result but Z_STREAM_END means the
    // stream did not finish.
    if (deflate(stream.get(), Z_FINISH) == Z_STREAM_END)
        result = static_cast<UINT32>(stream->total_out);
    else
        error = kErrZlibStream;
    deflateReset(stream.get());
    deflateEnd(stream.get());
    return result;
}

UINT32 PXZDeflate::InflateBuffer(const void *input, UINT32 inputLength, void *output, UINT32 outputSize) {
    error = kErrNone;
    std::unique_ptr<z_stream> stream(new (std::nothrow) z_stream{});
    if (!stream) {
        error = kErrNoMemory;
        return 0;
    }
    if (inflateInit(stream.get()) != Z_OK) {
        error = kErrZlibInit;
        return 0;
    }
    stream->next_in = static_cast<Bytef *>(const_cast<void *>(input));
    stream->avail_in = inputLength;
    stream->next_out = static_cast<Bytef *>(output);
    stream->avail_out = outputSize;
    UINT32 result = 0;
    // A valid stream of no data also returns 0, so `error` alone tells it from a failure.
    if (inflate(stream.get(), Z_FINISH) == Z_STREAM_END)
        result = static_cast<UINT32>(stream->total_out);
    else
        error = kErrZlibStream;
    inflateReset(stream.get());
    inflateEnd(stream.get());
    return result;
}
