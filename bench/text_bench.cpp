// Throughput of line-break normalisation and Windows-1250 decoding.
#include <benchmark/benchmark.h>

#include <string>

#include "core/text.h"

namespace {

// Times three text conversions on one repeated Hungarian sample, built before each timed loop so
// that only the conversion is measured. The sample mixes LF with CRLF and ASCII with accented
// bytes.
std::string Sample(size_t size) {
    std::string s;
    // The literal is split after \xF6 because a hex escape takes in every hex digit that follows,
    // the d included.
    const char* chunk = "A j\xE1t\xE9k t\xF6rt\xE9nete \xF5si v\xE1rosokban j\xE1tsz\xF3dik,\n"
                        "ahol a k\xF6" "d mindent elfed.\r\n";
    while (s.size() < size) s += chunk;
    s.resize(size);
    return s;
}

void Normalize(benchmark::State& state) {
    const std::string text = Sample(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(ke::NormalizeLineBreaks(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void Decode(benchmark::State& state) {
    const std::string text = Sample(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(ke::DecodeCp1250(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void Encode(benchmark::State& state) {
    const std::u16string text = ke::DecodeCp1250(Sample(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ke::EncodeCp1250(text));
    // Counts UTF-16 units, not their two bytes each.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

BENCHMARK(Normalize)->Arg(1 << 20)->Arg(8 << 20);
BENCHMARK(Decode)->Arg(1 << 20)->Arg(8 << 20);
BENCHMARK(Encode)->Arg(1 << 20)->Arg(8 << 20);
BENCHMARK_MAIN();
