// The tests' own resampler (resample.h) held against ImageMagick's triangle
// filter: the same art, decoded once by ImageMagick, shrunk or enlarged by
// both to the same size.
//   resample_check CONVERT SOURCE_DIR
// Prints the PSNR and the largest difference of one channel for each size;
// fails where either is past its bound.
//
// Two forms of the filter. Plain -filter Triangle widens the triangle by the
// shrink when shrinking, so it mixes two or three source pixels where the
// rule mixes two: the art blurred a little more, within a PSNR of 30 dB.
// With filter:blur set to the shrink, one direction at a time, its triangle
// is one source pixel wide: the rule's two taps in floating point, which
// differ from the rule's rounding, to 256ths and once a direction, by at most
// 2 of 255.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "resample.h"

namespace {

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB
};

std::string g_convert;

// A binary PPM from ImageMagick's output: "P6 W H 255" and the bytes.
Image Convert(const std::string& args) {
    Image image;
    const std::string command = "'" + g_convert + "' " + args + " -depth 8 ppm:-";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return image;
    int maxval = 0;
    if (std::fscanf(p, "P6 %d %d %d", &image.width, &image.height, &maxval) == 3 && maxval == 255 &&
        std::fgetc(p) != EOF) {
        image.rgb.resize(static_cast<size_t>(image.width) * image.height);
        for (uint32_t& v : image.rgb) {
            unsigned char c[3];
            if (std::fread(c, 1, 3, p) != 3) {
                image.rgb.clear();
                break;
            }
            v = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
        }
    }
    if (pclose(p) != 0) image.rgb.clear();
    return image;
}

struct Difference {
    double psnr;
    int most;
};

Difference Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    double squares = 0;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF);
            squares += double(d) * d;
            most = std::max(most, std::abs(d));
        }
    const double mse = squares / (3.0 * a.size());
    return {mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99, most};
}

int MulDiv96(int value, int dpi) { return int((2LL * value * dpi + 96) / 192); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: resample_check CONVERT SOURCE_DIR\n");
        return 2;
    }
    g_convert = argv[1];
    const std::string res = std::string(argv[2]) + "/res/";
    // Art, its density and the 96-dpi size, and the density shown: the fit
    // cases' 1024 x 768 screens lay out between 96 and 144 dpi, so each art
    // shrunk by up to a fifth, and above the largest art, enlarged.
    const struct {
        const char* file;
        int artDpi, width, height, dpi;
    } cases[] = {
        {"fokep150.jpg", 144, 657, 495, 137}, {"fokep150.jpg", 144, 657, 495, 121},
        {"fokep125.jpg", 120, 657, 495, 97},  {"fokep3x.jpg", 288, 657, 495, 241},
        {"fokep3x.jpg", 288, 657, 495, 336},  {"bezar150.jpg", 144, 146, 26, 137},
        {"bezar125.jpg", 120, 146, 26, 97},
    };
    const double kPlainPsnr = 30;  // dB, at least
    const int kMatchedMost = 2;    // of 255, at most
    int failures = 0;
    for (const auto& c : cases) {
        const std::string art = "'" + res + c.file + "'";
        const Image source = Convert(art);
        const int w = MulDiv96(c.width, c.dpi), h = MulDiv96(c.height, c.dpi);
        if (source.rgb.empty() || source.width != MulDiv96(c.width, c.artDpi)) {
            std::printf("FAIL: %s: cannot decode it, or not at its density's size\n", c.file);
            ++failures;
            continue;
        }
        const std::vector<uint32_t> ours = kt::ReferenceResample(source.rgb, source.width, source.height, w, h);
        const std::string size = " -resize " + std::to_string(w) + "x" + std::to_string(h) + "!";
        // Each direction its own blur, the shrink there (1 when enlarging,
        // where the triangle is one pixel wide as it is): across first, then
        // down.
        auto blur = [](int to, int from) {
            char text[64];
            std::snprintf(text, sizeof text, " -define filter:blur=%.6f", std::min(1.0, double(to) / from));
            return std::string(text);
        };
        const Image plain = Convert(art + " -filter Triangle" + size);
        const Image matched =
            Convert(art + " -filter Triangle" + blur(w, source.width) + " -resize " + std::to_string(w) + "x" +
                    std::to_string(source.height) + "!" + blur(h, source.height) + size);
        if (plain.rgb.size() != ours.size() || matched.rgb.size() != ours.size()) {
            std::printf("FAIL: %s to %dx%d: ImageMagick gave no picture of that size\n", c.file, w, h);
            ++failures;
            continue;
        }
        const Difference p = Compare(ours, plain.rgb), m = Compare(ours, matched.rgb);
        const bool ok = p.psnr >= kPlainPsnr && m.most <= kMatchedMost;
        std::printf("%s %s (%d dpi) to %dx%d (%d dpi): Triangle PSNR %.1f dB, largest %d; one pixel wide "
                    "PSNR %.1f dB, largest %d\n",
                    ok ? "ok:  " : "FAIL:", c.file, c.artDpi, w, h, c.dpi, p.psnr, p.most, m.psnr, m.most);
        failures += !ok;
    }
    return failures ? 1 : 0;
}
