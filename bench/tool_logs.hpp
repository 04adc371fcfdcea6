// Figures read from the logs of strace and callgrind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace bench {

struct WriteCounts {
    std::size_t total = 0;            // write calls on the terminal (file descriptors 0-2)
    std::size_t startup = 0;          // before the first key was read
    std::vector<std::size_t> perKey;  // after key i was read, up to the next key
};

// From `strace -f -e trace=read,write` output: keys are the bytes read from descriptor 0.
std::optional<WriteCounts> countTerminalWrites(std::string_view straceLog, std::size_t keys);

// The total instruction count (Ir) of a callgrind output file.
std::optional<std::uint64_t> callgrindTotal(std::string_view callgrindOut);

}  // namespace bench
