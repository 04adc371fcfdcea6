// The byte figures of one session, worked out from what the program wrote to the terminal.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "standard_session.hpp"

namespace bench {

// The end of the run copies the final screen into the normal screen. That copy opens with the
// scrolling window given back (ESC [ r), then at most a rendition reset, then the alternate
// screen left (ESC [ ? 1049 l). Returns where it starts: the ESC [ r tied to the last
// ESC [ ? 1049 l by nothing but renditions.
std::optional<std::size_t> findFinalCopy(std::string_view stream);

struct EchoExcess {
    std::size_t keyIndex;
    char key;
    std::string bytes;  // what the terminal received for it
};

struct StreamFigures {
    std::string error;  // empty when the session's stream was as expected
    std::size_t totalBytes = 0;
    std::size_t startupBytes = 0;   // up to the warning screen waiting for its key
    std::size_t bytesToReport = 0;  // everything before the final copy
    std::size_t finalCopyBytes = 0;
    std::size_t reportBytes = 0;  // from the report's ESC [ 2 J to the final copy
    std::size_t echoKeys = 0;
    std::size_t echoMin = 0;
    std::size_t echoMax = 0;
    double echoMean = 0;
    std::vector<EchoExcess> echoNotOne;
};

// `keyOutput[i]` is the stream offset at which key i was sent: its output runs to the next
// key's offset. The stream before keyOutput[0] is the start-up.
StreamFigures streamFigures(std::string_view stream, std::span<const std::size_t> keyOutput,
                            std::span<const SessionKey> keys);

// Control bytes made readable: ESC as \e, others as \xNN.
std::string visible(std::string_view bytes);

}  // namespace bench
