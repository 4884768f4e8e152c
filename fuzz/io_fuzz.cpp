// Arbitrary bytes through _PX3ZInflateBuffer, and through a memory source
// driven by a sequence of _PX3Read, _PX3Seek and _PX3GetPos calls that the
// input's first bytes choose.
#include "fuzz_input.h"
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    static std::vector<uint8_t> out(1u << 20);
    _PX3ZInflateBuffer(data, static_cast<UINT32>(size), out.data(), static_cast<UINT32>(out.size()), 0);

    // The first up to 64 bytes script the calls; the whole input is the source.
    FuzzSource src(data, size);
    if (!src) return 0;
    size_t script = size < 64 ? size : 64;
    for (size_t i = 0; i + 2 < script; i += 3) {
        uint8_t op = data[i] % 4;
        int32_t arg = static_cast<int8_t>(data[i + 1]) * static_cast<int32_t>(data[i + 2]);
        UINT32 value = 0;
        switch (op) {
            case 0: _PX3Read(src, out.data(), static_cast<UINT32>(arg < 0 ? -arg : arg)); break;
            case 1: _PX3Seek(src, arg, data[i + 2] % 4); break;
            case 2: _PX3GetPos(src, &value); break;
            default: _PX3EOF(src); break;
        }
    }
    return 0;
}
