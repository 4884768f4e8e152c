// Resource modules: named or numbered resources of a type, filled by
// PxwAddResource or from 32-bit .res files, found with FindResourceA.
//
// A .res file is a sequence of entries, each aligned to 4 bytes: DataSize and
// HeaderSize (32-bit), TYPE and NAME (each 0xFFFF and a 16-bit number, or a
// zero-terminated UTF-16 string), padding to 4 bytes, DataVersion (32-bit),
// MemoryFlags and LanguageId (16-bit), Version and Characteristics (32-bit),
// then DataSize bytes of data, padded to 4 bytes. The file starts with an
// empty entry.
#include "pexilar_win.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

struct PxwModule_ {};
struct PxwResInfo_ {};

namespace {

// A resource type or name: a number below 0x10000, or an upper-cased string
// (resource names compare without case).
struct ResId {
    bool numeric = false;
    uint32_t number = 0;
    std::string text;
    bool operator==(const ResId &o) const {
        return numeric == o.numeric && (numeric ? number == o.number : text == o.text);
    }
};

ResId IdFromName(LPCSTR name) {
    ResId id;
    if (IS_INTRESOURCE(name)) {
        id.numeric = true;
        id.number = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name));
        return id;
    }
    // "#12" names the resource numbered 12.
    if (name[0] == '#' && name[1]) {
        uint32_t n = 0;
        const char *p = name + 1;
        while (*p >= '0' && *p <= '9' && n < 0x10000) n = n * 10 + static_cast<uint32_t>(*p++ - '0');
        if (!*p && n < 0x10000) {
            id.numeric = true;
            id.number = n;
            return id;
        }
    }
    for (const char *p = name; *p; ++p)
        id.text += static_cast<char>((*p >= 'a' && *p <= 'z') ? *p - 32 : *p);
    return id;
}

struct Resource : PxwResInfo_ {
    ResId type, name;
    std::vector<uint8_t> data;
};

struct Module : PxwModule_ {
    std::vector<std::unique_ptr<Resource>> resources;
};

struct Registry {
    std::mutex lock;
    Module defaultModule;
    std::unordered_set<Module *> modules;
};

Registry &Reg() {
    static Registry *r = new Registry;
    return *r;
}

Module *FindModule(Registry &r, HINSTANCE h) {
    if (!h) return &r.defaultModule;
    auto *m = static_cast<Module *>(h);
    return r.modules.count(m) ? m : nullptr;
}

// Whether `res` is a live resource of `m` (handles are never dereferenced
// before this).
Resource *FindInModule(Module *m, HRSRC res) {
    if (!m || !res) return nullptr;
    for (auto &r : m->resources)
        if (r.get() == res) return r.get();
    return nullptr;
}

Resource *FindAnywhere(Registry &r, const void *data) {
    auto scan = [&](Module &m) -> Resource * {
        for (auto &res : m.resources)
            if (!res->data.empty() && res->data.data() == data) return res.get();
        return nullptr;
    };
    if (Resource *found = scan(r.defaultModule)) return found;
    for (Module *m : r.modules)
        if (Resource *found = scan(*m)) return found;
    return nullptr;
}

void Add(Module &m, ResId type, ResId name, const uint8_t *data, size_t size) {
    auto res = std::make_unique<Resource>();
    res->type = std::move(type);
    res->name = std::move(name);
    res->data.assign(data, data + size);
    for (auto &r : m.resources)
        if (r->type == res->type && r->name == res->name) {
            r->data = std::move(res->data);
            return;
        }
    m.resources.push_back(std::move(res));
}

