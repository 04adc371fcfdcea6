// Code page 437: how each byte of the PC character set is shown on a UTF-8 terminal.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

std::string_view glyphUtf8(std::uint8_t character);

}  // namespace platform
