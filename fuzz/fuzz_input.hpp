// Reads typed values from the front of a fuzzer's input. Past its end every value is zero, so a
// target never has to ask how much is left before it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace fuzzing {

struct FuzzInput {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;

    bool empty() const { return at >= size; }

    std::uint8_t byte() { return at < size ? data[at++] : 0; }

    std::int16_t int16() {
        const auto low = static_cast<unsigned>(byte());
        const auto high = static_cast<unsigned>(byte());
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
    }

    // Mostly small values near a range of 1-80, sometimes any 16-bit value: the interesting
    // arguments of the screen operations lie at the edges of small ranges.
    std::int16_t smallOrAnyInt16() {
        const std::uint8_t kind = byte();
        if (kind < 192) return static_cast<std::int16_t>(static_cast<int>(byte() % 100) - 10);
        return int16();
    }

    float real() {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<std::uint32_t>(byte()) << (8 * i);
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    double real64() {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= static_cast<std::uint64_t>(byte()) << (8 * i);
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    std::string_view bytes(std::size_t count) {
        const std::size_t available = at < size ? size - at : 0;
        if (count > available) count = available;
        const std::string_view taken(reinterpret_cast<const char*>(data + at), count);
        at += count;
        return taken;
    }
};

// A small deterministic generator for choices that should not eat the input itself (chunk
// lengths, window sizes), seeded from a hash of the whole input so a crash always reproduces.
struct SplitMix {
    std::uint64_t state = 0;

    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 to bound - 1.
    std::uint64_t below(std::uint64_t bound) { return bound == 0 ? 0 : next() % bound; }
};

inline std::uint64_t hashBytes(const std::uint8_t* data, std::size_t size) {
    std::uint64_t hash = 0xCBF29CE484222325ULL;  // FNV-1a
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 0x100000001B3ULL;
    }
    return hash;
}

}  // namespace fuzzing