uint32_t Le32(const uint8_t *p) {
    return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// One TYPE or NAME field of an entry header within [p, end): its id and the
// bytes it takes, or false when it runs past the header.
bool ReadResId(const uint8_t *p, const uint8_t *end, ResId &id, size_t &used) {
    if (end - p < 2) return false;
    if (Le16(p) == 0xFFFF) {
        if (end - p < 4) return false;
        id.numeric = true;
        id.number = Le16(p + 2);
        used = 4;
        return true;
    }
    id.numeric = false;
    id.text.clear();
    size_t i = 0;
    for (;; i += 2) {
        if (end - p < static_cast<ptrdiff_t>(i + 2)) return false;
        const uint16_t c = Le16(p + i);
        if (!c) break;
        // Names are kept as Latin-1, upper-cased as FindResourceA compares them.
        const char ch = static_cast<char>(c < 256 ? c : '?');
        id.text += (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
    }
    used = i + 2;
    return true;
}

bool ParseRes(const uint8_t *data, size_t size, std::vector<Resource> &out) {
    size_t pos = 0;
    while (pos < size) {
        if (size - pos < 8) return false;
        const uint32_t dataSize = Le32(data + pos), headerSize = Le32(data + pos + 4);
        // The fixed fields after the names take 16 bytes, the names at least 4 each.
        if (headerSize < 8 + 8 + 16 || headerSize > size - pos || dataSize > size - pos - headerSize) return false;
        const uint8_t *h = data + pos + 8;
        const uint8_t *hend = data + pos + headerSize - 16;
        Resource r;
        size_t used = 0;
        if (!ReadResId(h, hend, r.type, used)) return false;
        h += used;
        if (!ReadResId(h, hend, r.name, used)) return false;
        const uint8_t *body = data + pos + headerSize;
        // The leading empty entry (type and name 0, no data) marks the format.
        const bool empty = dataSize == 0 && r.type.numeric && r.type.number == 0;
        if (!empty) {
            r.data.assign(body, body + dataSize);
            out.push_back(std::move(r));
        }
        const uint64_t next = (static_cast<uint64_t>(pos) + headerSize + dataSize + 3) & ~uint64_t{3};
        pos = next > size ? size : static_cast<size_t>(next);
    }
    return true;
}

}  // namespace

extern "C" {

HINSTANCE PxwCreateModule(void) {
    Registry &r = Reg();
    std::lock_guard<std::mutex> guard(r.lock);
    auto *m = new Module;
    r.modules.insert(m);
    return m;
}

BOOL PxwFreeModule(HINSTANCE module) {
    Registry &r = Reg();
    std::lock_guard<std::mutex> guard(r.lock);
    auto *m = static_cast<Module *>(module);
    if (!module || !r.modules.erase(m)) return FALSE;
    delete m;
    return TRUE;
}

BOOL PxwAddResource(HINSTANCE module, LPCSTR type, LPCSTR name, const void *data, DWORD size) {
    if (!type || !name || (size && !data)) return FALSE;
    Registry &r = Reg();
    std::lock_guard<std::mutex> guard(r.lock);
    Module *m = FindModule(r, module);
    if (!m) return FALSE;
    Add(*m, IdFromName(type), IdFromName(name), static_cast<const uint8_t *>(data), size);
    return TRUE;
}

BOOL PxwLoadResMemory(HINSTANCE module, const void *data, DWORD size) {
    if (!data && size) return FALSE;
    std::vector<Resource> parsed;
    if (!ParseRes(static_cast<const uint8_t *>(data), size, parsed)) return FALSE;
    Registry &r = Reg();
    std::lock_guard<std::mutex> guard(r.lock);
    Module *m = FindModule(r, module);
    if (!m) return FALSE;
    for (Resource &res : parsed) Add(*m, res.type, res.name, res.data.data(), res.data.size());
    return TRUE;
}

BOOL PxwLoadResFile(HINSTANCE module, LPCSTR path) {
    if (!path) return FALSE;
    std::FILE *f = std::fopen(path, "rb");
    if (!f) return FALSE;
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    // A .res larger than a DWORD can count is not one.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && bytes.size() < 0xFFFFFFFFu - sizeof buffer)
        bytes.insert(bytes.end(), buffer, buffer + n);
    const bool bad = std::ferror(f) || n > 0;
    std::fclose(f);
    if (bad) return FALSE;
    return PxwLoadResMemory(module, bytes.data(), static_cast<DWORD>(bytes.size()));
}

HRSRC PxwFindResourceA(HINSTANCE module, LPCSTR name, LPCSTR type) {
    if (!name || !type) return nullptr;
    const ResId wantName = IdFromName(name), wantType = IdFromName(type);
    Registry &r = Reg();
    std::lock_guard<std::mutex> guard(r.lock);
    Module *m = FindModule(r, module);
    if (!m) return nullptr;
    for (auto &res : m->resources)
        if (res->type == wantType && res->name == wantName) return res.get();
    return nullptr;
}

HGLOBAL PxwLoadResource(HINSTANCE module, HRSRC resource) {
    Registry &r = Reg();
    std::lock_guard<std::mutex> guard(r.lock);
    Resource *res = FindInModule(FindModule(r, module), resource);
    if (!res || res->data.empty()) return nullptr;
    return res->data.data();
}

LPVOID PxwLockResource(HGLOBAL data) {
    Registry &r = Reg();
    std::lock_guard<std::mutex> guard(r.lock);
    return data && FindAnywhere(r, data) ? data : nullptr;
}

DWORD PxwSizeofResource(HINSTANCE module, HRSRC resource) {
    Registry &r = Reg();
    std::lock_guard<std::mutex> guard(r.lock);
    Resource *res = FindInModule(FindModule(r, module), resource);
    return res ? static_cast<DWORD>(res->data.size()) : 0;
}

BOOL PxwFreeResource(HGLOBAL data) {
    // Resources stay loaded for their module's life.
    (void)data;
    return FALSE;
}

}  // extern "C"
