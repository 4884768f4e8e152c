// The record behind a source or destination handle.
#ifndef PX_CORE_IO_MANAGER_H
#define PX_CORE_IO_MANAGER_H

#include "pexilar30.h"
#include "pexilar_win.h"

#include <cstdio>

inline constexpr UINT32 kIOMagic1 = 0x07475590;
inline constexpr UINT32 kIOMagic2 = 0x12345678;
inline constexpr int kIOMaxName = 260;

enum IOKind : int {
    kIOFile = 1,
    kIOMemory = 2,
    kIOCallbacks = 3,
    kIOHandle = 4,
    kIONull = 5,
};

struct IOManager {
    UINT32 magic1;
    UINT32 reserved;
    FILE *stream;
    HANDLE file;
    int kind;
    BYTE *buffer;
    UINT32 size;
    UINT32 position;
    UINT32 highWater;
    char name[kIOMaxName + 1];
    BYTE destination;
    BYTE append;
    PX3IOOpenProc open;
    PX3IOReadProc read;
    PX3IOWriteProc write;
    PX3IOSeekProc seek;
    PX3IOGetPosProc getPos;
    PX3IOGetSizeProc getSize;
    PX3IOEofProc eof;
    PX3IOCloseProc close;
    UINT_PTR userOrFlags;  // kind 3: the callbacks' user value; kind 5: flags
    UINT32 magic2;
};

// True for a live handle that an Open export returned and Close has not yet
// freed, whose record is consistent. Looks the pointer up before reading it,
// so a stale or foreign pointer is refused safely.
bool IsValidIOManager(const void *handle);

// The Open exports' bookkeeping of live records.
void RegisterIOManager(IOManager *manager);
void UnregisterIOManager(IOManager *manager);

#endif
