// Stops the fuzzer on a broken invariant: the message says which, and the abort makes libFuzzer
// keep the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzzing {

[[noreturn]] inline void invariantBroken(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    std::abort();
}

}  // namespace fuzzing

#define FUZZ_REQUIRE(condition)                                                       \
    do {                                                                              \
        if (!(condition)) ::fuzzing::invariantBroken(#condition, __FILE__, __LINE__); \
    } while (false)
