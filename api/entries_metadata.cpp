// Exported entries of the Photoshop resource manager and of IPTC metadata:
// each forwards to its frame. Managers, IPTC handles and writer cells live in
// the handle registry from their creation to their destruction.
#include "core/frame.h"
#include "libcodecs/metadata/iptc.h"
#include "libcodecs/metadata/photoshop_resources.h"
#include "pexilar30.h"

#include <memory>
#include <new>

namespace {

// Destroying an object: a null handle, or one that is not a live S, is error 5.
template <class S>
BOOL DestroyObject(void *handle) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &, int &error) -> BOOL {
        // The cast only retypes the address; the registry decides whether it is a live S. Because
        // reclaiming also takes the handle out of the registry, a second destroy of the same
        // handle fails instead of freeing twice.
        if (!ReclaimLineState(static_cast<S *>(handle))) {
            error = kErrBadArgument;
            return FALSE;
        }
        return TRUE;
    });
}

// The writer handle is a GlobalAlloc cell holding the writer's address; the
// cell is what the registry knows.
using IptcWriterCell = IptcWriter *;
IptcWriter *WriterOf(void *handle) {
    // The registry is asked about the cell, and the cell is read only after it proves live. A
    // writer's own address passed as a handle would not be found.
    IptcWriterCell *cell = LiveObject<IptcWriterCell>(handle);
    return cell ? *cell : nullptr;
}

}  // namespace

// ---- Photoshop resources ----

void *PX_STDCALL _PX3InitializePSDResourceManager(UINT32) {
    return ApiFrame<void *>(nullptr, [&](CPXThreadState &, int &error) -> void * {
        std::unique_ptr<PsdResourceManager> manager(new (std::nothrow) PsdResourceManager);
        // There is no early return: PublishLineState is still called, with an empty pointer. On
        // success it takes over ownership, and the manager lives until
        // _PX3DestroyPSDResourceManager.
        if (!manager) error = kErrNoMemory;
        return PublishLineState(std::move(manager));
    });
}

BOOL PX_STDCALL _PX3DestroyPSDResourceManager(void *manager) { return DestroyObject<PsdResourceManager>(manager); }

BOOL PX_STDCALL _PX3FillPSDResourceManagerFromSource(void *manager, HPX3IO source, UINT32 tiffPage, UINT32 flags) {
    PsdResourceManager *m = LiveObject<PsdResourceManager>(manager);
    // A manager that is not live turns the source into null, so the call is refused like one
    // without a source. The body depends on this, as it uses m with no test of its own.
    return ApiFrameIO<BOOL>(FALSE, m ? source : nullptr, [&](CPXThreadState &state, int &error, CPXIO &io) {
        BOOL ok = m->FillFromSource(io, tiffPage, flags, state);
        // This frame reports its own error variable and knows nothing of the manager, so the
        // manager's error must be copied by hand. The RunFrame entries below have no such step.
        error = m->error;
        return ok;
    });
}

BOOL PX_STDCALL _PX3FillPSDResourceManagerFromByteArray(void *manager, const BYTE *block, UINT32 length,
                                                        UINT32 flags) {
    // The second argument of Object carries the checks on the other parameters, so a null block
    // and a dead manager are both refused before the body runs. The entries below follow the same
    // pattern.
    return RunFrame<PsdResourceManager>(FALSE, Object<PsdResourceManager>(manager, block != nullptr),
                                        [&](PsdResourceManager &m) { return m.FillFromBytes(block, length, flags); });
}

BOOL PX_STDCALL _PX3GetPSDResourceList(void *manager, WORD **ids, int *count, UINT32) {
    return RunFrame<PsdResourceManager>(
        FALSE, Object<PsdResourceManager>(manager, ids && count),
        [&](PsdResourceManager &m) { return m.GetIdList(reinterpret_cast<HGLOBAL *>(ids), count); });
}

BOOL PX_STDCALL _PX3GetPSDResource(void *manager, UINT32 id, HGLOBAL *data, int *length, HGLOBAL *name,
                                   int *nameLength, UINT32) {
    return RunFrame<PsdResourceManager>(
        FALSE, Object<PsdResourceManager>(manager, data && length && name && nameLength),
        [&](PsdResourceManager &m) { return m.GetResource(id, data, length, name, nameLength); });
}

