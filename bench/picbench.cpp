// What a picture costs at each density, the way the program makes it: the
// first paint (the one decoding, drawn into a screen-sized bitmap and kept),
// a repaint from the kept pixels, and how many decodes that took. Beside it,
// what the kept pixels' fresh memory alone costs: Wine faults it in page by
// page.
// picbench.exe [ROUNDS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "resource.h"
#include "vcl/Graphics.h"

namespace {

double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) / double(f.QuadPart);
}

// Round i's work, timed.
template <class F>
double MedianMs(int rounds, F work) {
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const double start = Now();
        work(i);
        ms.push_back((Now() - start) * 1000);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const TPictureSet pictures[] = {{RES_FOKEP, kArtDensities}, {RES_BEZAR, kArtDensities}};
    // The densities art is drawn for, then some in between (a fitted layout
    // can be any).
    std::vector<int> densities(kArtDensities.begin(), kArtDensities.end());
    densities.insert(densities.end(), {108, 137, 180});
    std::printf("median of %d runs, ms; decodes: of one picture, after its first paint, a repaint and a\n"
                "repaint of a corner; memory: writing that many bytes of fresh memory once\n",
                rounds);
    std::printf("%-8s %5s %11s %8s %12s %9s %8s %8s\n", "picture", "dpi", "size", "from art", "first paint",
                "repaint", "decodes", "memory");
    // The window's surface: already in memory, as a shown window's is.
    BITMAPINFO bmi = {};
    bmi.bmiHeader = {sizeof(bmi.bmiHeader), 2000, -1500, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC screen = CreateCompatibleDC(nullptr);
    HBITMAP surface = CreateDIBSection(screen, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!surface) return 2;
    SelectObject(screen, surface);
    std::fill_n(static_cast<uint32_t*>(bits), 2000 * 1500, 0u);
    for (const TPictureSet& p : pictures) {
        const TJPEGImage image(p);
        for (int dpi : densities) {
            const SIZE s = image.SizeAt(dpi);
            const RECT clip = {0, 0, s.cx, s.cy};
            // A picture drawn for the first time at this density, each round.
            std::vector<std::unique_ptr<TJPEGImage>> fresh;
            for (int i = 0; i < rounds; ++i) fresh.push_back(std::make_unique<TJPEGImage>(p));
            const double first = MedianMs(rounds, [&](int i) { fresh[i]->Draw(screen, 0, 0, clip, dpi); });
            const double again = MedianMs(rounds, [&](int i) { fresh[i]->Draw(screen, 0, 0, clip, dpi); });
            const RECT corner = {0, 0, 20, 20};
            fresh[0]->Draw(screen, 0, 0, corner, dpi);
            const int decodes = fresh[0]->Decodes();
            fresh.clear();
            const double memory = MedianMs(rounds, [&](int) {
                TPixels pixels;
                if (!pixels.Allocate(s.cx, s.cy)) return;
                for (int y = 0; y < s.cy; ++y) pixels.Row(y)[0] = 0;
                for (size_t i = 0, n = size_t(s.cx) * s.cy; i < n; i += 1024) pixels.Row(0)[i] = 0;
            });
            std::printf("%-8s %5d %5ldx%-5ld %8d %12.2f %9.2f %8d %8.2f\n", p.Name, dpi, s.cx, s.cy,
                        image.SourceDpi(dpi), first, again, decodes, memory);
        }
    }
    return 0;
}
