// Third-party metafiles: files Inkscape wrote from small SVG drawings
// (tests/corpus/metafile, commands in its README), played by us and
// compared with librsvg's rendering of the same SVG away from the edges of
// shapes, where an aliased and an anti-aliased renderer must agree.
#include "gdi/metafile_play.h"
#include "pexilar_win.h"
#include "support/dib_canvas.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Picture {
    const char *name;
    int width, height;  // the SVG's size in pixels (96 per inch)
    // Inkscape's WMF keeps the drawing: it has no clip paths nor dash
    // patterns of its own (PS_DASH stands for every pattern).
    bool wmf;
};

const Picture kPictures[] = {
    {"shapes", 200, 150, true}, {"fills", 160, 120, true}, {"strokes", 200, 160, false}, {"clips", 160, 120, false},
    // Text that Inkscape writes as glyph outlines: curves with holes.
    {"lettering", 240, 80, true}};

std::string Corpus(const std::string &file) { return std::string(PX3_CORPUS_DIR) + "/metafile/" + file; }

// R, G, B rows of the SVG as librsvg draws it on white.
std::vector<uint8_t> Reference(const Picture &p, const pxtest::TempDir &dir) {
    const std::string out = dir.File(std::string(p.name) + ".rgb");
    pxtest::RunCommand("rsvg-convert -b white '" + Corpus(std::string(p.name) + ".svg") + "' | convert png:- -depth 8 rgb:'" +
                       out + "'");
    return pxtest::ReadFileBytes(out);
}

// Every pixel whose 5 x 5 neighbourhood is one colour in the reference
// (two pixels or more from any edge) has that colour in ours.
void ExpectAgreesAwayFromEdges(const pxtest::DibCanvas &c, const std::vector<uint8_t> &ref, const Picture &p) {
    ASSERT_EQ(ref.size(), static_cast<size_t>(p.width) * p.height * 3);
    auto at = [&](int x, int y) {
        const size_t i = (static_cast<size_t>(y) * p.width + x) * 3;
        return (static_cast<uint32_t>(ref[i]) << 16) | (static_cast<uint32_t>(ref[i + 1]) << 8) | ref[i + 2];
    };
    size_t compared = 0, differ = 0;
    for (int y = 2; y < p.height - 2; ++y)
        for (int x = 2; x < p.width - 2; ++x) {
            const uint32_t v = at(x, y);
            bool uniform = true;
            for (int j = -2; j <= 2 && uniform; ++j)
                for (int i = -2; i <= 2 && uniform; ++i) uniform = at(x + i, y + j) == v;
            if (!uniform) continue;
            ++compared;
            if (c.Rgb(x, y) != v) {
                if (++differ < 5) ADD_FAILURE() << x << "," << y << ": " << std::hex << c.Rgb(x, y) << " != " << v;
            }
        }
    EXPECT_EQ(differ, 0u);
    // Most of the picture lies away from edges: the comparison is not empty.
    EXPECT_GT(compared, static_cast<size_t>(p.width) * p.height / 2);
}

TEST(MetafilePlayOracle, InkscapeEmfMatchesLibrsvg) {
    pxtest::TempDir dir;
    for (const Picture &p : kPictures) {
        SCOPED_TRACE(p.name);
        const std::vector<uint8_t> emf = pxtest::ReadFileBytes(Corpus(std::string(p.name) + ".emf"));
        ASSERT_FALSE(emf.empty());
        pxtest::DibCanvas c(p.width, p.height, 0xFFFFFF);
        ASSERT_TRUE(pxw::PlayEmfRecords(c.Dc(), emf.data(), emf.size(), RECT{0, 0, p.width, p.height}));
        ExpectAgreesAwayFromEdges(c, Reference(p, dir), p);
    }
}

TEST(MetafilePlayOracle, InkscapeWmfMatchesLibrsvg) {
    pxtest::TempDir dir;
    for (const Picture &p : kPictures) {
        if (!p.wmf) continue;
        SCOPED_TRACE(p.name);
        const std::vector<uint8_t> file = pxtest::ReadFileBytes(Corpus(std::string(p.name) + ".wmf"));
        // A placeable file: the 22-byte header gives the picture's size.
        ASSERT_GT(file.size(), 22u);
        ASSERT_EQ(file[0], 0xD7);
        auto word = [&](size_t o) { return static_cast<int16_t>(file[o] | (file[o + 1] << 8)); };
        const int inch = static_cast<uint16_t>(word(14));
        const int32_t xExt = (word(10) - word(6)) * 2540 / inch, yExt = (word(12) - word(8)) * 2540 / inch;
        pxtest::DibCanvas c(p.width, p.height, 0xFFFFFF);
        ASSERT_TRUE(pxw::PlayWmfRecords(c.Dc(), file.data() + 22, file.size() - 22, MM_ANISOTROPIC, xExt, yExt,
                                        RECT{0, 0, p.width, p.height}));
        ExpectAgreesAwayFromEdges(c, Reference(p, dir), p);
    }
}

}  // namespace
