// Prints, for every name of the export list, the name the DLL must export
// for it beside the plain one: name@N for a stdcall function, N the bytes its
// arguments take on the stack (each rounded up to 4), as the public header
// declares it; a cdecl function prints nothing. The compiler reads the
// prototypes, so a header and a DLL that disagree show up in the comparison.
#include "pexilar30.h"

#include <cstddef>
#include <cstdio>

namespace {

template <class T>
constexpr size_t StackBytes() {
    return (sizeof(T) + 3) / 4 * 4;
}

template <class R, class... A>
constexpr long Decoration(R(__stdcall *)(A...)) {
    return static_cast<long>((size_t{0} + ... + StackBytes<A>()));
}

template <class R, class... A>
constexpr long Decoration(R(__cdecl *)(A...)) {
    return -1;
}

}  // namespace

int main() {
    struct Entry {
        const char *name;
        long bytes;
    };
    static const Entry kEntries[] = {
#define PX3_EXPORT(name) {#name, Decoration(&name)},
#include "export_names.inc"
#undef PX3_EXPORT
    };
    for (const Entry &e : kEntries) {
        std::printf("%s\n", e.name);
        if (e.bytes >= 0) std::printf("%s@%ld\n", e.name, e.bytes);
    }
    return 0;
}
