// Exported entries of the Photoshop resource manager and of IPTC metadata:
// each forwards to its frame.
#include "core/frame.h"
#include "libcodecs/metadata/iptc.h"
#include "libcodecs/metadata/photoshop_resources.h"
#include "pexilar30.h"

#include <new>

namespace {

// A call on a manager, read handle or writer: a null handle, or arguments
// that are not `argumentsOk`, give error 5; otherwise the object's error is
// stored.
template <class Object, class Body>
BOOL OnObject(void *handle, bool argumentsOk, Body &&body) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &, int &error) -> BOOL {
        if (!handle || !argumentsOk) {
            error = kErrBadArgument;
            return FALSE;
        }
        Object &object = *static_cast<Object *>(handle);
        BOOL ok = body(object);
        error = object.error;
        return ok;
    });
}

template <class Object>
BOOL DestroyObject(Object *object) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &, int &error) -> BOOL {
        if (!object) {
            error = kErrBadArgument;
            return FALSE;
        }
        delete object;
        return TRUE;
    });
}

// The writer handle is a GlobalAlloc cell holding the writer's address.
IptcWriter *WriterOf(void *handle) { return handle ? *static_cast<IptcWriter **>(handle) : nullptr; }

}  // namespace

// ---- Photoshop resources ----

void *PX_STDCALL _PX3InitializePSDResourceManager(UINT32) {
    return ApiFrame<void *>(nullptr, [&](CPXThreadState &, int &error) -> void * {
        auto *manager = new (std::nothrow) PsdResourceManager;
        if (!manager) error = kErrNoMemory;
        return manager;
    });
}

BOOL PX_STDCALL _PX3DestroyPSDResourceManager(void *manager) {
    return DestroyObject(static_cast<PsdResourceManager *>(manager));
}

BOOL PX_STDCALL _PX3FillPSDResourceManagerFromSource(void *manager, HPX3IO source, UINT32 tiffPage, UINT32 flags) {
    return ApiFrameIO<BOOL>(FALSE, manager ? source : nullptr, [&](CPXThreadState &state, int &error, CPXIO &io) {
        auto &m = *static_cast<PsdResourceManager *>(manager);
        BOOL ok = m.FillFromSource(io, tiffPage, flags, state);
        error = m.error;
        return ok;
    });
}

BOOL PX_STDCALL _PX3FillPSDResourceManagerFromByteArray(void *manager, const BYTE *block, UINT32 length,
                                                        UINT32 flags) {
    return OnObject<PsdResourceManager>(manager, block != nullptr,
                                        [&](PsdResourceManager &m) { return m.FillFromBytes(block, length, flags); });
}

BOOL PX_STDCALL _PX3GetPSDResourceList(void *manager, WORD **ids, int *count, UINT32) {
    return OnObject<PsdResourceManager>(manager, ids && count, [&](PsdResourceManager &m) {
        return m.GetIdList(reinterpret_cast<HGLOBAL *>(ids), count);
    });
}

BOOL PX_STDCALL _PX3GetPSDResource(void *manager, UINT32 id, HGLOBAL *data, int *length, HGLOBAL *name,
                                   int *nameLength, UINT32) {
    return OnObject<PsdResourceManager>(manager, data && length && name && nameLength, [&](PsdResourceManager &m) {
        return m.GetResource(id, data, length, name, nameLength);
    });
}

BOOL PX_STDCALL _PX3RemovePSDResource(void *manager, UINT32 id, UINT32) {
    return OnObject<PsdResourceManager>(manager, true, [&](PsdResourceManager &m) { return m.RemoveResource(id); });
}

BOOL PX_STDCALL _PX3AddPSDResource(void *manager, UINT32 id, const BYTE *data, UINT32 length, const char *name,
                                   UINT32) {
    return OnObject<PsdResourceManager>(manager, true,
                                        [&](PsdResourceManager &m) { return m.AddResource(id, data, length, name); });
}

BOOL PX_STDCALL _PX3CopyPSDResourceManager(void *source, void *destination, UINT32) {
    return OnObject<PsdResourceManager>(destination, source != nullptr, [&](PsdResourceManager &m) {
        return m.CopyFrom(*static_cast<const PsdResourceManager *>(source));
    });
}

