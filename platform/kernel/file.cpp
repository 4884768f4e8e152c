// File HANDLEs over POSIX descriptors.
//
// A handle is the address of a small record; live records are kept in a set so
// that a stale or foreign handle is refused (ERROR_INVALID_HANDLE) instead of
// being read.
#include "pexilar_win.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace {

// Carries Windows-style file calls over to POSIX descriptors through one process-wide set of live
// records. Opening a file or wrapping a descriptor ends in Register, whose record address becomes
// the handle, and later calls look that address up before they use the descriptor. The lock covers
// the lookup but not the I/O that follows, so a handle must not be closed while another thread is
// still using it. System call errors are translated from errno into the calling thread's last
// error.
struct FileRecord {
    int fd;
    // True for files opened by PxwCreateFileA. False for descriptors wrapped by Pxw_get_osfhandle,
    // which stay open when the handle is closed.
    bool ownsDescriptor;
};

struct LiveFiles {
    std::mutex lock;
    std::unordered_set<FileRecord *> files;
};

LiveFiles &Live() {
    // Allocated once and never deleted, so handles can still be closed by static destructors at
    // exit.
    static LiveFiles *live = new LiveFiles;
    return *live;
}

DWORD ErrnoToError(int e) {
    switch (e) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case EACCES: case EPERM: case EROFS: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_FILE_EXISTS;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EBADF: return ERROR_INVALID_HANDLE;
        default: return ERROR_INVALID_PARAMETER;
    }
}

