// The text of a number, as printNumber and the run-time error report write it.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace console {

// Sign position, digits, one trailing blank; at most 24 characters.
struct NumberText {
    std::array<char, 24> characters{};
    int length = 0;
    std::string_view view() const { return {characters.data(), static_cast<std::size_t>(length)}; }
};

// Nothing for a value that is not finite.
std::optional<NumberText> formatNumber(double value);

}  // namespace console
