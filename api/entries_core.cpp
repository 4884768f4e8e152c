// Exported entries of the library frame and I/O: each forwards to its frame.
#include "core/deflate.h"
#include "core/frame.h"
#include "core/hook_table.h"
#include "core/io/io_open.h"
#include "core/version.h"
#include "pexilar30.h"

#include <cstring>

// ---- version, errors, thread state ----

char *PX_STDCALL _PX3GetLibVersion(char *buffer) {
    // The frame takes the failure value first and the body second; the body reports failure by
    // storing a code in error and returning that same null, and the frame records the outcome for
    // the thread.
    return ApiFrame<char *>(nullptr, [&](CPXThreadState &, int &error) -> char * {
        if (!buffer) {
            error = kErrBadArgument;
            return nullptr;
        }
        // strncpy fills all 20 bytes, padding a shorter text with zeros, so the caller's buffer
        // must hold 20 bytes whatever the length of the version text. The text has to stay at 19
        // characters or fewer for the result to end in a zero.
        std::strncpy(buffer, kVersionText, 20);
        return buffer;
    });
}

INT32 PX_STDCALL _PX3GetLastError(void) {
    // Reads the thread state directly instead of going through a frame: a frame stores an outcome
    // of its own and would overwrite the very code being asked for. Reading does not clear the
    // code, so asking twice gives the same answer.
    CPXThreadState *state = GetThreadState();
    return state ? state->lastError : kErrNoThreadState;
}

BOOL PX_STDCALL _PX3ThreadHasTLS(void) { return PeekThreadState() ? TRUE : FALSE; }

BOOL PX_STDCALL _PX3SetCallback(PX3ProgressCallback callback, UINT_PTR user) {
    CPXThreadState *state = GetThreadState();
    if (!state) return FALSE;
    // The callback and its user value belong together and are replaced as a pair, for the calling
    // thread alone. The last error is left as it was, so FALSE is the only sign that there was no
    // thread state.
    state->progressCallback = callback;
    state->progressUser = user;
    return TRUE;
}

BOOL PX_STDCALL _PX3SetFileReadAllocCallbacks(PX3AllocCallback allocate, PX3ReallocCallback reallocate,
                                              PX3FreeCallback free, UINT_PTR user) {
    CPXThreadState *state = GetThreadState();
    if (!state) return FALSE;
    // All four values are replaced at once, so an earlier function cannot end up paired with a new
    // user value. A null passed for one function overwrites the previous one; nothing is merged or
    // checked here.
    state->readAlloc = ReadAllocCallbacks{allocate, reallocate, free, user};
    return TRUE;
}

// Without a thread state the level is not changed and the result is 0.
INT32 PX_STDCALL _PX3SetDebugMessageLevel(INT32 level) { return GetThreadState() ? SetDebugLevel(level) : 0; }

INT32 PX_STDCALL _PX3ThreadExit(void) { return ReleaseThreadState(); }

// Does nothing, so calling it leaves the thread state in place; _PX3ThreadExit is the entry that
// releases it.
void PX_STDCALL _PX3Exit(void) {}

// ---- sources and destinations ----

namespace {
// The I/O exports store 0 before they act and keep what a caller's callback
// stores during the call: plug-in code reports a failure of its own storage
// through the hook table's set-last-error entry.
template <class Op>
auto KeepCallbackError(CPXThreadState &state, int &error, Op &&op) {
    // A code left by an earlier call must be wiped first, or it would be taken below for one
    // stored by a callback during this call.
    state.lastError = kErrNone;
    auto result = op();
    // The operation's own code wins over the callback's. If op leaves error at 0 and a callback
    // stored 7, the call reports 7; if op set 5, it stays 5. The result is not altered, so a call
    // can return its normal value and still report an error.
    if (error == kErrNone) error = state.lastError;
    return result;
}

// Shared path of the open entries: setup receives the CPXIO to prepare and the frame's error
// variable, and a failed open comes back as a null handle. Setup runs inside KeepCallbackError, so
// an error stored by a user's open callback is kept as well.
template <class Setup>
HPX3IO OpenFrame(Setup &&setup) {
    return ApiFrame<HPX3IO>(nullptr, [&](CPXThreadState &state, int &error) {
        return KeepCallbackError(state, error, [&] { return OpenIOManager(error, setup); });
    });
}

// op(error, io) on a live handle (null: 5; not live: 38).
template <class T, class Op>
T IOFrame(T failValue, HPX3IO handle, Op &&op) {
    // op is given the frame's own error variable by reference, so a code it stores there takes
    // precedence over one left by a callback. failValue fixes what the caller sees when the handle
    // is refused and op never runs.
    return ApiFrameIO<T>(failValue, handle, [&](CPXThreadState &state, int &error, CPXIO &io) -> T {
        return KeepCallbackError(state, error, [&]() -> T { return op(error, io); });
    });
}
}  // namespace