// The descriptor behind a live handle, or -1 (last error set).
int DescriptorOf(HANDLE handle) {
    auto *record = static_cast<FileRecord *>(handle);
    LiveFiles &live = Live();
    std::lock_guard<std::mutex> guard(live.lock);
    if (!handle || handle == INVALID_HANDLE_VALUE || !live.files.count(record)) {
        PxwSetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    // Copied out while the lock is held, because PxwCloseHandle must take the same lock to unlist
    // the record before deleting it.
    return record->fd;
}

// On failure fd stays open and still belongs to the caller: PxwCreateFileA closes it,
// Pxw_get_osfhandle leaves it alone.
HANDLE Register(int fd, bool owns) {
    auto *record = new (std::nothrow) FileRecord{fd, owns};
    if (!record) {
        PxwSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    LiveFiles &live = Live();
    // The insertion may allocate, and its exception must not escape through the extern "C"
    // functions that call this.
    try {
        std::lock_guard<std::mutex> guard(live.lock);
        live.files.insert(record);
    } catch (const std::bad_alloc &) {
        delete record;
        PxwSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    return record;
}

}  // namespace

extern "C" {

HANDLE PxwCreateFileA(LPCSTR name, DWORD access, DWORD share, void *security, DWORD disposition,
                      DWORD attributes, HANDLE templateFile) {
    (void)share;
    (void)security;
    (void)attributes;
    (void)templateFile;
    if (!name) {
        PxwSetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    bool reads = (access & GENERIC_READ) != 0;
    bool writes = (access & (GENERIC_WRITE | FILE_APPEND_DATA)) != 0;
    // Access with neither read nor write bits opens read-only. GENERIC_READ with FILE_APPEND_DATA
    // gives O_RDWR, plus O_APPEND from the next line.
    int flags = reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
    // GENERIC_WRITE wins over the append right: with both, writes go to the file pointer instead
    // of being forced to the end.
    if ((access & FILE_APPEND_DATA) && !(access & GENERIC_WRITE)) flags |= O_APPEND;
    switch (disposition) {
        case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
        case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
        case OPEN_EXISTING: break;
        case OPEN_ALWAYS: flags |= O_CREAT; break;
        // Without O_CREAT a missing file fails with ENOENT, so this case never creates one.
        case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
        default: PxwSetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    // O_CLOEXEC keeps the descriptor out of programs started with exec. The mode matters only when
    // a file is created, and the umask narrows it.
    int fd = open(name, flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        PxwSetLastError(ErrnoToError(errno));
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = Register(fd, true);
    if (handle == INVALID_HANDLE_VALUE) close(fd);
    return handle;
}

intptr_t Pxw_get_osfhandle(int fd) {
    // F_GETFD only reads the descriptor's flags, so it tests whether fd is open without changing
    // anything.
    if (fd < 0 || fcntl(fd, F_GETFD) == -1) {
        PxwSetLastError(ERROR_INVALID_HANDLE);
        return reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
    }
    // Each call makes a new record, so wrapping the same fd twice gives two handles, each to be
    // closed on its own.
    return reinterpret_cast<intptr_t>(Register(fd, false));
}

BOOL PxwCloseHandle(HANDLE handle) {
    auto *record = static_cast<FileRecord *>(handle);
    LiveFiles &live = Live();
    {
        std::lock_guard<std::mutex> guard(live.lock);
        // Erasing is both the check and the removal. If two threads close the same handle, one
        // erase succeeds and the other thread gets the error, so the record is deleted once.
        if (!handle || handle == INVALID_HANDLE_VALUE || !live.files.erase(record)) {
            PxwSetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    bool ok = !record->ownsDescriptor || close(record->fd) == 0;
    delete record;
    return ok ? TRUE : FALSE;
}

BOOL PxwReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, void *overlapped) {
    (void)overlapped;
    if (read) *read = 0;
    int fd = DescriptorOf(file);
    if (fd < 0) return FALSE;
    auto *out = static_cast<unsigned char *>(buffer);
    DWORD done = 0;
    // One read may return less than asked, as pipes do, so the loop goes on until the buffer is
    // full or the input ends. A count of 0 succeeds without reading.
    while (done < count) {
        ssize_t n = ::read(fd, out + done, count - done);
        if (n < 0) {
            // An interrupted read transferred nothing, so it is repeated from the same offset.
            if (errno == EINTR) continue;
            PxwSetLastError(ErrnoToError(errno));
            if (read) *read = done;
            return FALSE;
        }
        if (n == 0) break;  // end of file: success with fewer bytes
        done += static_cast<DWORD>(n);
    }
    if (read) *read = done;
    return TRUE;
}

BOOL PxwWriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, void *overlapped) {
    (void)overlapped;
    if (written) *written = 0;
    int fd = DescriptorOf(file);
    if (fd < 0) return FALSE;
    auto *in = static_cast<const unsigned char *>(buffer);
    DWORD done = 0;
    // A write may also be partial: if 60 of 100 bytes are taken, the next round offers the
    // remaining 40 from offset 60.
    while (done < count) {
        ssize_t n = ::write(fd, in + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            PxwSetLastError(ErrnoToError(errno));
            if (written) *written = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (written) *written = done;
    return TRUE;
}

DWORD PxwSetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
    int fd = DescriptorOf(file);
    if (fd < 0) return INVALID_SET_FILE_POINTER;
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
    if (whence < 0) {
        PxwSetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // Without a high word the distance is a signed 32-bit value; with one the
    // two words form a signed 64-bit distance.
    int64_t offset = distanceHigh ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                                         static_cast<uint32_t>(distance))
                                  : static_cast<int64_t>(distance);
    // Kept so that the failure paths below can put the pointer back, since finding the end of the
    // file moves it.
    off_t current = lseek(fd, 0, SEEK_CUR);
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? current : lseek(fd, 0, SEEK_END);
    if (current < 0 || base < 0) {
        PxwSetLastError(ErrnoToError(errno));
        lseek(fd, current, SEEK_SET);
        return INVALID_SET_FILE_POINTER;
    }
    // The target is worked out as an absolute position so it can be checked before the final seek.
    // With FILE_END, a size of 100 and a distance of -10 it is 90.
    int64_t target = static_cast<int64_t>(base) + offset;
    if (target < 0) {
        PxwSetLastError(ERROR_NEGATIVE_SEEK);
        lseek(fd, current, SEEK_SET);
        return INVALID_SET_FILE_POINTER;
    }
    // 0xFFFFFFFF is excluded as well, because it equals INVALID_SET_FILE_POINTER.
    if (!distanceHigh && target > 0xFFFFFFFELL) {
        // The position would not be representable in the 32-bit result.
        PxwSetLastError(ERROR_INVALID_PARAMETER);
        lseek(fd, current, SEEK_SET);
        return INVALID_SET_FILE_POINTER;
    }
    if (lseek(fd, static_cast<off_t>(target), SEEK_SET) < 0) {
        PxwSetLastError(ErrnoToError(errno));
        lseek(fd, current, SEEK_SET);
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
    // With a high word, a valid low word may equal INVALID_SET_FILE_POINTER. The cleared last
    // error tells that result from a failure.
    PxwSetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(static_cast<uint64_t>(target) & 0xFFFFFFFFu);
}

DWORD PxwGetFileSize(HANDLE file, LPDWORD sizeHigh) {
    int fd = DescriptorOf(file);
    if (fd < 0) return INVALID_FILE_SIZE;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        PxwSetLastError(ErrnoToError(errno));
        return INVALID_FILE_SIZE;
    }
    auto size = static_cast<uint64_t>(st.st_size);
    if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
    // Cleared for the same reason as in PxwSetFilePointer: a size whose low 32 bits are all ones
    // looks like INVALID_FILE_SIZE.
    PxwSetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

DWORD PxwGetFileType(HANDLE file) {
    int fd = DescriptorOf(file);
    if (fd < 0) return FILE_TYPE_UNKNOWN;
    struct stat st;
    if (fstat(fd, &st) != 0) return FILE_TYPE_UNKNOWN;
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return FILE_TYPE_DISK;
    if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

BOOL PxwFlushFileBuffers(HANDLE file) {
    int fd = DescriptorOf(file);
    if (fd < 0) return FALSE;
    // Pipes and terminals cannot be synced; there is nothing buffered to lose.
    if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        PxwSetLastError(ErrnoToError(errno));
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"
