// The fuzz drivers' generator: small and fixed, so that every run of the suite
// tries the same inputs and a failure can be run again.
#pragma once

#include <cstdint>

namespace hx::test {

struct FuzzRandom {
    uint64_t state = 0x9E3779B97F4A7C15ull;

    uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state >> 33);
    }
    // 0 to n - 1, in the type of n; 0 when n is not above 0.
    template <typename N>
    N below(N n) {
        return n > 0 ? static_cast<N>(next() % static_cast<uint64_t>(n)) : N{0};
    }
};

}  // namespace hx::test