HPX3IO PX_STDCALL _PX3OpenFileSource(const char *path) {
    return OpenFrame([&](CPXIO &io, int &e) { return io.OpenFileSource(path, e); });
}

HPX3IO PX_STDCALL _PX3OpenHandleSource(HANDLE file) {
    return OpenFrame([&](CPXIO &io, int &e) { return io.OpenHandleSource(file, e); });
}

HPX3IO PX_STDCALL _PX3OpenMemorySource(const void *buffer, UINT32 size) {
    return OpenFrame([&](CPXIO &io, int &e) { return io.OpenMemorySource(buffer, size, e); });
}

HPX3IO PX_STDCALL _PX3OpenUserSource(PX3IOOpenProc open, PX3IOReadProc read, PX3IOSeekProc seek,
                                     PX3IOGetPosProc getPos, PX3IOGetSizeProc getSize, PX3IOEofProc eof,
                                     PX3IOCloseProc close, UINT_PTR user) {
    // Several of these callbacks may share a signature, so the compiler need not notice a swapped
    // pair; keep the order the same as in the declaration.
    return OpenFrame([&](CPXIO &io, int &e) {
        return io.OpenUserSource(open, read, seek, getPos, getSize, eof, close, user, e);
    });
}

HPX3IO PX_STDCALL _PX3OpenFileDest(const char *path, BOOL append) {
    return OpenFrame([&](CPXIO &io, int &e) { return io.OpenFileDest(path, append, e); });
}

HPX3IO PX_STDCALL _PX3OpenHandleDest(HANDLE file, BOOL append) {
    return OpenFrame([&](CPXIO &io, int &e) { return io.OpenHandleDest(file, append, e); });
}

HPX3IO PX_STDCALL _PX3OpenMemoryDest(void *buffer, UINT32 size, BOOL append) {
    return OpenFrame([&](CPXIO &io, int &e) { return io.OpenMemoryDest(buffer, size, append, e); });
}

HPX3IO PX_STDCALL _PX3OpenUserDest(PX3IOOpenProc open, PX3IOWriteProc write, PX3IOReadProc read, PX3IOSeekProc seek,
                                   PX3IOGetPosProc getPos, PX3IOGetSizeProc getSize, PX3IOEofProc eof,
                                   PX3IOCloseProc close, BOOL append, UINT_PTR user) {
    return OpenFrame([&](CPXIO &io, int &e) {
        // The destination form puts write ahead of read and append ahead of user, unlike the
        // source form, which has neither write nor append.
        return io.OpenUserDest(open, write, read, seek, getPos, getSize, eof, close, append, user, e);
    });
}

HPX3IO PX_STDCALL _PX3OpenNullDest(UINT32 flags) {
    return OpenFrame([&](CPXIO &io, int &e) { return io.OpenNullDest(flags, e); });
}

namespace {
// Closes and frees a live handle; `measure` takes its position or size first.
template <class Measure>
UINT32 CloseIO(HPX3IO handle, Measure &&measure) {
    // The order matters: the figure is taken while the object is still open, then it is closed,
    // then the handle is unregistered before its memory is freed, so that a freed block is never
    // still registered. The figure is held in a local because io must not be touched after the
    // free. The result of measure is ignored, and value starts at 0 for the case where it writes
    // nothing.
    return IOFrame<UINT32>(0, handle, [&](int &, CPXIO &io) {
        UINT32 value = 0;
        measure(io, &value);
        io.Close();
        UnregisterIOManager(io.Manager());
        FreeIOManager(io.Manager());
        return value;
    });
}
}  // namespace

UINT32 PX_STDCALL _PX3CloseSource(HPX3IO source) {
    // A source reports its position, taken just before closing. A result of 0 is also what a
    // refused handle gives, so only the last error tells the two apart.
    return CloseIO(source, [](CPXIO &io, UINT32 *v) { io.GetPos(v); });
}

