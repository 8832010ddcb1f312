#include "core/geometry.h"

#include <gtest/gtest.h>

#include <array>

#include "core/layout.h"

namespace {

TEST(Centre, OnScreen) {
    struct {
        int sw, sh, w, h;
        ke::Point at;
    } cases[] = {
        {1024, 768, 665, 529, {179, 119}},
        {1920, 1080, 663, 524, {628, 278}},
        {1023, 767, 664, 528, {179, 119}},  // odd sizes truncate
        {640, 480, 665, 529, {0, 0}},       // larger than the display: top-left corner
        {800, 400, 665, 529, {67, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(ke::CentreOnScreen(c.sw, c.sh, c.w, c.h), c.at);
}

TEST(Centre, KeptInsideTheWorkArea) {
    const ke::Bounds work = {0, 0, 1024, 728};  // a taskbar of 40 below
    struct {
        ke::Point at;
        int w, h;
        ke::Bounds area;
        ke::Point kept;
    } cases[] = {
        {{179, 119}, 665, 529, work, {179, 119}},                  // inside already: not moved
        {{0, 0}, 665, 529, {0, 40, 1024, 728}, {0, 40}},           // a taskbar above
        {{100, 20}, 665, 720, work, {100, 8}},                     // up only as far as it must
        {{500, 300}, 665, 529, work, {359, 199}},                  // back from the right and bottom
        {{0, 0}, 1320, 1033, work, {0, 0}},                        // larger: top-left corner
        {{-1200, 50}, 665, 529, {-1280, 0, 1280, 1024}, {-1200, 50}},  // a monitor left of the primary
    };
    for (const auto& c : cases) EXPECT_EQ(ke::KeepInside(c.at, c.w, c.h, c.area), c.kept) << c.at.x << "," << c.at.y;
}

TEST(Fit, LargestDensityInsideTheWorkArea) {
    const ke::Point design = {657, 495};
    struct {
        int dpi;
        ke::Point frame, work;
        int fitted;
    } cases[] = {
        {144, {8, 38}, {1920, 1040}, 144},  // fits: the screen's own
        {96, {6, 29}, {1024, 768}, 96},
        {144, {8, 38}, {1024, 768}, 141},   // too tall: 727 + 38 high, 142 would make 732
        {192, {10, 50}, {1200, 1600}, 173}, // too wide: 1184 + 10 wide, 174 would make 1191
        {192, {10, 50}, {1024, 768}, 139},  // both, the height decides: 717 + 50
        {192, {10, 50}, {900, 900}, 130},   // both, the width decides: 890 + 10
        {144, {8, 38}, {994, 781}, 144},    // exactly fits: 986 + 8 by 743 + 38
        {144, {8, 38}, {994, 780}, 143},    // one pixel short
        {144, {8, 38}, {993, 781}, 143},
        {144, {8, 38}, {640, 480}, 96},     // too small even at 96: the design size
        {96, {6, 29}, {640, 480}, 96},
        {192, {10, 50}, {0, 0}, 96},
        {72, {6, 29}, {1024, 768}, 72},     // below 96 the screen's own
    };
    for (const auto& c : cases)
        EXPECT_EQ(ke::FitDpi(c.dpi, design, c.frame, c.work), c.fitted)
            << c.dpi << " dpi on " << c.work.x << " x " << c.work.y;
    // The fitted outer size keeps the picture's shape: one scale for both sides.
    const int d = ke::FitDpi(192, design, {10, 50}, {1024, 768});
    EXPECT_NEAR(double(ke::Scale(design.x, d)) / ke::Scale(design.y, d), double(design.x) / design.y, 0.005);
}

TEST(Placement, BesideTheMainWindow) {
    EXPECT_EQ(ke::PlaceBeside(179, 119, 96), (ke::Point{254, 194}));
    EXPECT_EQ(ke::PlaceBeside(-100, 2000, 96), (ke::Point{-25, 2075}));  // no bound
    EXPECT_EQ(ke::PlaceBeside(10, 20, 144), (ke::Point{123, 133}));     // 112.5 rounds up
    EXPECT_EQ(ke::PlaceBeside(10, 20, 120), (ke::Point{104, 114}));     // 93.75
    EXPECT_EQ(ke::PlaceBeside(10, 20, 192), (ke::Point{160, 170}));
}

TEST(Scale, RoundsAsMulDiv) {
    // Values as Windows' MulDiv(value, dpi, 96) gives them.
    struct {
        int value, dpi, scaled;
    } cases[] = {
        {657, 96, 657},  {657, 120, 821},  {657, 144, 986},  {657, 192, 1314}, {495, 144, 743},
        {495, 120, 619}, {502, 144, 753},  {361, 144, 542},  {145, 144, 218},  {25, 120, 31},
        {-13, 120, -16}, {-13, 144, -20},  {-13, 192, -26},  {-11, 144, -17},  {1, 144, 2},
        {0, 144, 0},     {75, 120, 94},    {75, 144, 113},   {-75, 144, -113}, {97, 168, 170},
    };
    for (const auto& c : cases) EXPECT_EQ(ke::Scale(c.value, c.dpi), c.scaled) << c.value << " at " << c.dpi;
    const ke::Bounds zone = ke::Scale(ke::Bounds{168, 168, 97, 25}, 144);
    EXPECT_EQ(zone.left, 252);
    EXPECT_EQ(zone.width, 146);  // 145.5
    EXPECT_EQ(zone.height, 38);  // 37.5
}

// The main window's controls: the picture, then the zones of the layout's list.
std::vector<ke::HitInfo> MainControls() {
    std::vector<ke::HitInfo> controls = {{{0, 0, ke::kMainPicture.width, ke::kMainPicture.height}, true, true, 0}};
    for (const ke::ZoneLayout& z : ke::kMainZones) controls.push_back({{z.left, z.top, z.width, z.height}, true, true, 1});
    return controls;
}
const std::vector<ke::HitInfo> kMain = MainControls();

TEST(HitTest, TopmostControlWins) {
    const int w = ke::kMainPicture.width, h = ke::kMainPicture.height;
    struct {
        int x, y, index;
    } cases[] = {
        {0, 0, 0}, {w - 1, h - 1, 0}, {w, 0, -1}, {-1, 10, -1}, {10, h, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(ke::HitTest(kMain, c.x, c.y), c.index) << c.x << "," << c.y;
}

// Each zone takes its four corner pixels, and the pixels just beside them
// outside it go to the picture: Left <= x < Left + Width, the same for y.
TEST(HitTest, ZonesEndAtTheirCorners) {
    for (int i = 1; i < static_cast<int>(kMain.size()); ++i) {
        const ke::Bounds& b = kMain[i].bounds;
        const int right = b.left + b.width - 1, bottom = b.top + b.height - 1;
        for (const auto [x, y, dx, dy] : {std::array{b.left, b.top, -1, -1}, std::array{right, b.top, 1, -1},
                                          std::array{b.left, bottom, -1, 1}, std::array{right, bottom, 1, 1}}) {
            EXPECT_EQ(ke::HitTest(kMain, x, y), i) << x << "," << y;
            EXPECT_EQ(ke::HitTest(kMain, x + dx, y), 0) << x + dx << "," << y;
            EXPECT_EQ(ke::HitTest(kMain, x, y + dy), 0) << x << "," << y + dy;
        }
    }
}

// The zones lie inside the picture, apart from one another, and the exit
// zone reaches past the frames' right edges, so they step around it.
TEST(Layout, ZonesInsideThePictureApart) {
    const ke::Extent picture = ke::kMainPicture;
    for (const ke::ZoneLayout& z : ke::kMainZones) {
        EXPECT_TRUE(z.left >= 0 && z.top >= 0 && z.left + z.width <= picture.width &&
                    z.top + z.height <= picture.height)
            << z.name << " at " << z.left << "," << z.top << ", " << z.width << " x " << z.height << ", in "
            << picture.width << " x " << picture.height;
        for (const ke::ZoneLayout& o : ke::kMainZones) {
            if (&o == &z) continue;
            EXPECT_TRUE(z.left + z.width <= o.left || o.left + o.width <= z.left || z.top + z.height <= o.top ||
                        o.top + o.height <= z.top)
                << z.name << " and " << o.name << " overlap";
        }
    }
    const ke::ZoneLayout& exit = ke::MainZone("kilepes");
    const int outerRight = picture.width - 1 - ke::kOuterFrame;
    EXPECT_GT(exit.left + exit.width, outerRight) << "the exit zone ends at " << exit.left + exit.width
                                                  << ", short of the outer frame's right edge";
    EXPECT_LT(ke::kOuterFrame, ke::kInnerFrame) << "the outer frame lies outside the inner one";
}

TEST(HitTest, SkipsHiddenAndDisabled) {
    std::vector<ke::HitInfo> controls = kMain;
    controls[1].visible = false;
    EXPECT_EQ(ke::HitTest(controls, 200, 180), 0);
    controls[1].visible = true;
    controls[1].enabled = false;
    EXPECT_EQ(ke::HitTest(controls, 200, 180), 0);
}

TEST(Cursor, HandOverZonesArrowElsewhere) {
    constexpr int kArrow = -2, kHand = 1;
    EXPECT_EQ(ke::CursorAt(kMain, 200, 180, -1, kArrow), kHand);
    EXPECT_EQ(ke::CursorAt(kMain, 100, 100, -1, kArrow), kArrow);  // picture has the default
    EXPECT_EQ(ke::CursorAt(kMain, 1000, 1000, -1, kArrow), kArrow);
    // While a zone holds the mouse its cursor stays, wherever the pointer is.
    EXPECT_EQ(ke::CursorAt(kMain, 100, 100, 2, kArrow), kHand);
}

TEST(FitClient, HoldsEveryVisibleControl) {
    EXPECT_EQ(ke::FitClient(kMain), (ke::Point{ke::kMainPicture.width, ke::kMainPicture.height}));
    std::vector<ke::HitInfo> controls = {{{9, 4, 480, 317}, false}, {{184, 328, 145, 25}, true}};
    EXPECT_EQ(ke::FitClient(controls), (ke::Point{329, 353}));
}

}  // namespace