BOOL PX_STDCALL _PX3RemovePSDResource(void *manager, UINT32 id, UINT32) {
    return RunFrame<PsdResourceManager>(FALSE, Object<PsdResourceManager>(manager, true),
                                        [&](PsdResourceManager &m) { return m.RemoveResource(id); });
}

BOOL PX_STDCALL _PX3AddPSDResource(void *manager, UINT32 id, const BYTE *data, UINT32 length, const char *name,
                                   UINT32) {
    return RunFrame<PsdResourceManager>(FALSE, Object<PsdResourceManager>(manager, true),
                                        [&](PsdResourceManager &m) { return m.AddResource(id, data, length, name); });
}

BOOL PX_STDCALL _PX3CopyPSDResourceManager(void *source, void *destination, UINT32) {
    // The frame looks up just the destination, so the source is found here first. A dead source
    // makes the argument check fail, which keeps the body from dereferencing null.
    const PsdResourceManager *from = LiveObject<PsdResourceManager>(source);
    return RunFrame<PsdResourceManager>(FALSE, Object<PsdResourceManager>(destination, from != nullptr),
                                        [&](PsdResourceManager &m) { return m.CopyFrom(*from); });
}

BOOL PX_STDCALL _PX3ExportPSDResourceBlock(void *manager, HGLOBAL *block, int *length, UINT32 flags) {
    return RunFrame<PsdResourceManager>(FALSE, Object<PsdResourceManager>(manager, block && length),
                                        [&](PsdResourceManager &m) { return m.Export(block, length, flags); });
}

BOOL PX_STDCALL _PX3ExaminePhotoshopResources(const BYTE *block, UINT32 length, UINT32 query) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &, int &error) {
        return ExaminePhotoshopResources(block, length, query, error);
    });
}

// ---- IPTC ----

void *PX_STDCALL _PX3IPTCInitialize(HPX3IO source, UINT32 tiffPage, UINT32) {
    return ApiFrameIO<void *>(nullptr, source, [&](CPXThreadState &state, int &error, CPXIO &io) -> void * {
        // Held by a unique_ptr so that the early returns below free it; a handle that failed to
        // parse is never registered.
        std::unique_ptr<CPXIPTCMain> handle(new (std::nothrow) CPXIPTCMain);
        if (!handle) {
            error = kErrNoMemory;
            return nullptr;
        }
        BOOL ok = handle->ReadFromSource(io, tiffPage, state);
        // Copied before the failure return, because the handle and its error are destroyed there.
        error = handle->error;
        if (!ok) {
            // A JPEG without a Photoshop block holds no IPTC data either.
            if (error == kErrNone) error = kErrIptcNothingParsed;
            return nullptr;
        }
        return PublishLineState(std::move(handle));
    });
}

void *PX_STDCALL _PX3IPTCInitializeFromByteArray(const BYTE *iim, UINT32 length, UINT32) {
    return ApiFrame<void *>(nullptr, [&](CPXThreadState &, int &error) -> void * {
        if (!iim) {
            error = kErrBadArgument;
            return nullptr;
        }
        std::unique_ptr<CPXIPTCMain> handle(new (std::nothrow) CPXIPTCMain);
        if (!handle) {
            error = kErrNoMemory;
            return nullptr;
        }
        BOOL ok = handle->ReadFromBytes(iim, length);
        error = handle->error;
        // No substitute error is supplied here, unlike in the read from a source: the caller sees
        // what ReadFromBytes left.
        if (!ok) return nullptr;
        return PublishLineState(std::move(handle));
    });
}

BOOL PX_STDCALL _PX3IPTCGetTag(void *handle, UINT32 record, UINT32 dataset, UINT32 index, HGLOBAL *data,
                               int *length) {
    return RunFrame<CPXIPTCMain>(FALSE, Object<CPXIPTCMain>(handle, data && length),
                                 [&](CPXIPTCMain &h) { return h.GetTag(record, dataset, index, data, length); });
}

