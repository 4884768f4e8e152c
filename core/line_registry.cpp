/*
 * Keeps one process-wide map from handle address to kind, with registration and removal taking the
 * lock exclusively while lookups share it. An address serves only as a key and is not dereferenced
 * here, so even a stale pointer can be looked up.
 */
#include "core/line_registry.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace {

struct LiveLineHandles {
    std::shared_mutex lock;
    std::unordered_map<const void *, LineKind> kinds;
};

// Never destroyed: handles may be closed from static destructors.
LiveLineHandles &Live() {
    static LiveLineHandles *live = new LiveLineHandles;
    return *live;
}

}  // namespace

void RegisterLineHandle(const void *handle, LineKind kind) {
    LiveLineHandles &live = Live();
    std::unique_lock<std::shared_mutex> guard(live.lock);
    live.kinds[handle] = kind;
}

bool UnregisterLineHandle(const void *handle, LineKind kind) {
    LiveLineHandles &live = Live();
    std::unique_lock<std::shared_mutex> guard(live.lock);
    auto it = live.kinds.find(handle);
    // A kind mismatch leaves the entry in place, so the handle stays live under its real kind.
    if (it == live.kinds.end() || it->second != kind) return false;
    live.kinds.erase(it);
    return true;
}

bool IsLiveLineHandle(const void *handle, LineKind kind) {
    LiveLineHandles &live = Live();
    std::shared_lock<std::shared_mutex> guard(live.lock);
    auto it = live.kinds.find(handle);
    return it != live.kinds.end() && it->second == kind;
}
