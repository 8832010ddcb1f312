// A fuzz target that fails on its first input: scripts/fuzz.sh must report it.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) {
    __builtin_trap();
}