BOOL PX_STDCALL _PX3IPTCGetTagList(void *handle, char **text, int *length, UINT32 flags) {
    return RunFrame<CPXIPTCMain>(FALSE, Object<CPXIPTCMain>(handle, text && length),
                                 [&](CPXIPTCMain &h) { return h.GetTagList(text, length, flags); });
}

BOOL PX_STDCALL _PX3IPTCRelease(void *handle) { return DestroyObject<CPXIPTCMain>(handle); }

BOOL PX_STDCALL _PX3IPTCCopyTagsFromInputToOutput(void *writer, void *handle, UINT32) {
    IptcWriter *to = WriterOf(writer);
    // The writer was looked up outside the frame, and its absence counts as a bad argument. The
    // frame runs on the IPTC handle, so the error reported is that object's.
    return RunFrame<CPXIPTCMain>(FALSE, Object<CPXIPTCMain>(handle, to != nullptr),
                                 [&](CPXIPTCMain &h) { return h.CopyToWriter(*to); });
}

void *PX_STDCALL _PX3IPTCWriteInit(void) {
    return ApiFrame<void *>(nullptr, [&](CPXThreadState &, int &error) -> void * {
        // GMEM_FIXED makes the returned handle the address of the memory itself, so the cell can
        // be cast and read without GlobalLock.
        HGLOBAL cell = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(IptcWriter *));
        // The writer is created only if the cell exists, so the one null test below covers both
        // allocations.
        auto *writer = cell ? new (std::nothrow) IptcWriter : nullptr;
        if (!writer) {
            if (cell) GlobalFree(cell);
            error = kErrNoMemory;
            return nullptr;
        }
        *static_cast<IptcWriter **>(cell) = writer;
        try {
            // Registering may throw, and neither the cell nor the writer has an owner that would
            // clean up by itself. Both are freed here and the exception goes on to the frame.
            RegisterLineHandle(cell, LineKindOf<IptcWriterCell>());
        } catch (...) {
            delete writer;
            GlobalFree(cell);
            throw;
        }
        return cell;
    });
}

BOOL PX_STDCALL _PX3IPTCWriteAddString(void *writer, UINT32 record, UINT32 dataset, const char *text) {
    // FoundObject takes a pointer already looked up, because the registry knows the cell and not
    // the writer inside it.
    return RunFrame<IptcWriter>(FALSE, FoundObject(WriterOf(writer), true), [&](IptcWriter &w) {
        w.AddString(record, dataset, text);
        return TRUE;
    });
}

BOOL PX_STDCALL _PX3IPTCExportEx(void *writer, HGLOBAL *data, UINT32 *length, UINT32 flags) {
    return RunFrame<IptcWriter>(FALSE, FoundObject(WriterOf(writer), data && length),
                                [&](IptcWriter &w) { return w.Export(data, length, flags); });
}

BOOL PX_STDCALL _PX3IPTCExport(void *writer, HGLOBAL *data, UINT32 *length) {
    // The short form is the extended one with no flags set, so both share the same checks.
    return _PX3IPTCExportEx(writer, data, length, 0);
}

BOOL PX_STDCALL _PX3ExportAndReplaceIPTCData(void *writer, const BYTE *block, UINT32 blockLength, HGLOBAL *out,
                                             UINT32 *outLength, UINT32) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &, int &error) -> BOOL {
        IptcWriter *w = WriterOf(writer);
        // The existing block is not tested here; even a null one goes on to the function with its
        // length.
        if (!w || !out || !outLength) {
            error = kErrBadArgument;
            return FALSE;
        }
        return ExportAndReplaceIptcData(*w, block, blockLength, out, outLength, error);
    });
}

BOOL PX_STDCALL _PX3IPTCWriteDestroy(void *writer) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &, int &error) -> BOOL {
        // Taken back before the cell is read: once another destroy has
        // taken it, the cell may already be freed.
        if (!writer || !UnregisterLineHandle(writer, LineKindOf<IptcWriterCell>())) {
            error = kErrBadArgument;
            return FALSE;
        }
        // The writer goes first, since its address is stored in the cell: after GlobalFree there
        // would be nothing left to read it from.
        delete *static_cast<IptcWriterCell *>(writer);
        GlobalFree(writer);
        return TRUE;
    });
}
