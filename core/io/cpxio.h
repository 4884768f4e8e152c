// CPXIO: the one object through which codecs read, write, seek and query.
#ifndef PX_CORE_CPXIO_H
#define PX_CORE_CPXIO_H

#include "core/io/io_manager.h"
#include "pexilar_win.h"

#include <cstdint>

class CPXIO {
public:
    // Blank: works on its own embedded record, which an Open operation sets up.
    CPXIO();
    // Over a caller's handle (what every API frame builds).
    explicit CPXIO(void *handle);
    // Shares the other object's record (and so its position).
    CPXIO(const CPXIO &other);
    virtual CPXIO &operator=(const CPXIO &other);
    virtual ~CPXIO() = default;

    IOManager *Manager() const { return manager_; }
    BOOL IsValid() const { return IsValidIOManager(manager_) ? TRUE : FALSE; }
    BOOL Attach(void *handle);

    // Each Open sets up the record and stamps its magics; `error` receives the
    // reason of a failure (1, 2 or 5 as the Open exports report it).
    BOOL OpenFileSource(const char *path, int &error);
    BOOL OpenHandleSource(HANDLE file, int &error);
    BOOL OpenMemorySource(const void *buffer, UINT32 size, int &error);
    BOOL OpenUserSource(PX3IOOpenProc open, PX3IOReadProc read, PX3IOSeekProc seek, PX3IOGetPosProc getPos,
                        PX3IOGetSizeProc getSize, PX3IOEofProc eof, PX3IOCloseProc close, UINT_PTR user, int &error);
    BOOL OpenFileDest(const char *path, BOOL append, int &error);
    BOOL OpenHandleDest(HANDLE file, BOOL append, int &error);
    BOOL OpenMemoryDest(void *buffer, UINT32 size, BOOL append, int &error);
    BOOL OpenUserDest(PX3IOOpenProc open, PX3IOWriteProc write, PX3IOReadProc read, PX3IOSeekProc seek,
                      PX3IOGetPosProc getPos, PX3IOGetSizeProc getSize, PX3IOEofProc eof, PX3IOCloseProc close,
                      BOOL append, UINT_PTR user, int &error);
    BOOL OpenNullDest(UINT32 flags, int &error);
    void StampMagics();

    UINT32 Read(void *buffer, UINT32 count);
    BOOL ReadExact(void *buffer, UINT32 count) { return Read(buffer, count) == count ? TRUE : FALSE; }
    BOOL Write(const void *buffer, UINT32 count);
    BOOL WriteItems(const void *buffer, UINT32 itemSize, UINT32 itemCount);
    BOOL Seek(INT32 offset, UINT32 origin);
    BOOL Rewind() { return Seek(0, 0); }
    BOOL GetPos(UINT32 *position);
    BOOL GetSize(UINT32 *size);
    BOOL IsEOF();
    // True for sources whose reads return at once and can be undone by a
    // seek: memory blocks and regular files, not pipes or caller callbacks.
    // Only there may a reader read ahead of what it needs.
    bool ReadsFromStorage() const;
    BOOL Close();
    // Copies `count` bytes (0xFFFFFFFF: the rest of the source) from the
    // source's position to this object's; 0, 3 (read failed) or 4 (write failed).
    int CopyFrom(CPXIO &source, UINT32 count);

private:
    BOOL CallUserOpen(int &error);
    BOOL OpenUser(PX3IOOpenProc open, PX3IOReadProc read, PX3IOWriteProc write, PX3IOSeekProc seek,
                  PX3IOGetPosProc getPos, PX3IOGetSizeProc getSize, PX3IOEofProc eof, PX3IOCloseProc close,
                  BOOL append, UINT_PTR user, bool destination, int &error);

    IOManager *manager_;
    IOManager own_;  // set up only by the blank constructor
};

#endif
