// The layout as cmake/layout.cmake read it from src/core/layout.h's text, for
// the resource script, the art script and the art's checks, is the layout
// the compiler reads.
#include "core/layout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST(Layout, TextReaderAgreesWithTheCompiler) {
    std::ifstream in(KE_LAYOUT_TXT, std::ios::binary);
    ASSERT_TRUE(in) << "no " << KE_LAYOUT_TXT << ": the configure writes it";
    const std::string read(std::istreambuf_iterator<char>(in), {});
    auto size = [](ke::Extent e) { return std::to_string(e.width) + " " + std::to_string(e.height); };
    std::string compiled = "main " + size(ke::kMainPicture) + "\nclose " + size(ke::kClosePicture) + "\nframes " +
                           std::to_string(ke::kOuterFrame) + " " + std::to_string(ke::kInnerFrame) + "\n";
    for (const ke::ArtDensity& a : ke::kArt) compiled += "art " + std::to_string(a.dpi) + " " + a.suffix + "\n";
    for (const ke::ZoneLayout& z : ke::kMainZones)
        compiled += std::string("zone ") + z.name + " " + std::to_string(z.left) + " " + std::to_string(z.top) + " " +
                    std::to_string(z.width) + " " + std::to_string(z.height) + " " + z.caption + "\n";
    EXPECT_EQ(read, compiled) << "the text reader (the first) and the compiler (the second) differ";
}

}  // namespace
