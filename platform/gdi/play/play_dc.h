// The device context a metafile plays on: its objects, colours, modes,
// coordinate spaces, clip, path and saved states, and the drawing calls
// that both record formats come down to. Coordinates given to the drawing
// calls are logical units of the picture; everything drawn goes through the
// scan converter and the stroker onto the target surface.
#ifndef PX_PLATFORM_GDI_PLAY_PLAY_DC_H
#define PX_PLATFORM_GDI_PLAY_PLAY_DC_H

#include "gdi/gdi_state.h"
#include "gdi/raster/canvas.h"
#include "gdi/raster/geometry.h"
#include "gdi/raster/region.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pxw::play {

using raster::Affine;
using raster::Pt;

struct PenDef {
    bool null = false;
    bool cosmetic = true;  // one device pixel wide, whatever the transform
    double width = 0;      // logical units (geometric pens)
    bool extended = false; // from EXTCREATEPEN: its end cap and join bits hold
    uint32_t style = 0;    // PS_ style, end cap, join and type bits
    COLORREF colour = 0;
    std::vector<double> userStyle;  // PS_USERSTYLE lengths, logical units
};

struct BrushDef {
    uint32_t style = 0;  // BS_SOLID, BS_NULL, BS_HATCHED, BS_PATTERN ...
    COLORREF colour = 0xFFFFFF;
    uint32_t hatch = 0;
    // Pattern brushes: colours (0x00RRGGBB) of the tile, rows top first; a
    // monochrome tile holds 0 and 1, painted in the text and background colours.
    std::shared_ptr<const std::vector<Colour>> tile;
    int32_t tileWidth = 0, tileHeight = 0;
    bool monoTile = false;
};

struct FontDef {
    int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 400;
    uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0, quality = 0, pitchAndFamily = 0;
    std::u16string face;
};

// An entry of a metafile's object table.
struct GdiObject {
    enum class Kind { Pen, Brush, Font, Other } kind = Kind::Other;
    PenDef pen;
    BrushDef brush;
    FontDef font;
};

// A pattern brush of the pixels of `view` (a monochrome one keeps 0 and 1).
BrushDef PatternBrush(const Surface &view, bool mono);

// What SaveDC keeps.
struct State {
    PenDef pen;
    BrushDef brush;
    FontDef font;
    COLORREF text = 0, back = 0xFFFFFF;
    int bkMode = OPAQUE;
    int polyFill = 1;  // ALTERNATE
    int rop2 = 13;     // R2_COPYPEN
    uint32_t textAlign = 0;
    int arcDirection = 1;  // AD_COUNTERCLOCKWISE
    double miterLimit = 10;
    int mapMode = MM_TEXT;
    Pt winOrg, vpOrg;
    Pt winExt{1, 1}, vpExt{1, 1};
    Affine world;
    bool clipped = false;
    raster::Region clip;  // device pixels, within the surface
    Pt current;           // logical
    Pt brushOrg;          // device pixels
};

enum class ArcKind { Arc, ArcTo, Pie, Chord };

// One ExtTextOut / TextOut call of a record.
struct TextRun {
    Pt reference;  // logical
    // UTF-16 units, Windows-1252 bytes (`ansi`) or glyph indices (`glyphs`).
    std::vector<uint32_t> codes;
    bool ansi = false, glyphs = false;
    uint32_t options = 0;  // ETO_OPAQUE 2, ETO_CLIPPED 4
    bool hasRect = false;
    Pt rectA, rectB;         // logical
    std::vector<double> dx;  // logical advances; empty: the font's own
};

// A read-only surface over a DIB held in a record; the colour table and
// masks are taken from `info` (`infoBytes` long), the rows from `bits`.
// `lines` rows are present when it is not 0 (SetDIBitsToDevice). False when
// the header is unknown or the rows do not fit in `bitsBytes`, or when an
// RLE image has more pixels than `rleBudget` holds (it is then taken from it).
struct DibSource {
    DibLayout layout;
    Surface view;
    std::vector<uint8_t> store;
    bool Load(const uint8_t *info, size_t infoBytes, const uint8_t *bits, size_t bitsBytes, uint32_t lines = 0,
              uint64_t *rleBudget = nullptr);
};

// RLE DIBs are decoded whole into a fresh image, however little data they
// hold: one playing decodes at most this many pixels in all (four of the
// largest), so a file of many tiny records claiming huge images stays cheap.
constexpr uint64_t kMaxRlePlayPixels = uint64_t{1} << 28;

class PlayDc {
public:
    // `base` maps the picture's device space (after the page transform)
    // onto the target's pixels.
    PlayDc(const Surface &target, const Affine &base);

    State &S() { return state_; }
    const Affine &Base() const { return base_; }
    // Device pixels per millimetre of the device the picture was made for
    // (the metric map modes).
    void SetReference(double pixelsPerMmX, double pixelsPerMmY);
    // Window and viewport records only move the window: the viewport stays
    // where the player put it (Windows metafiles, fitted into a rectangle).
    void FixViewport(Pt org, Pt ext);
    bool Stopped() const { return stopped_; }
    // The RLE pixels this playing may still decode (see DibSource::Load).
    uint64_t *RleBudget() { return &rleBudget_; }

