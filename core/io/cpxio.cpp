/*
 * Gives one read, write, seek and size interface over C files, Windows handles, memory blocks,
 * user callbacks and a null target that only counts. An Open method fills the record behind
 * `manager_` and stamps its magics; the I/O methods then switch on its `kind`. Several CPXIO
 * objects may point at one record, so a move through one is seen by the others. Registered records
 * are kept in a locked set, which validation consults before it reads a record's fields. Positions
 * and sizes are 32-bit, and larger values are reported as failure.
 */
#include "core/io/cpxio.h"

#include "core/caller_memory.h"
#include "core/errors.h"
#include "core/io/io_open.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <sys/stat.h>
#include <unordered_set>
#ifdef _WIN32
#include <io.h>
#define PX_ACCESS _access
#else
#include <unistd.h>
#define PX_ACCESS access
#endif

namespace {

// 64-bit stream positions on every platform.
int SeekStream(FILE *stream, int64_t offset, int whence) {
#ifdef _WIN32
    return _fseeki64(stream, offset, whence);
#else
    return fseeko(stream, static_cast<off_t>(offset), whence);
#endif
}

int64_t TellStream(FILE *stream) {
#ifdef _WIN32
    return _ftelli64(stream);
#else
    return static_cast<int64_t>(ftello(stream));
#endif
}

int64_t StreamLength(FILE *stream) {
#ifdef _WIN32
    return _filelengthi64(_fileno(stream));
#else
    struct stat st;
    return fstat(fileno(stream), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
#endif
}

}  // namespace

namespace {

// Lookups take the lock shared; registering and unregistering take it exclusively.
struct LiveManagers {
    std::shared_mutex lock;
    std::unordered_set<const void *> records;
};

// Bumped whenever a record stops being live. A thread remembers the last
// record it found live together with the generation it saw, so that a loop of
// small reads on one handle skips the shared lookup until any record closes.
std::atomic<uint64_t> g_closeGeneration{0};
thread_local const void *t_lastLive = nullptr;
thread_local uint64_t t_lastLiveGeneration = 0;

// Allocated once and not deleted, so the set is still there for calls made while static objects
// are being destroyed.
LiveManagers &Live() {
    static LiveManagers *live = new LiveManagers;
    return *live;
}

// The caller must refuse null first: the cache starts out as null at generation 0 and would match
// it.
bool IsLiveRecord(const void *handle) {
    // The generation is read before the lookup on purpose. If a record closes in between, say 7
    // becoming 8, the cache is stored under 7 and the next call looks again. Read afterwards, it
    // could mark a closed record as live.
    uint64_t generation = g_closeGeneration.load(std::memory_order_acquire);
    if (handle == t_lastLive && generation == t_lastLiveGeneration) return true;
    LiveManagers &live = Live();
    std::shared_lock<std::shared_mutex> guard(live.lock);
    if (!live.records.count(handle)) return false;
    t_lastLive = handle;
    t_lastLiveGeneration = generation;
    return true;
}

void ClearRecord(IOManager &m) { std::memset(static_cast<void *>(&m), 0, sizeof m); }

// A path longer than kIOMaxName is cut to that many bytes, and the terminator then lands at index
// kIOMaxName, so the array needs one byte more.
void StoreName(IOManager &m, const char *path) {
    size_t n = std::min(std::strlen(path), static_cast<size_t>(kIOMaxName));
    std::memcpy(m.name, path, n);
    m.name[n] = '\0';
}

bool IsPipe(HANDLE file) { return GetFileType(file) == FILE_TYPE_PIPE; }

// The end of a memory block: what was written for a destination, the whole
// block for a source.
UINT32 MemoryLimit(const IOManager &m) { return m.destination ? m.highWater : m.size; }

// The mark only grows: going back to position 40 with the mark at 100 leaves it at 100.
void RaiseHighWater(IOManager &m) { m.highWater = std::max(m.highWater, m.position); }

}  // namespace

// Stores the address only; the record still belongs to the caller. No generation bump is needed,
// because threads cache hits and not misses.
void RegisterIOManager(IOManager *manager) {
    LiveManagers &live = Live();
    std::unique_lock<std::shared_mutex> guard(live.lock);
    live.records.insert(manager);
}

// Call this before the record's memory is released, since validation reads the fields of whatever
// the set still holds.
void UnregisterIOManager(IOManager *manager) {
    LiveManagers &live = Live();
    std::unique_lock<std::shared_mutex> guard(live.lock);
    live.records.erase(manager);
    g_closeGeneration.fetch_add(1, std::memory_order_acq_rel);
}

// The address is checked against the live set before it is dereferenced, so an unknown pointer is
// refused without touching its memory.
bool IsValidIOManager(const void *handle) {
    if (!handle || !IsLiveRecord(handle)) return false;
    const auto *m = static_cast<const IOManager *>(handle);
    // Relies on kIOFile and kIONull being the lowest and highest kinds; a new kind must fall
    // between them.
    if (m->kind < kIOFile || m->kind > kIONull) return false;
    if (m->magic1 != kIOMagic1 || m->magic2 != kIOMagic2) return false;
    switch (m->kind) {
        // Close nulls the stream, so a closed file fails here even while its record is still
        // registered.
        case kIOFile: return m->stream != nullptr;
        case kIOHandle: return m->file != nullptr;
        case kIOMemory: return m->buffer != nullptr && m->size != 0;
        default: return true;
    }
}

CPXIO::CPXIO() : manager_(&own_) { ClearRecord(own_); }

// Only a blank object works on its embedded record; the others leave it unused.
CPXIO::CPXIO(void *handle) : manager_(static_cast<IOManager *>(handle)) {}

// Copies the pointer, not the record. A copy of a blank object works on the original's embedded
// record and must not outlive it.
CPXIO::CPXIO(const CPXIO &other) : manager_(other.manager_) {}

CPXIO &CPXIO::operator=(const CPXIO &other) {
    manager_ = other.manager_;
    return *this;
}

// On failure the object keeps the record it had.
BOOL CPXIO::Attach(void *handle) {
    if (!IsValidIOManager(handle)) return FALSE;
    manager_ = static_cast<IOManager *>(handle);
    return TRUE;
}

void CPXIO::StampMagics() {
    manager_->magic1 = kIOMagic1;
    manager_->magic2 = kIOMagic2;
}

BOOL CPXIO::OpenFileSource(const char *path, int &error) {
    IOManager &m = *manager_;
    if (!path || !*path) {
        error = kErrCannotOpen;
        return FALSE;
    }
    // Binary mode stops the Windows runtime from translating line ends, which would make byte
    // counts differ from the file.
    FILE *stream = std::fopen(path, "rb");
    if (!stream) {
        error = kErrCannotOpen;
        return FALSE;
    }
    m.stream = stream;
    m.kind = kIOFile;
    m.destination = 0;
    StoreName(m, path);
    StampMagics();
    return TRUE;
}

BOOL CPXIO::OpenHandleSource(HANDLE file, int &error) {
    // Both values are tested because Windows calls report a failed open with either, depending on
    // the function.
    if (!file || file == INVALID_HANDLE_VALUE) {
        error = kErrCannotOpen;
        return FALSE;
    }
    manager_->file = file;
    manager_->kind = kIOHandle;
    manager_->destination = 0;
    StampMagics();
    return TRUE;
}

// The block is borrowed, not copied, so it must stay valid while the record is used. The const is
// cast away to share a field with destinations; Write refuses a source, so the bytes stay
// unchanged.
BOOL CPXIO::OpenMemorySource(const void *buffer, UINT32 size, int &error) {
    if (!buffer || !size) {
        error = kErrBadArgument;
        return FALSE;
    }
    IOManager &m = *manager_;
    m.buffer = static_cast<BYTE *>(const_cast<void *>(buffer));
    m.size = size;
    m.position = 0;
    m.highWater = 0;
    m.kind = kIOMemory;
    m.destination = 0;
    StampMagics();
    return TRUE;
}

// The magics are stamped before user code runs, so the record is complete by the time `open` is
// called. If the callback refuses, the close callback is not called and the fields stay filled.
BOOL CPXIO::CallUserOpen(int &error) {
    StampMagics();
    if (!manager_->open(manager_->userOrFlags)) {
        error = kErrBadArgument;
        return FALSE;
    }
    return TRUE;
}

BOOL CPXIO::OpenUserSource(PX3IOOpenProc open, PX3IOReadProc read, PX3IOSeekProc seek, PX3IOGetPosProc getPos,
                           PX3IOGetSizeProc getSize, PX3IOEofProc eof, PX3IOCloseProc close, UINT_PTR user,
                           int &error) {
    // A source has no write callback: the slot stays null.
    return OpenUser(open, read, nullptr, seek, getPos, getSize, eof, close, FALSE, user, false, error);
}

BOOL CPXIO::OpenUser(PX3IOOpenProc open, PX3IOReadProc read, PX3IOWriteProc write, PX3IOSeekProc seek,
                     PX3IOGetPosProc getPos, PX3IOGetSizeProc getSize, PX3IOEofProc eof, PX3IOCloseProc close,
                     BOOL append, UINT_PTR user, bool destination, int &error) {
    // Only `write` may be null, and only for a source; a destination must supply `read` as well.
    // Nothing is stored unless the set is complete.
    if (!open || !read || (destination && !write) || !seek || !getPos || !getSize || !eof || !close) {
        error = kErrBadArgument;
        return FALSE;
    }
    IOManager &m = *manager_;
    m.open = open;
    m.read = read;
    m.write = write;
    m.seek = seek;
    m.getPos = getPos;
    m.getSize = getSize;
    m.eof = eof;
    m.close = close;
    m.userOrFlags = user;
    m.kind = kIOCallbacks;
    m.destination = destination ? 1 : 0;
    m.append = append ? 1 : 0;
    return CallUserOpen(error);
}

BOOL CPXIO::OpenFileDest(const char *path, BOOL append, int &error) {
    IOManager &m = *manager_;
    if (!path || !*path) {
        error = kErrCannotOpen;
        return FALSE;
    }
    FILE *stream = nullptr;
    if (!append) {
        stream = std::fopen(path, "wb+");
    } else {
        // "rb+" fails on a missing file, so an empty one is created first. Unlike an "a" mode, it
        // lets earlier bytes be rewritten after a seek. It also starts at offset 0, so a caller
        // that wants to add data must seek to the end.
        if (PX_ACCESS(path, 0) != 0) {
            FILE *created = std::fopen(path, "w");
            if (created) std::fclose(created);
        }
        stream = std::fopen(path, "rb+");
    }
    if (!stream) {
        error = kErrCannotOpen;
        return FALSE;
    }
    m.stream = stream;
    m.kind = kIOFile;
    m.destination = 1;
    m.append = append ? 1 : 0;
    m.highWater = 0;
    StoreName(m, path);
    StampMagics();
    return TRUE;
}

BOOL CPXIO::OpenHandleDest(HANDLE file, BOOL append, int &error) {
    if (!file || file == INVALID_HANDLE_VALUE) {
        error = kErrCannotOpen;
        return FALSE;
    }
    manager_->file = file;
    manager_->kind = kIOHandle;
    manager_->destination = 1;
    manager_->append = append ? 1 : 0;
    StampMagics();
    return TRUE;
}

// Starts with nothing written, even when `append` is set: position and mark are both 0, and that
// flag is only recorded.
BOOL CPXIO::OpenMemoryDest(void *buffer, UINT32 size, BOOL append, int &error) {
    if (!buffer || !size) {
        error = kErrBadArgument;
        return FALSE;
    }
    IOManager &m = *manager_;
    m.buffer = static_cast<BYTE *>(buffer);
    m.size = size;
    m.position = 0;
    m.highWater = 0;
    m.kind = kIOMemory;
    m.destination = 1;
    m.append = append ? 1 : 0;
    StampMagics();
    return TRUE;
}

BOOL CPXIO::OpenUserDest(PX3IOOpenProc open, PX3IOWriteProc write, PX3IOReadProc read, PX3IOSeekProc seek,
                         PX3IOGetPosProc getPos, PX3IOGetSizeProc getSize, PX3IOEofProc eof, PX3IOCloseProc close,
                         BOOL append, UINT_PTR user, int &error) {
    return OpenUser(open, read, write, seek, getPos, getSize, eof, close, append, user, true, error);
}

BOOL CPXIO::OpenNullDest(UINT32 flags, int &error) {
    (void)error;
    IOManager &m = *manager_;
    m.kind = kIONull;
    m.destination = 1;
    // This field holds the user value for callbacks; here it holds the flags, whose lowest bit
    // Read tests.
    m.userOrFlags = flags;
    m.position = 0;
    m.highWater = 0;
    StampMagics();
    return TRUE;
}

// True just for sources that are memory, a regular file or a disk handle. A path can also name a
// pipe or device, which the S_ISREG test keeps out.
bool CPXIO::ReadsFromStorage() const {
    const IOManager &m = *manager_;
    if (m.destination) return false;
    switch (m.kind) {
        case kIOMemory: return true;
        case kIOFile: {
            struct stat st;
            return m.stream && fstat(fileno(m.stream), &st) == 0 && S_ISREG(st.st_mode);
        }
        case kIOHandle: return GetFileType(m.file) == FILE_TYPE_DISK;
        default: return false;
    }
}

// Returns the bytes delivered. A short count can mean the end or a failure, and the two look the
// same here.
UINT32 CPXIO::Read(void *buffer, UINT32 count) {
    IOManager &m = *manager_;
    switch (m.kind) {
        case kIOFile:
            // A file destination is open for both reading and writing, and C requires a seek
            // between a write and a following read.
            return static_cast<UINT32>(std::fread(buffer, 1, count, m.stream));
        case kIOMemory: {
            UINT32 limit = MemoryLimit(m);
            // Testing first keeps the unsigned subtraction below from wrapping. With limit 100,
            // position 90 and count 32, n is 10.
            if (m.position >= limit) return 0;
            UINT32 n = std::min(count, limit - m.position);
            std::memcpy(buffer, m.buffer + m.position, n);
            m.position += n;
            return n;
        }
        case kIOCallbacks:
            return m.read(buffer, count, m.userOrFlags);
        case kIOHandle: {
            // Starting at 0 makes a failed ReadFile count as no bytes.
            DWORD done = 0;
            ReadFile(m.file, buffer, count, &done, nullptr);
            return done;
        }
        case kIONull: {
            // With the lowest flag bit set, reads deliver zeros and advance like writes; without
            // it they return nothing.
            if (!(m.userOrFlags & 1)) return 0;
            if (static_cast<uint64_t>(m.position) + count > 0xFFFFFFFFu) return 0;
            std::memset(buffer, 0, count);
            m.position += count;
            RaiseHighWater(m);
            return count;
        }
        default:
            return 0;
    }
}

BOOL CPXIO::Write(const void *buffer, UINT32 count) {
    IOManager &m = *manager_;
    if (!m.destination && m.kind != kIONull) return FALSE;
    switch (m.kind) {
        case kIOFile:
            return std::fwrite(buffer, 1, count, m.stream) == count ? TRUE : FALSE;
        case kIOMemory:
            // The write is all or nothing: 20 bytes at position 90 of a 100-byte block are refused
            // and the position stays 90. The 64-bit sum keeps a huge count from wrapping past the
            // test.
            if (static_cast<uint64_t>(m.position) + count > m.size) return FALSE;
            std::memcpy(m.buffer + m.position, buffer, count);
            m.position += count;
            RaiseHighWater(m);
            return TRUE;
        case kIOCallbacks:
            return m.write(buffer, count, m.userOrFlags) ? TRUE : FALSE;
        case kIOHandle: {
            DWORD done = 0;
            // A partial write is reported as failure, though the bytes that did go out are not
            // taken back.
            return WriteFile(m.file, buffer, count, &done, nullptr) && done == count ? TRUE : FALSE;
        }
        case kIONull:
            // Counting only: refuse what a 32-bit position cannot count.
            if (static_cast<uint64_t>(m.position) + count > 0xFFFFFFFFu) return FALSE;
            m.position += count;
            RaiseHighWater(m);
            return TRUE;
        default:
            return FALSE;
    }
}

BOOL CPXIO::WriteItems(const void *buffer, UINT32 itemSize, UINT32 itemCount) {
    uint64_t total = static_cast<uint64_t>(itemSize) * itemCount;
    // 65536 items of 65536 bytes make 2^32, which would be cut to 0 and pass as a successful empty
    // write.
    if (total > 0xFFFFFFFFu) return FALSE;
    return Write(buffer, static_cast<UINT32>(total));
}

BOOL CPXIO::Seek(INT32 offset, UINT32 origin) {
    IOManager &m = *manager_;
    // Callbacks receive the origin as given, before the range check that the other kinds share.
    if (m.kind == kIOCallbacks) return m.seek(offset, origin, m.userOrFlags) ? TRUE : FALSE;
    if (origin > 2) return FALSE;
    switch (m.kind) {
        case kIOFile:
            return SeekStream(m.stream, offset, origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END) == 0 ? TRUE
                                                                                                                  : FALSE;
        case kIOMemory: {
            int64_t target;
            if (origin == 0) {
                // An absolute seek must land inside the block: with size 100, 99 is accepted and
                // 100 is not. Only an end-relative seek can reach position 100, once the limit is
                // there.
                if (offset < 0 || static_cast<uint64_t>(offset) >= m.size) return FALSE;
                target = offset;
            } else if (origin == 1) {
                target = static_cast<int64_t>(m.position) + offset;
                if (target < 0 || static_cast<uint64_t>(target) >= m.size) return FALSE;
            } else {
                target = static_cast<int64_t>(MemoryLimit(m)) + offset;
                if (offset > 0 || target < 0) return FALSE;
            }
            m.position = static_cast<UINT32>(target);
            // Seeking forward in a destination counts the skipped bytes as written. Moving to 50
            // in a fresh block makes GetSize report 50, with those bytes left as they were.
            // End-relative seeks cannot pass the mark.
            if (m.destination && origin != 2) RaiseHighWater(m);
            return TRUE;
        }
        case kIOHandle: {
            // Pipes have no file pointer to move.
            if (IsPipe(m.file)) return FALSE;
            // Origins 0, 1 and 2 equal FILE_BEGIN, FILE_CURRENT and FILE_END, so they pass
            // straight through.
            return SetFilePointer(m.file, offset, nullptr, origin) != INVALID_SET_FILE_POINTER ? TRUE : FALSE;
        }
        case kIONull: {
            int64_t target;
            if (origin == 0) {
                if (offset < 0) return FALSE;
                target = offset;
            } else if (origin == 1) {
                target = static_cast<int64_t>(m.position) + offset;
            } else {
                if (offset > 0) return FALSE;
                target = static_cast<int64_t>(m.highWater) + offset;
            }
            // There is no block size to respect here, only the range of a 32-bit position. This
            // also catches a relative seek that goes below 0.
            if (target < 0 || target > 0xFFFFFFFFLL) return FALSE;
            m.position = static_cast<UINT32>(target);
            if (origin != 2) RaiseHighWater(m);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

BOOL CPXIO::GetPos(UINT32 *position) {
    *position = 0;
    IOManager &m = *manager_;
    switch (m.kind) {
        case kIOFile: {
            int64_t pos = TellStream(m.stream);
            // A position of 4 GiB or more fails instead of being cut to its low 32 bits.
            if (pos < 0 || pos > 0xFFFFFFFFLL) return FALSE;
            *position = static_cast<UINT32>(pos);
            return TRUE;
        }
        case kIOMemory:
        case kIONull:
            *position = m.position;
            return TRUE;
        case kIOCallbacks:
            return m.getPos(m.userOrFlags, position) ? TRUE : FALSE;
        case kIOHandle: {
            if (IsPipe(m.file)) return FALSE;
            // Moving by zero from the current position returns it without changing it.
            DWORD pos = SetFilePointer(m.file, 0, nullptr, FILE_CURRENT);
            if (pos == INVALID_SET_FILE_POINTER) return FALSE;
            *position = pos;
            return TRUE;
        }
        default:
            return FALSE;
    }
}

BOOL CPXIO::GetSize(UINT32 *size) {
    *size = 0;
    IOManager &m = *manager_;
    switch (m.kind) {
        case kIOFile: {
            // Bytes still in the stdio buffer are not in the length the system reports, so they
            // are flushed first.
            if (m.destination) std::fflush(m.stream);
            int64_t length = StreamLength(m.stream);
            if (length < 0 || length > 0xFFFFFFFFLL) return FALSE;
            *size = static_cast<UINT32>(length);
            return TRUE;
        }
        case kIOMemory:
            *size = m.destination ? m.highWater : m.size;
            return TRUE;
        case kIONull:
            *size = m.highWater;
            return TRUE;
        case kIOCallbacks:
            return m.getSize(m.userOrFlags, size) ? TRUE : FALSE;
        case kIOHandle: {
            if (m.destination) FlushFileBuffers(m.file);
            DWORD high = 0;
            DWORD low = GetFileSize(m.file, &high);
            // 0xFFFFFFFF is both the failure value and a possible low half of a size, so
            // GetLastError has to decide.
            if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return FALSE;
            if (high != 0) return FALSE;
            *size = low;
            return TRUE;
        }
        default:
            return FALSE;
    }
}

BOOL CPXIO::IsEOF() {
    IOManager &m = *manager_;
    switch (m.kind) {
        // Turns true only after a read has tried to go past the end, not on reaching the last
        // byte.
        case kIOFile: return std::feof(m.stream) ? TRUE : FALSE;
        case kIOMemory: return m.position >= m.size ? TRUE : FALSE;
        case kIOCallbacks: return m.eof(m.userOrFlags) ? TRUE : FALSE;
        // Handles and null targets do not report an end; a reader must watch the count from Read.
        default: return FALSE;
    }
}

// Ends the stream but neither unregisters nor frees the record.
BOOL CPXIO::Close() {
    IOManager &m = *manager_;
    switch (m.kind) {
        case kIOFile: {
            if (!m.stream) return FALSE;
            int rc = std::fclose(m.stream);
            // Nulling the pointer makes a second Close return FALSE instead of closing the stream
            // twice.
            m.stream = nullptr;
            return rc == 0 ? TRUE : FALSE;
        }
        case kIOCallbacks:
            return m.close(m.userOrFlags) ? TRUE : FALSE;
        case kIOHandle:
            // Only flushed: the handle itself stays open and remains the caller's to close.
            FlushFileBuffers(m.file);
            return TRUE;
        default:
            return TRUE;
    }
}

int CPXIO::CopyFrom(CPXIO &source, UINT32 count) {
    // The all-ones count asks for the rest of the source: size 1000 at position 200 gives 800.
    if (count == 0xFFFFFFFFu) {
        UINT32 size = 0, pos = 0;
        source.GetSize(&size);
        source.GetPos(&pos);
        if (size >= pos) count = size - pos;
    }
    BYTE block[4096];
    for (UINT32 i = 0; i < count / 4096; ++i) {
        if (!source.ReadExact(block, 4096)) return kErrRead;
        if (!Write(block, 4096)) return kErrWrite;
    }
    // The remainder goes one byte at a time, so a source that ends early still has its last bytes
    // copied before the error. For 10000 bytes that is two blocks, then 1808 single bytes.
    for (UINT32 i = 0; i < count % 4096; ++i) {
        if (!source.ReadExact(block, 1)) return kErrRead;
        if (!Write(block, 1)) return kErrWrite;
    }
    return kErrNone;
}

IOManager *NewIOManager() { return static_cast<IOManager *>(AllocCallerBlock(sizeof(IOManager))); }

// Clearing the magics first keeps the released memory from still looking like a record. The
// manager must not be null, and an open stream is not closed here.
void FreeIOManager(IOManager *manager) {
    manager->magic1 = 0;
    manager->magic2 = 0;
    GlobalFree(manager);
}