UINT32 PX_STDCALL _PX3CloseDest(HPX3IO dest) {
    // A destination reports its size, not its position, since the two differ after a seek back:
    // with 100 bytes written and the first 4 then rewritten, the position is 4 but the size is
    // 100.
    return CloseIO(dest, [](CPXIO &io, UINT32 *v) { io.GetSize(v); });
}

UINT32 PX_STDCALL _PX3Read(HPX3IO io, void *buffer, UINT32 count) {
    // Zero is also the result for a refused handle, so a caller that gets 0 needs the last error
    // to tell the cases apart.
    return IOFrame<UINT32>(0, io, [&](int &, CPXIO &x) { return x.Read(buffer, count); });
}

BOOL PX_STDCALL _PX3Write(HPX3IO io, const void *buffer, UINT32 count) {
    return IOFrame<BOOL>(FALSE, io, [&](int &, CPXIO &x) { return x.Write(buffer, count); });
}

BOOL PX_STDCALL _PX3Seek(HPX3IO io, INT32 offset, UINT32 origin) {
    return IOFrame<BOOL>(FALSE, io, [&](int &, CPXIO &x) { return x.Seek(offset, origin); });
}

BOOL PX_STDCALL _PX3GetPos(HPX3IO io, UINT32 *position) {
    return IOFrame<BOOL>(FALSE, io, [&](int &error, CPXIO &x) {
        // This check runs only once the handle has been accepted, so a bad handle is reported
        // ahead of a null output pointer.
        if (!position) {
            error = kErrBadArgument;
            return FALSE;
        }
        return x.GetPos(position);
    });
}

BOOL PX_STDCALL _PX3GetSize(HPX3IO io, UINT32 *size) {
    return IOFrame<BOOL>(FALSE, io, [&](int &error, CPXIO &x) {
        if (!size) {
            error = kErrBadArgument;
            return FALSE;
        }
        return x.GetSize(size);
    });
}

BOOL PX_STDCALL _PX3EOF(HPX3IO io) {
    // A refused handle also gives FALSE, so a loop that waits for TRUE must check the last error
    // too or it may never end.
    return IOFrame<BOOL>(FALSE, io, [&](int &, CPXIO &x) { return x.IsEOF(); });
}

BOOL PX_STDCALL _PX3IsValidManager(HPX3IO io) {
    // Runs without a frame and stores its own outcome. A rejected handle gets kErrInvalidIO in
    // each case, where the other I/O entries tell a null handle (5) from one that is not live
    // (38).
    BOOL valid = IsValidIOManager(io) ? TRUE : FALSE;
    if (CPXThreadState *state = GetThreadState()) state->lastError = valid ? kErrNone : kErrInvalidIO;
    return valid;
}

// ---- hook table and buffer compression ----

void *PX_STDCALL _PX3GetExtHook(UINT32 value) {
    return ApiFrame<void *>(nullptr, [&](CPXThreadState &, int &error) -> void * {
        // A new table is requested on each call, and a null result is reported as kErrNoMemory
        // whatever value was passed.
        UINT_PTR *table = NewExtHookTable(value);
        if (!table) error = kErrNoMemory;
        return table;
    });
}

UINT32 PX_STDCALL _PX3ZDeflateBuffer(const void *input, UINT32 inputLength, void *output, UINT32 outputSize,
                                     UINT32 flags) {
    // PXZDeflate serves as both the compressor and the frame's worker, and 0 is the failure result
    // for either direction.
    return RunFrame<PXZDeflate, UINT32>(
        0, [&](PXZDeflate &worker) { return worker.DeflateBuffer(input, inputLength, output, outputSize, flags); });
}

UINT32 PX_STDCALL _PX3ZInflateBuffer(const void *input, UINT32 inputLength, void *output, UINT32 outputSize,
                                     UINT32 unused) {
    (void)unused;
    // The fifth parameter only keeps the exported signature and has no effect: no flags reach
    // InflateBuffer, whereas DeflateBuffer does receive them.
    return RunFrame<PXZDeflate, UINT32>(
        0, [&](PXZDeflate &worker) { return worker.InflateBuffer(input, inputLength, output, outputSize); });
}
