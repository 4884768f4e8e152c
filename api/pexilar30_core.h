/* Pexilar 3.0 public interface: the library frame and I/O. Include pexilar30.h. */
#ifndef PEXILAR30_CORE_H
#define PEXILAR30_CORE_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/* ---- callbacks ---- */

/* Progress: called once per row of the outermost operation with the row
 * index, the row count and the user value given to _PX3SetCallback; a return
 * of 0 cancels the operation (error 14). */
typedef BOOL(PX_STDCALL *PX3ProgressCallback)(INT32 row, INT32 rowCount, UINT_PTR user);

/* Allocation of the images that readers return. The allocate function's block
 * must be writable over the whole size; free returns 1 when it freed. */
typedef void *(PX_STDCALL *PX3AllocCallback)(UINT32 size, UINT_PTR user);
typedef void *(PX_STDCALL *PX3ReallocCallback)(void *block, UINT32 size, UINT_PTR user);
typedef INT32(PX_STDCALL *PX3FreeCallback)(void *block, UINT_PTR user);

/* The callbacks of a caller source or destination; `user` is the value given
 * when it was opened. Seek origins: 0 start, 1 current, 2 end. */
typedef BOOL(PX_STDCALL *PX3IOOpenProc)(UINT_PTR user);
typedef UINT32(PX_STDCALL *PX3IOReadProc)(void *buffer, UINT32 count, UINT_PTR user);
typedef BOOL(PX_STDCALL *PX3IOWriteProc)(const void *buffer, UINT32 count, UINT_PTR user);
typedef BOOL(PX_STDCALL *PX3IOSeekProc)(INT32 offset, UINT32 origin, UINT_PTR user);
typedef BOOL(PX_STDCALL *PX3IOGetPosProc)(UINT_PTR user, UINT32 *position);
typedef BOOL(PX_STDCALL *PX3IOGetSizeProc)(UINT_PTR user, UINT32 *size);
typedef BOOL(PX_STDCALL *PX3IOEofProc)(UINT_PTR user);
typedef BOOL(PX_STDCALL *PX3IOCloseProc)(UINT_PTR user);

/* A resolution or density as a file states it: x, y and a unit code whose
 * meaning depends on the format (JPEG: 0 aspect ratio only, 1 pixels per inch,
 * 2 pixels per centimetre; each codec's functions say theirs). */
typedef struct ResolutionRecord {
    UINT32 x;
    UINT32 y;
    UINT32 unit;
} ResolutionRecord;

/* A source or destination handle (0 when an Open function fails). */
typedef void *HPX3IO;

/* ---- version, errors, thread state ---- */

/* Writes exactly 20 bytes: "PX 3.0.42.1" and zero bytes. Returns the buffer;
 * 0 for a null buffer (error 5) or when the thread has no state. */
PX3_API char *PX_STDCALL _PX3GetLibVersion(char *buffer);
/* The calling thread's last error; 55 when it can have no thread state. */
PX3_API INT32 PX_STDCALL _PX3GetLastError(void);
/* TRUE when the calling thread already has its state (never creates it). */
PX3_API BOOL PX_STDCALL _PX3ThreadHasTLS(void);
/* Sets the thread's progress callback (null switches reporting off). */
PX3_API BOOL PX_STDCALL _PX3SetCallback(PX3ProgressCallback callback, UINT_PTR user);
/* Sets the thread's allocator for reader output (a null allocate function
 * means GlobalAlloc). */
PX3_API BOOL PX_STDCALL _PX3SetFileReadAllocCallbacks(PX3AllocCallback allocate, PX3ReallocCallback reallocate,
                                                      PX3FreeCallback free, UINT_PTR user);
/* Stores the debug-message level and returns it. */
PX3_API INT32 PX_STDCALL _PX3SetDebugMessageLevel(INT32 level);
/* Frees the calling thread's state (settings, lists, last error); 0 when it
 * had none. The next call starts from the defaults. */
PX3_API INT32 PX_STDCALL _PX3ThreadExit(void);
/* Does nothing: unloading the library cleans up. */
PX3_API void PX_STDCALL _PX3Exit(void);

/* ---- sources and destinations ----
 * Errors: 1 out of memory, 2 cannot open (null or empty path, bad handle),
 * 5 null buffer or size, missing callback or a failed open callback,
 * 38 a handle that is not a live source or destination. A file handle given to
 * a Handle function stays the caller's. A source or destination must stay open
 * while line-by-line handles use it. */
