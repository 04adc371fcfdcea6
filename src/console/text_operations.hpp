// The operations on texts that the program applies to its answers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "console/console.hpp"
#include "console/run_frame.hpp"

namespace console {

// The first `count` characters, or all of a shorter text; a negative count is an error of the run.
inline Text firstChars(Console& console, const Text& text, std::int16_t count, ErrorLocation at) {
    if (count < 0) runTimeError(console, argumentOutOfRange, at);
    return text.substr(0, std::min(text.size(), static_cast<std::size_t>(count)));
}

inline bool textEquals(std::string_view a, std::string_view b) {
    return a == b;
}

}  // namespace console
