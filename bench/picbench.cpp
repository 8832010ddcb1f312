// What a picture costs at each density: decoding, and the resampling of the
// 2x art to the scaled size: picbench.exe RESDIR [ROUNDS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "vcl/Graphics.h"

namespace {

double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) / double(f.QuadPart);
}

std::string Slurp(const std::string& path) {
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

double MedianMs(const std::string& jpeg, int width, int height, int rounds) {
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const double start = Now();
        auto pixels = DecodeJpeg(reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), width, height);
        ms.push_back((Now() - start) * 1000);
        if (pixels.empty()) std::printf("empty\n");
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "res";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
    struct {
        const char* name;
        int width, height;
    } pictures[] = {{"fokep", 657, 495}, {"bezar", 146, 26}};
    std::printf("%-8s %5s %11s %12s %12s %12s\n", "picture", "dpi", "size", "decode ms", "total ms", "resample ms");
    for (const auto& p : pictures) {
        const std::string x1 = Slurp(dir + "\\" + p.name + ".jpg"), x2 = Slurp(dir + "\\" + p.name + "2x.jpg");
        if (x1.empty() || x2.empty()) {
            std::printf("cannot read %s in %s\n", p.name, dir.c_str());
            return 2;
        }
        const double decode1 = MedianMs(x1, p.width, p.height, rounds);
        const double decode2 = MedianMs(x2, 2 * p.width, 2 * p.height, rounds);
        std::printf("%-8s %5d %5dx%-5d %12.2f %12.2f %12s\n", p.name, 96, p.width, p.height, decode1, decode1, "-");
        for (int dpi : {120, 144, 168, 192}) {
            const int w = ke::Scale(p.width, dpi), h = ke::Scale(p.height, dpi);
            const double total = MedianMs(x2, w, h, rounds);
            std::printf("%-8s %5d %5dx%-5d %12.2f %12.2f %12.2f\n", p.name, dpi, w, h, decode2, total,
                        dpi == 192 ? 0.0 : total - decode2);
        }
    }
    return 0;
}