BOOL PX_STDCALL _PX3ExportPSDResourceBlock(void *manager, HGLOBAL *block, int *length, UINT32 flags) {
    return OnObject<PsdResourceManager>(manager, block && length,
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
        auto *handle = new (std::nothrow) CPXIPTCMain;
        if (!handle) {
            error = kErrNoMemory;
            return nullptr;
        }
        BOOL ok = handle->ReadFromSource(io, tiffPage, state);
        error = handle->error;
        if (!ok) {
            delete handle;
            // A JPEG without a Photoshop block holds no IPTC data either.
            if (error == kErrNone) error = kErrIptcNothingParsed;
            return nullptr;
        }
        return handle;
    });
}

void *PX_STDCALL _PX3IPTCInitializeFromByteArray(const BYTE *iim, UINT32 length, UINT32) {
    return ApiFrame<void *>(nullptr, [&](CPXThreadState &, int &error) -> void * {
        if (!iim) {
            error = kErrBadArgument;
            return nullptr;
        }
        auto *handle = new (std::nothrow) CPXIPTCMain;
        if (!handle) {
            error = kErrNoMemory;
            return nullptr;
        }
        BOOL ok = handle->ReadFromBytes(iim, length);
        error = handle->error;
        if (!ok) {
            delete handle;
            return nullptr;
        }
        return handle;
    });
}

BOOL PX_STDCALL _PX3IPTCGetTag(void *handle, UINT32 record, UINT32 dataset, UINT32 index, HGLOBAL *data,
                               int *length) {
    return OnObject<CPXIPTCMain>(handle, data && length,
                                 [&](CPXIPTCMain &h) { return h.GetTag(record, dataset, index, data, length); });
}

BOOL PX_STDCALL _PX3IPTCGetTagList(void *handle, char **text, int *length, UINT32 flags) {
    return OnObject<CPXIPTCMain>(handle, text && length,
                                 [&](CPXIPTCMain &h) { return h.GetTagList(text, length, flags); });
}

BOOL PX_STDCALL _PX3IPTCRelease(void *handle) { return DestroyObject(static_cast<CPXIPTCMain *>(handle)); }

BOOL PX_STDCALL _PX3IPTCCopyTagsFromInputToOutput(void *writer, void *handle, UINT32) {
    return OnObject<CPXIPTCMain>(handle, WriterOf(writer) != nullptr,
                                 [&](CPXIPTCMain &h) { return h.CopyToWriter(*WriterOf(writer)); });
}

void *PX_STDCALL _PX3IPTCWriteInit(void) {
    return ApiFrame<void *>(nullptr, [&](CPXThreadState &, int &error) -> void * {
        HGLOBAL cell = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(IptcWriter *));
        auto *writer = cell ? new (std::nothrow) IptcWriter : nullptr;
        if (!writer) {
            if (cell) GlobalFree(cell);
            error = kErrNoMemory;
            return nullptr;
        }
        *static_cast<IptcWriter **>(cell) = writer;
        return cell;
    });
}

BOOL PX_STDCALL _PX3IPTCWriteAddString(void *writer, UINT32 record, UINT32 dataset, const char *text) {
    return OnObject<IptcWriter>(WriterOf(writer), true, [&](IptcWriter &w) {
        w.AddString(record, dataset, text);
        return TRUE;
    });
}

BOOL PX_STDCALL _PX3IPTCExportEx(void *writer, HGLOBAL *data, UINT32 *length, UINT32 flags) {
    return OnObject<IptcWriter>(WriterOf(writer), data && length,
                                [&](IptcWriter &w) { return w.Export(data, length, flags); });
}

BOOL PX_STDCALL _PX3IPTCExport(void *writer, HGLOBAL *data, UINT32 *length) {
    return _PX3IPTCExportEx(writer, data, length, 0);
}

BOOL PX_STDCALL _PX3ExportAndReplaceIPTCData(void *writer, const BYTE *block, UINT32 blockLength, HGLOBAL *out,
                                             UINT32 *outLength, UINT32) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &, int &error) -> BOOL {
        IptcWriter *w = WriterOf(writer);
        if (!w || !out || !outLength) {
            error = kErrBadArgument;
            return FALSE;
        }
        return ExportAndReplaceIptcData(*w, block, blockLength, out, outLength, error);
    });
}

BOOL PX_STDCALL _PX3IPTCWriteDestroy(void *writer) {
    IptcWriter *w = WriterOf(writer);
    BOOL ok = DestroyObject(w);
    if (ok) GlobalFree(writer);
    return ok;
}
