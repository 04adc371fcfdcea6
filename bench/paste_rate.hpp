// How fast the program takes a long paste typed at its terminal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace bench {

// Enter on the warning screen, then `bytes` of the letter A into the name's line (full after
// 255 characters: the rest is read and ignored), written into the 80x25 pseudo-terminal as
// fast as the program takes them while its output is read. Megabytes (10^6 bytes) a second from
// the first byte of the paste to the moment the last was written; the break key then ends the
// run.
std::optional<double> pasteRate(const std::string& program, std::size_t bytes, std::string& error);

}  // namespace bench
