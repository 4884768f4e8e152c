// Scoped GDI resources: every object the library takes or makes for a call
// is given back on every way out.
#ifndef PX_GDI_GDI_SCOPE_H
#define PX_GDI_GDI_SCOPE_H

#include "pexilar_win.h"

// The screen DC (GetDC of no window), released at the end; `take` false
// takes nothing.
class ScreenDc {
public:
    explicit ScreenDc(bool take = true) : dc_(take ? GetDC(nullptr) : nullptr) {}
    ~ScreenDc() {
        if (dc_) ReleaseDC(nullptr, dc_);
    }
    ScreenDc(const ScreenDc &) = delete;
    ScreenDc &operator=(const ScreenDc &) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_;
};

// A palette selected (in the foreground) and realized, the previous one
// selected back at the end. A null palette selects nothing.
class PaletteSelection {
public:
    PaletteSelection(HDC dc, HPALETTE palette, bool active = true) : dc_(dc) {
        if (!active || !dc || !palette) return;
        previous_ = SelectPalette(dc, palette, FALSE);
        RealizePalette(dc);
    }
    ~PaletteSelection() {
        if (previous_) SelectPalette(dc_, previous_, FALSE);
    }
    PaletteSelection(const PaletteSelection &) = delete;
    PaletteSelection &operator=(const PaletteSelection &) = delete;

private:
    HDC dc_;
    HPALETTE previous_ = nullptr;
};

// An object deleted at the end.
class OwnedObject {
public:
    explicit OwnedObject(HGDIOBJ object = nullptr) : object_(object) {}
    ~OwnedObject() { Reset(nullptr); }
    OwnedObject(const OwnedObject &) = delete;
    OwnedObject &operator=(const OwnedObject &) = delete;
    void Reset(HGDIOBJ object) {
        if (object_) DeleteObject(object_);
        object_ = object;
    }
    HGDIOBJ Get() const { return object_; }

private:
    HGDIOBJ object_;
};

// A memory DC deleted at the end.
class MemoryDc {
public:
    explicit MemoryDc(HDC compatibleWith) : dc_(CreateCompatibleDC(compatibleWith)) {}
    ~MemoryDc() {
        if (dc_) DeleteDC(dc_);
    }
    MemoryDc(const MemoryDc &) = delete;
    MemoryDc &operator=(const MemoryDc &) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_;
};

// An object selected into a DC, the previous one selected back at the end.
class Selection {
public:
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(dc && object ? SelectObject(dc, object) : nullptr) {}
    ~Selection() {
        if (previous_) SelectObject(dc_, previous_);
    }
    Selection(const Selection &) = delete;
    Selection &operator=(const Selection &) = delete;
    bool Ok() const { return previous_ != nullptr; }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

#endif
