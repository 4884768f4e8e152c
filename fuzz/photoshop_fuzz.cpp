// Photoshop resource blocks and IPTC data over arbitrary bytes: the 8BIM
// parser (fill, examine, every record read back, export, replace), the IIM
// scanner over raw bytes and inside a resource block, and the listings.
#include "fuzz_input.h"
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace {

// Takes null, so callers start an output handle at null and pass it here without looking at the
// call's result.
void Drop(HGLOBAL block) {
    if (block) GlobalFree(block);
}

// Takes over the handle and releases it at the end, so an initialize call can be passed straight
// in; null, from a scan that gave nothing, returns at once.
void ListIptc(void *handle) {
    if (!handle) return;
    for (UINT32 flags : {0u, 0x100u}) {
        char *text = nullptr;
        int length = 0;
        _PX3IPTCGetTagList(handle, &text, &length, flags);
        Drop(text);
    }
    HGLOBAL data = nullptr;
    int length = 0;
    _PX3IPTCGetTag(handle, 2, 25, 0, &data, &length);
    Drop(data);
    void *writer = _PX3IPTCWriteInit();
    // The copy reads from handle, so the handle must outlive it; the export then writes out what
    // the writer was given.
    _PX3IPTCCopyTagsFromInputToOutput(writer, handle, 0);
    UINT32 size = 0;
    _PX3IPTCExportEx(writer, &data, &size, 4);
    Drop(data);
    _PX3IPTCWriteDestroy(writer);
    _PX3IPTCRelease(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const UINT32 n = static_cast<UINT32>(size);
    void *manager = _PX3InitializePSDResourceManager(0);
    if (_PX3FillPSDResourceManagerFromByteArray(manager, data, n, 0)) {
        WORD *ids = nullptr;
        int count = 0;
        if (_PX3GetPSDResourceList(manager, &ids, &count, 0)) {
            for (int i = 0; i < count; ++i) {
                HGLOBAL bytes = nullptr, name = nullptr;
                int length = 0, nameLength = 0;
                // Ids come from the manager's own list, so the lookups ask for records it
                // reported.
                _PX3GetPSDResource(manager, ids[i], &bytes, &length, &name, &nameLength, 0);
                Drop(bytes);
                Drop(name);
            }
            Drop(ids);
        }
        HGLOBAL block = nullptr;
        int length = 0;
        _PX3ExportPSDResourceBlock(manager, &block, &length, 3);
        Drop(block);
    }
    _PX3DestroyPSDResourceManager(manager);
    // Works on the raw bytes, so it runs even when the fill above refused them.
    _PX3ExaminePhotoshopResources(data, n, 1);

    void *writer = _PX3IPTCWriteInit();
    // Gives the writer one record to put into the block, under the same 2, 25 pair that ListIptc
    // asks for.
    _PX3IPTCWriteAddString(writer, 2, 25, "k");
    HGLOBAL out = nullptr;
    UINT32 outLength = 0;
    _PX3ExportAndReplaceIPTCData(writer, data, n, &out, &outLength, 0);
    Drop(out);
    _PX3IPTCWriteDestroy(writer);

    ListIptc(_PX3IPTCInitializeFromByteArray(data, n, 0));
    FuzzSource src(data, n);
    ListIptc(_PX3IPTCInitialize(src, 0, 0));
    return 0;
}