PX3_API HPX3IO PX_STDCALL _PX3OpenFileSource(const char *path);
PX3_API HPX3IO PX_STDCALL _PX3OpenHandleSource(HANDLE file);
PX3_API HPX3IO PX_STDCALL _PX3OpenMemorySource(const void *buffer, UINT32 size);
PX3_API HPX3IO PX_STDCALL _PX3OpenUserSource(PX3IOOpenProc open, PX3IOReadProc read, PX3IOSeekProc seek,
                                             PX3IOGetPosProc getPos, PX3IOGetSizeProc getSize, PX3IOEofProc eof,
                                             PX3IOCloseProc close, UINT_PTR user);
/* append: keep what the file holds (it is created when missing); the position
 * starts at 0. */
PX3_API HPX3IO PX_STDCALL _PX3OpenFileDest(const char *path, BOOL append);
PX3_API HPX3IO PX_STDCALL _PX3OpenHandleDest(HANDLE file, BOOL append);
/* A memory destination never grows: writes past its size fail. */
PX3_API HPX3IO PX_STDCALL _PX3OpenMemoryDest(void *buffer, UINT32 size, BOOL append);
PX3_API HPX3IO PX_STDCALL _PX3OpenUserDest(PX3IOOpenProc open, PX3IOWriteProc write, PX3IOReadProc read,
                                           PX3IOSeekProc seek, PX3IOGetPosProc getPos, PX3IOGetSizeProc getSize,
                                           PX3IOEofProc eof, PX3IOCloseProc close, BOOL append, UINT_PTR user);
/* Counts bytes only. flags bit 0: reads deliver zero bytes. */
PX3_API HPX3IO PX_STDCALL _PX3OpenNullDest(UINT32 flags);
/* Close and free; the source's position, the destination's size. */
PX3_API UINT32 PX_STDCALL _PX3CloseSource(HPX3IO source);
PX3_API UINT32 PX_STDCALL _PX3CloseDest(HPX3IO dest);
PX3_API UINT32 PX_STDCALL _PX3Read(HPX3IO io, void *buffer, UINT32 count);
PX3_API BOOL PX_STDCALL _PX3Write(HPX3IO io, const void *buffer, UINT32 count);
PX3_API BOOL PX_STDCALL _PX3Seek(HPX3IO io, INT32 offset, UINT32 origin);
PX3_API BOOL PX_STDCALL _PX3GetPos(HPX3IO io, UINT32 *position);
PX3_API BOOL PX_STDCALL _PX3GetSize(HPX3IO io, UINT32 *size);
PX3_API BOOL PX_STDCALL _PX3EOF(HPX3IO io);
/* TRUE (error 0) for a live handle, else FALSE (error 38). */
PX3_API BOOL PX_STDCALL _PX3IsValidManager(HPX3IO io);

/* ---- hook table and buffer compression ---- */

/* A new table of twelve pointer-sized words (free it with GlobalFree):
 * 0 the table's size in bytes, 1 `value`, 2-7 _PX3Read, _PX3Write, _PX3Seek,
 * _PX3GetPos, _PX3GetSize, _PX3EOF, 8 get progress callback, 9 get allocation
 * callbacks, 10 set last error, 11 zero. */
PX3_API void *PX_STDCALL _PX3GetExtHook(UINT32 value);
typedef PX3ProgressCallback(PX_STDCALL *PX3HookGetProgressProc)(UINT_PTR *user);
typedef void(PX_STDCALL *PX3HookGetAllocProc)(PX3AllocCallback *allocate, PX3ReallocCallback *reallocate,
                                              PX3FreeCallback *free, UINT_PTR *user);
typedef void(PX_STDCALL *PX3HookSetErrorProc)(INT32 code);

/* One zlib stream (header and checksum). flags & 15: 0 zlib's default level,
 * 1-9 levels 0-8, 10-15 level 9; (flags >> 8) & 3: the strategy (0 default,
 * 1 filtered, 2 Huffman only, 3 RLE). Returns the compressed length; 0 on
 * failure (69 zlib could not start, 70 the output is too small). */
PX3_API UINT32 PX_STDCALL _PX3ZDeflateBuffer(const void *input, UINT32 inputLength, void *output, UINT32 outputSize,
                                             UINT32 flags);
/* Returns the expanded length; 0 with error 70 when the output is too small
 * or the stream is damaged or truncated. */
PX3_API UINT32 PX_STDCALL _PX3ZInflateBuffer(const void *input, UINT32 inputLength, void *output, UINT32 outputSize,
                                             UINT32 unused);

#endif /* PEXILAR30_CORE_H */
