// Live line handles (line readers and writers, multi-frame GIF writers), the
// metadata objects (resource managers, IPTC readers and writers, EXIF
// handles) and their kinds. A handle is looked up before its block is touched, as sources
// and destinations are: a freed, foreign or wrong-kind handle is refused
// (error 38) instead of being read.
#ifndef PX_CORE_LINE_REGISTRY_H
#define PX_CORE_LINE_REGISTRY_H

#include <memory>

// A kind is the address of a tag that exists once per state type.
using LineKind = const void *;
template <class State>
inline constexpr char kLineKindTag = 0;
template <class State>
constexpr LineKind LineKindOf() {
    return &kLineKindTag<State>;
}

void RegisterLineHandle(const void *handle, LineKind kind);
// Removes the handle if it is live under `kind`, in one step, and says
// whether it did: of two threads taking the same handle back, one does.
bool UnregisterLineHandle(const void *handle, LineKind kind);
bool IsLiveLineHandle(const void *handle, LineKind kind);

// The lifecycle every line state follows: built and filled under a
// unique_ptr by Init (so every failure path frees it), handed to the caller
// by PublishLineState (now live under its kind), taken back by Destroy with
// ReclaimLineState (no longer live, freed when the pointer goes; null when
// the handle was not live under its kind, e.g. destroyed already).
template <class State>
State *PublishLineState(std::unique_ptr<State> state) {
    if (state) RegisterLineHandle(state.get(), LineKindOf<State>());
    return state.release();
}

template <class State>
std::unique_ptr<State> ReclaimLineState(State *handle) {
    if (!handle || !UnregisterLineHandle(handle, LineKindOf<State>())) return nullptr;
    return std::unique_ptr<State>(handle);
}

#endif
