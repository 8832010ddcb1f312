#include "core/picture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/geometry.h"
#include "core/layout.h"

namespace {

// The main picture as drawn for each density of the layout's list.
std::vector<ke::PictureSize> MainArt() {
    std::vector<ke::PictureSize> art;
    for (int dpi : ke::kArtDensities) art.push_back({ke::Scale(657, dpi), ke::Scale(495, dpi)});
    return art;
}

TEST(ChooseDecode, DrawnArtAtItsOwnDensity) {
    const auto art = MainArt();
    for (int i = 0; i < static_cast<int>(art.size()); ++i) {
        const ke::DecodeChoice c = ke::ChooseDecode(art, art[i]);
        EXPECT_EQ(c.source, i);
        EXPECT_EQ(c.scale, 8);
        EXPECT_EQ(c.decoded.width, art[i].width);
        EXPECT_EQ(c.decoded.height, art[i].height);
    }
}

TEST(ChooseDecode, NearestLargerBetweenDensities) {
    const auto art = MainArt();
    struct {
        int dpi, source, scale;
    } cases[] = {
        {137, 2, 8},  // the 144-dpi art, shrunk a little
        {100, 1, 8},  // the 120-dpi art whole, not the 216-dpi one at 1/2
        {180, 4, 8},  // 2x
        {200, 5, 8},  // 216
        {250, 7, 8},  // 3x
        {84, 3, 4},   // below 96: the 168-dpi art at 1/2, 575 x 433, exactly the size
        {80, 3, 4},   // the same, shrunk a little
        {72, 2, 4},   // the 144-dpi art at 1/2: 493 x 372
        {48, 0, 4},   // 96-dpi art at 1/2, exactly the size
        {12, 0, 1},   // 83 x 62 from the 96-dpi art at 1/8
    };
    for (const auto& c : cases) {
        const ke::PictureSize wanted = {ke::Scale(657, c.dpi), ke::Scale(495, c.dpi)};
        const ke::DecodeChoice d = ke::ChooseDecode(art, wanted);
        EXPECT_EQ(d.source, c.source) << c.dpi;
        EXPECT_EQ(d.scale, c.scale) << c.dpi;
        EXPECT_GE(d.decoded.width, wanted.width) << c.dpi;
        EXPECT_GE(d.decoded.height, wanted.height) << c.dpi;
    }
}

TEST(ChooseDecode, LargerThanAnyArt) {
    const ke::DecodeChoice c = ke::ChooseDecode(MainArt(), {ke::Scale(657, 384), ke::Scale(495, 384)});
    EXPECT_EQ(c.source, 7);
    EXPECT_EQ(c.scale, 8);
    EXPECT_EQ(c.decoded.width, 1971);
}

// What the shrink after the decoder has to do: from 12 to 288 dpi, never
// below 0.8 of the decoded size on either side.
TEST(ChooseDecode, ShrinksByAFifthAtMost) {
    const auto art = MainArt();
    for (int dpi = 12; dpi <= 288; ++dpi) {
        const ke::PictureSize wanted = {ke::Scale(657, dpi), ke::Scale(495, dpi)};
        const ke::DecodeChoice d = ke::ChooseDecode(art, wanted);
        ASSERT_GE(d.decoded.width, wanted.width) << dpi;
        ASSERT_GE(d.decoded.height, wanted.height) << dpi;
        EXPECT_GE(wanted.width * 5, d.decoded.width * 4) << dpi;
        EXPECT_GE(wanted.height * 5, d.decoded.height * 4) << dpi;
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
