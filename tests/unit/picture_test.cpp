#include "core/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "core/geometry.h"
#include "core/layout.h"

namespace {

ke::PictureSize At(ke::Extent picture, int dpi) { return {ke::Scale(picture.width, dpi), ke::Scale(picture.height, dpi)}; }

// A picture as drawn for each density of the layout's list.
std::vector<ke::PictureSize> Art(ke::Extent picture) {
    std::vector<ke::PictureSize> art;
    for (int dpi : ke::kArtDensities) art.push_back(At(picture, dpi));
    return art;
}
std::vector<ke::PictureSize> MainArt() { return Art(ke::kMainPicture); }

constexpr int kTopDpi = ke::kArtDensities.back();

std::string Show(ke::PictureSize s) { return std::to_string(s.width) + " x " + std::to_string(s.height); }

TEST(ChooseDecode, DrawnArtAtItsOwnDensity) {
    const auto art = MainArt();
    for (int i = 0; i < static_cast<int>(art.size()); ++i) {
        const ke::DecodeChoice c = ke::ChooseDecode(art, art[i]);
        EXPECT_EQ(c.source, i) << ke::kArt[i].dpi << " dpi";
        EXPECT_EQ(c.scale, 8) << ke::kArt[i].dpi << " dpi";
        EXPECT_EQ(Show(c.decoded), Show(art[i])) << ke::kArt[i].dpi << " dpi";
    }
}

TEST(ChooseDecode, NearestLargerBetweenDensities) {
    const auto art = MainArt();
    struct {
        int dpi, artDpi, scale;
    } cases[] = {
        {137, 144, 8},  // the 144-dpi art, shrunk a little
        {100, 120, 8},  // the 120-dpi art whole, not the 216-dpi one at 1/2
        {180, 192, 8},
        {200, 216, 8},
        {250, 288, 8},
        {84, 168, 4},   // below 96: the 168-dpi art at 1/2, 575 x 433, exactly the size
        {80, 168, 4},   // the same, shrunk a little
        {72, 144, 4},   // the 144-dpi art at 1/2: 493 x 372
        {48, 96, 4},    // 96-dpi art at 1/2, exactly the size
        {12, 96, 1},    // 83 x 62 from the 96-dpi art at 1/8
    };
    for (const auto& c : cases) {
        const ke::PictureSize wanted = At(ke::kMainPicture, c.dpi);
        const ke::DecodeChoice d = ke::ChooseDecode(art, wanted);
        EXPECT_EQ(ke::kArt[d.source].dpi, c.artDpi) << "art decoded for " << c.dpi << " dpi";
        EXPECT_EQ(d.scale, c.scale) << "scale (of 8) decoded at for " << c.dpi << " dpi";
        EXPECT_TRUE(d.decoded.width >= wanted.width && d.decoded.height >= wanted.height)
            << c.dpi << " dpi: decoded " << Show(d.decoded) << " for " << Show(wanted);
    }
}

// Above the list's top density, up to twice it: its art whole, enlarged.
TEST(ChooseDecode, LargerThanAnyArt) {
    for (const ke::Extent picture : {ke::kMainPicture, ke::kClosePicture}) {
        const auto art = Art(picture);
        for (int dpi = kTopDpi + 1; dpi <= 2 * kTopDpi; ++dpi) {
            const ke::DecodeChoice c = ke::ChooseDecode(art, At(picture, dpi));
            ASSERT_TRUE(c.source == static_cast<int>(art.size()) - 1 && c.scale == 8 &&
                        Show(c.decoded) == Show(art.back()))
                << dpi << " dpi: decoded the " << ke::kArt[c.source].dpi << "-dpi art at " << c.scale << "/8, "
                << Show(c.decoded) << "; expected the " << kTopDpi << "-dpi art whole, " << Show(art.back());
        }
    }
}

// What the shrink after the decoder has to do, at every density from 12 dpi
// to the list's top (above it, LargerThanAnyArt): never below 0.8 of the decoded size on either
// side (the close picture's 26 rows round by a pixel more: 26 of the 120-dpi
// art's 33 at 97 dpi). Each run of densities that breaks it is one line,
// naming the two listed densities a new one must go between.
TEST(ChooseDecode, ShrinksByAFifthAtMost) {
    for (const auto& [picture, slack, what] : {std::tuple{ke::kMainPicture, 0, "main picture"},
                                               std::tuple{ke::kClosePicture, 1, "close picture"}}) {
        const auto art = Art(picture);
        int first = 0, last = 0;  // the run of densities that breaks the rule
        ke::DecodeChoice broken;
        auto report = [&] {
            if (first == 0) return;
            const int artDpi = ke::kArt[broken.source].dpi;
            ADD_FAILURE() << what << ": " << first << "-" << last << " dpi shrink the " << artDpi << "-dpi art at "
                          << broken.scale << "/8 (" << Show(broken.decoded) << ") by more than a fifth"
                          << (broken.scale == 8 && broken.source > 0
                                  ? ": add a density between " + std::to_string(ke::kArt[broken.source - 1].dpi) +
                                        " and " + std::to_string(artDpi)
                                  : std::string());
            first = 0;
        };
        for (int dpi = 12; dpi <= kTopDpi; ++dpi) {
            const ke::PictureSize wanted = At(picture, dpi);
            const ke::DecodeChoice d = ke::ChooseDecode(art, wanted);
            ASSERT_TRUE(d.decoded.width >= wanted.width && d.decoded.height >= wanted.height)
                << what << " at " << dpi << " dpi: decoded " << Show(d.decoded) << " for " << Show(wanted);
            const bool kept = wanted.width * 5 >= (d.decoded.width - slack) * 4 &&
                              wanted.height * 5 >= (d.decoded.height - slack) * 4;
            if (!kept && first != 0 && (d.source != broken.source || d.scale != broken.scale)) report();
            if (!kept && first == 0) first = dpi, broken = d;
            if (!kept) last = dpi;
            if (kept) report();
        }
        report();
    }
}

TEST(ScaledDecode, RoundsUp) {
    EXPECT_EQ(ke::ScaledDecode({1971, 1485}, 4).width, 986);
    EXPECT_EQ(ke::ScaledDecode({1971, 1485}, 4).height, 743);
    EXPECT_EQ(ke::ScaledDecode({657, 495}, 1).width, 83);
    EXPECT_EQ(ke::ScaledDecode({657, 495}, 1).height, 62);
}

uint32_t Bgr(int b, int g, int r) { return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16; }

TEST(Resample, SameSizeIsACopy) {
    std::vector<uint32_t> p;
    for (int i = 0; i < 12; ++i) p.push_back(Bgr(i * 20, 255 - i * 20, i * 7));
    EXPECT_EQ(ke::Resample(p.data(), {4, 3}, {4, 3}), p);
}

TEST(Resample, FlatStaysFlat) {
    const std::vector<uint32_t> p(50 * 40, Bgr(4, 92, 200));
    for (ke::PictureSize to : {ke::PictureSize{47, 37}, ke::PictureSize{41, 33}, ke::PictureSize{63, 51}}) {
        const auto out = ke::Resample(p.data(), {50, 40}, to);
        ASSERT_EQ(out.size(), size_t(to.width) * to.height);
        for (uint32_t v : out) ASSERT_EQ(v, Bgr(4, 92, 200));
    }
}

TEST(Resample, EdgeLandsBetweenAndChannelsStayApart) {
    // A black left half and a white right half, 10 pixels wide, shrunk to 8:
    // the output's middle mixes the two, its ends keep them.
    std::vector<uint32_t> p(10 * 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 5; x < 10; ++x) p[y * 10 + x] = Bgr(255, 128, 1);
    const auto out = ke::Resample(p.data(), {10, 2}, {8, 1});
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[7], Bgr(255, 128, 1));
    // Pixel 3's centre lies at 3.875 in the source, pixel 4's at 5.125.
    EXPECT_EQ(out[3], Bgr(0, 0, 0));
    EXPECT_EQ(out[4], Bgr(255, 128, 1));
    const auto mixed = ke::Resample(p.data(), {10, 2}, {5, 1});  // centre of pixel 2 at 4.5
    EXPECT_EQ(mixed[2], Bgr(128, 64, 1));
}

TEST(Resample, EachRowMixesTheTwoSourceRowsAroundIt) {
    // Row y of the source is grey 8y; an output row's centre at c in the
    // source gives 8c, as for a shrink between densities, a halving and an
    // enlargement.
    constexpr int kFrom = 30;
    std::vector<uint32_t> p;
    for (int y = 0; y < kFrom; ++y)
        for (int x = 0; x < 3; ++x) p.push_back(Bgr(8 * y, 8 * y, 8 * y));
    for (int to : {23, 15, 37, 1}) {
        SCOPED_TRACE(to);
        const auto out = ke::Resample(p.data(), {3, kFrom}, {2, to});
        ASSERT_EQ(out.size(), size_t(2) * to);
        for (int y = 0; y < to; ++y) {
            const double c = std::clamp((y + 0.5) * kFrom / to - 0.5, 0.0, kFrom - 1.0);
            const int grey = int(out[2 * y] & 0xFF);
            EXPECT_NEAR(grey, 8 * c, 1.0) << "row " << y;
            EXPECT_EQ(out[2 * y], Bgr(grey, grey, grey));
            EXPECT_EQ(out[2 * y + 1], out[2 * y]);
        }
    }
}

}  // namespace
