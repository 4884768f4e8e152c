// Opening and closing the records behind source and destination handles.
#ifndef PX_CORE_IO_OPEN_H
#define PX_CORE_IO_OPEN_H

#include "core/errors.h"
#include "core/io/cpxio.h"

IOManager *NewIOManager();
// Clears the magics and frees the record (after UnregisterIOManager).
void FreeIOManager(IOManager *manager);

// Allocates a record, lets `setup(io, error)` open it through a CPXIO, and
// registers it as a live handle; on failure frees it again and returns null.
template <class Setup>
void *OpenIOManager(int &error, Setup &&setup) {
    IOManager *manager = NewIOManager();
    if (!manager) {
        error = kErrNoMemory;
        return nullptr;
    }
    CPXIO io(manager);
    if (!setup(io, error)) {
        FreeIOManager(manager);
        return nullptr;
    }
    RegisterIOManager(manager);
    return manager;
}

#endif
