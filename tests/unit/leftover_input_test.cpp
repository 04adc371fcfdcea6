// The keys still coming at the end of a run: how long the end goes on dropping input, with a
// paste open and without.
#include "platform/terminal/leftover_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Input at the given times (ms after the end, with the bytes read then): when dropping ends.
struct Arrival {
    // Arrivals must be listed in ascending time, because the simulation moves through them once
    // and never looks back.
    std::int64_t atMs;
    std::string_view bytes;
};

// The clock is simulated, so seconds of input take no real time. Each round asks how long to wait,
// then moves the clock to the next arrival or to the end of the wait, until the wait is 0. The
// result is counted from the end of the run.
std::int64_t endOfDropping(bool pasteOpen, const std::vector<Arrival>& arrivals) {
    platform::KeyDecoder paste;
    if (pasteOpen) platform::followPaste(paste, bytesOf("\x1b[200~"));
    constexpr std::int64_t end = 10000;
    platform::LeftoverInput leftover = platform::beginLeftoverInput(paste, end);
    std::int64_t now = end;
    std::size_t next = 0;
    for (;;) {
        const std::int64_t wait = platform::leftoverWaitMs(leftover, now);
        if (wait == 0) return now - end;
        // The wait ends early when input comes within it.
        if (next < arrivals.size() && end + arrivals[next].atMs <= now + wait) {
            // The maximum keeps the clock from running backwards when an arrival's time has
            // already passed.
            now = std::max(now, end + arrivals[next].atMs);
            platform::dropLeftoverBytes(leftover, bytesOf(arrivals[next].bytes), now);
            ++next;
        } else {
            now += wait;
        }
    }
}

std::vector<Arrival> steadyInput(std::int64_t everyMs, std::int64_t untilMs,
                                 std::string_view last = "x") {
    std::vector<Arrival> arrivals;
    // The step must be above 0 or the loop never ends. The time untilMs itself is left to the last
    // arrival: 100 and 6000 give x at 0 to 5900, then the last bytes at 6000.
    for (std::int64_t at = 0; at < untilMs; at += everyMs)
        arrivals.push_back({at, "x"});
    arrivals.push_back({untilMs, last});
    return arrivals;
}

TEST(LeftoverInput, DroppedUntilThePasteEndsThenUntilQuiet) {
    // Without a paste, a at 40 sets the quiet end to 190, so b at 150 is dropped and moves it to
    // 300, whereas b at 250 comes too late. While a paste is open, pauses do not count: 400 to
    // 1200 passes, and the end is 150 ms after the marker, at 1350.
    const struct {
        const char* what;
        bool pasteOpen;
        std::vector<Arrival> arrivals;
        std::int64_t endsAtMs;
    } cases[] = {
        {"nothing comes: 150 ms of quiet", false, {}, 150},
        {"keys now and then: 150 ms after the last", false, {{40, "a"}, {150, "b"}}, 300},
        {"a pause of 150 ms ends it: what comes later is the shell's",
         false,
         {{40, "a"}, {250, "b"}},
         190},
        {"input that never pauses: at most 2 s", false, steadyInput(100, 6000), 2000},
        {"a paste open: until its end marker, then 150 ms of quiet",
         true,
         {{1000, "text"}, {3000, "more\x1b[201~"}},
         3150},
        {"the end marker comes in pieces", true, {{500, "\x1b[20"}, {600, "1~"}}, 750},
        {"a paste open, with pauses longer than the quiet",
         true,
         {{400, "a"}, {1200, "b\x1b[201~"}},
         1350},
        {"a paste whose end never comes: at most 5 s", true, {{1000, "text"}}, 5000},
        {"after the paste, input that never pauses: 2 s more", true,
         steadyInput(100, 6000, "\x1b[201~"), 5000},
        {"the paste ends at 1 s, input goes on: 2 s from its end", true,
         [] {
             std::vector<Arrival> a{{1000, "\x1b[201~"}};
             // Input goes on to 5900, well past the expected end at 3000, so quiet can never be
             // what ends the dropping.
             for (std::int64_t at = 1100; at < 6000; at += 100)
                 a.push_back({at, "x"});
             return a;
         }(),
         3000},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(endOfDropping(test.pasteOpen, test.arrivals), test.endsAtMs);
    }
}

}  // namespace
