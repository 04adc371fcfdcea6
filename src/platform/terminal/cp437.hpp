// Code page 437: how each byte of the PC character set is shown on a UTF-8 terminal.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

std::string_view glyphUtf8(std::uint8_t character);

// Whether the character shows nothing: the blank, and 0, which the PC shows blank too.
inline bool isBlank(std::uint8_t character) {
    return character == ' ' || character == 0;
}

}  // namespace platform