    // Coordinate spaces.
    Affine Full() const;
    Pt ToDevice(Pt logical) const;
    void SetMapMode(int mode);
    void SetWindowExt(double x, double y);
    void SetViewportExt(double x, double y);
    void SetWindowOrg(double x, double y) { state_.winOrg = {x, y}; }
    void SetViewportOrg(double x, double y);
    void ScaleWindowExt(double xNum, double xDen, double yNum, double yDen);
    void ScaleViewportExt(double xNum, double xDen, double yNum, double yDen);
    void SetWorld(const Affine &m) { state_.world = m; }
    // MWT_IDENTITY 1, MWT_LEFTMULTIPLY 2, MWT_RIGHTMULTIPLY 3, MWT_SET 4.
    void ModifyWorld(const Affine &m, uint32_t mode);
    void SaveDc();
    void RestoreDc(int32_t which);

    // Drawing, logical units.
    void MoveTo(Pt p);
    void LineTo(Pt p);
    void Polyline(const std::vector<Pt> &pts);
    void PolylineTo(const std::vector<Pt> &pts);
    void Polygon(const std::vector<Pt> &pts);
    void PolyPolygon(const std::vector<std::vector<Pt>> &polys);
    void PolyPolyline(const std::vector<std::vector<Pt>> &polys);
    void PolyBezier(const std::vector<Pt> &pts);
    void PolyBezierTo(const std::vector<Pt> &pts);
    void PolyDraw(const std::vector<Pt> &pts, const uint8_t *types);
    void Rectangle(Pt a, Pt b);
    void RoundRect(Pt a, Pt b, Pt corner);
    void Ellipse(Pt a, Pt b);
    void Arc(Pt a, Pt b, Pt start, Pt end, ArcKind kind);
    void AngleArc(Pt centre, double radius, double startDegrees, double sweepDegrees);
    void SetPixel(Pt p, COLORREF colour);
    // PATCOPY, BLACKNESS, WHITENESS, DSTINVERT, PATINVERT over a logical rectangle.
    void PatBlt(Pt origin, Pt size, uint32_t rop);
    // A DIB stretched onto the logical rectangle; (sx, sy) from the top of
    // the source surface.
    void DrawDib(Pt origin, Pt size, const Surface &src, int32_t sx, int32_t sy, int32_t sw, int32_t sh, uint32_t rop);

    // Paths.
    void BeginPath();
    void EndPath() { inPath_ = false; }
    void AbortPath();
    void CloseFigure();
    void FillPath();
    void StrokePath();
    void StrokeAndFillPath();
    void SelectClipPath(uint32_t mode);
    void WidenPath();

    // Text in the selected font, colours and alignment.
    void DrawTextRun(const TextRun &run);

    // Clipping (RGN_AND 1, RGN_OR 2, RGN_XOR 3, RGN_DIFF 4, RGN_COPY 5).
    void IntersectClipRect(Pt a, Pt b);
    void ExcludeClipRect(Pt a, Pt b);
    void OffsetClip(double dx, double dy);
    // Rectangles in the picture's device space; none with RGN_COPY: no clip.
    void SelectClipRects(const std::vector<RECT> &rects, uint32_t mode);

    void Select(const GdiObject &object);

    // Colour conversions for the target.
    uint32_t Raw(COLORREF c) const;

private:
    void Prepare();
    raster::Paint BrushPaint() const;
    bool PenShape(raster::PenShape &shape) const;
    void Draw(raster::Figures &figures, bool fill, raster::FillRule rule);
    void AddToPath(const raster::Figures &figures);
    // The space a box shape is built in: device pixels when the transform
    // keeps axes (then the outline runs one pixel inside the right and
    // bottom edges, as GDI draws it), else logical units.
    struct BoxSpace {
        Affine toDevice;
        Pt lo, hi;              // the box to fill
        Pt strokeLo, strokeHi;  // the box the pen follows
        bool device;
        Pt Dev(Pt p) const { return device ? p : toDevice.Apply(p); }
    };
    BoxSpace MakeBoxSpace(Pt a, Pt b) const;
    void DrawBoxFigure(bool closed, const raster::Figures &fill, const raster::Figures &stroke);
    // A closed shape of the box a, b: `append(builder, space, lo, hi)` adds
    // its figure for the fill box and for the pen's box.
    template <class Append>
    void DrawBox(Pt a, Pt b, const Append &append);
    raster::Region CurrentClip() const;
    void CombineClip(const raster::Region &r, uint32_t mode);
    raster::PixelBox DeviceBox(Pt a, Pt b) const;

    raster::Canvas canvas_;
    Affine base_;
    State state_;
    std::vector<State> saved_;
    double refX_ = 96 / 25.4, refY_ = 96 / 25.4;
    bool viewportFixed_ = false;
    bool inPath_ = false;
    raster::FigureBuilder path_;
    bool stopped_ = false;
    uint64_t rleBudget_ = kMaxRlePlayPixels;
};

}  // namespace pxw::play

#endif
