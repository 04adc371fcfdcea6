// A system for the session core with no system beneath it: the handles and the window size as a
// test sets them, reads and events from a script, and every write and every change of the
// terminal recorded in the order the core made them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/session_io.hpp"

namespace testing_session {

using ReadResult = platform::io::ReadResult;
using Holder = platform::io::Holder;

// One answer of readKeys, with the events that came meanwhile (a signal that ends the wait, say).
struct Read {
    ReadResult result = ReadResult::Bytes;
    std::string bytes;
    platform::io::Events events;
};

inline Read bytes(std::string_view typed) {
    return Read{ReadResult::Bytes, std::string(typed), {}};
}
inline Read nothing(ReadResult result) {
    return Read{result, {}, {}};
}
inline Read interruptedBy(platform::io::Events events) {
    return Read{ReadResult::Interrupted, {}, std::move(events)};
}

// One answer of writeScreen: how many bytes the terminal takes (all of them when it takes
// more than there are), how the write ends, the time it takes and the events that came
// meanwhile.
struct Write {
    platform::io::WriteResult result = platform::io::WriteResult::All;
    std::size_t takes = std::string::npos;
    std::int64_t tookMs = 0;
    platform::io::Events events;
};

// A write in which the terminal takes `takes` bytes and then nothing, until `result`.
inline Write takesThen(std::size_t takes, platform::io::WriteResult result,
                       platform::io::Events events = {}) {
    return Write{result, takes, 0, std::move(events)};
}

class FakeSessionIo final : public platform::SessionIo {
  public:
    // What the core did, in order: "take", "screen", "output", "close output", "error",
    // "events", "suspend", "retake", "drop", "note", "give back"; the bytes of each write in
    // `writes`, beside it.
    std::vector<std::string> calls;
    std::vector<std::string> writes;

    // The handles, the events and the clock.
    Handles handles;
    Events pending;  // added to the events at the next collectEvents
    // The events that come while the program sleeps, one each sleep, in order.
    std::deque<Events> duringSleeps;
    std::int64_t nowMs = 1000;

    Handles openHandles() override { return handles; }
    void collectEvents(Events& events) override {
        if (platform::io::anyEvent(pending)) record("events");
        platform::io::mergeEvents(events, pending);
        pending = Events{};
    }
    void waitForEvents(std::int64_t timeoutMs) override {
        nowMs += timeoutMs;
        // A run that sleeps for a day has lost its way: a hang-up ends whatever it waits for.
        if (duringSleeps.empty() && nowMs > 86'400'000 && !pending.hangUp) {
            ADD_FAILURE() << "the program slept for a day";
            pending.hangUp = true;
        }
        if (duringSleeps.empty()) return;
        merge(duringSleeps.front());
        duringSleeps.pop_front();
    }
    std::int64_t monotonicMs() override { return nowMs; }

    // The keys. Once the reads are used up nothing more comes: a read that would wait forever
    // fails the test.
    std::deque<Read> reads;
    std::vector<std::int64_t> readTimeouts;
    std::size_t unread = 0;  // what keysUnread answers

    ReadResult readKeys(std::uint8_t* buffer, std::size_t size, std::size_t& count,
                        std::int64_t timeoutMs) override {
        readTimeouts.push_back(timeoutMs);
        count = 0;
        // A run that looks again and again for a day has lost its way.
        if (reads.empty() && nowMs > 86'400'000) {
            ADD_FAILURE() << "the keys were waited for for a day";
            return ReadResult::End;
        }
        if (reads.empty()) {
            if (timeoutMs >= 0) {
                nowMs += timeoutMs;
                return ReadResult::Timeout;
            }
            ADD_FAILURE() << "a read would wait forever";
            return ReadResult::End;
        }
        Read& next = reads.front();
        merge(next.events);
        if (next.result == ReadResult::Timeout && timeoutMs > 0) nowMs += timeoutMs;
        if (next.result != ReadResult::Bytes) {
            const ReadResult result = next.result;
            reads.pop_front();
            return result;
        }
        count = std::min(size, next.bytes.size());
        std::copy_n(next.bytes.begin(), count, buffer);
        next.bytes.erase(0, count);
        if (next.bytes.empty()) reads.pop_front();
        return ReadResult::Bytes;
    }
    void dropTypedAhead() override { record("drop"); }
    std::size_t keysUnread() override { return unread; }

    // The screen. Once the writes are used up the terminal takes everything at once.
    bool takesSequences = true;  // what screenTakesSequences answers
    std::deque<Write> screenWrites;
    std::vector<bool> watchedKeys;  // what each screen write was asked to watch for
    int rows = 25;
    int columns = 80;
    bool sizeKnown = true;

    bool screenTakesSequences() override { return takesSequences; }
    // Each write records what the terminal took, even nothing.
    WriteResult writeScreen(std::string_view offered, std::size_t& written, std::int64_t timeoutMs,
                            bool watchKeys) override {
        watchedKeys.push_back(watchKeys);
        Write next;
        if (!screenWrites.empty()) {
            next = std::move(screenWrites.front());
            screenWrites.pop_front();
        }
        written = std::min(next.takes, offered.size());
        if (next.result == WriteResult::All && written < offered.size()) written = offered.size();
        record("screen", offered.substr(0, written));
        if (next.result == WriteResult::Timeout && timeoutMs >= 0) next.tookMs = timeoutMs;
        nowMs += next.tookMs;
        merge(next.events);
        return next.result;
    }
    bool screenSize(int& r, int& c) override {
        if (!sizeKnown) return false;
        r = rows;
        c = columns;
        return true;
    }

    // The terminal's modes: `holding` them, and from changesAtMs on (when not negative)
    // `laterHolding`. Noted, another program's modes are recognised as noted; given back, the
    // terminal is in the modes found.
    Holder holding = Holder::Program;
    std::int64_t changesAtMs = -1;
    Holder laterHolding = Holder::Program;
    bool foundProgramModes = false;  // what takeTerminal answers
    bool foreground = true;          // what inForeground answers
    // When the other programs of the job, once noted, have all ended; never when negative.
    std::int64_t jobPartnersEndAtMs = -1;
    bool jobPartnersNoted = false;
    std::string restoreBytes;

    bool takeTerminal(const Handles&, std::string_view restore) override {
        record("take");
        restoreBytes = restore;
        return foundProgramModes;
    }
    Holder holder() override {
        if (changesAtMs >= 0 && nowMs >= changesAtMs) {
            holding = laterHolding;
            changesAtMs = -1;
        }
        return holding;
    }
    void noteHolder() override {
        record("note");
        if (holding == Holder::Other) holding = Holder::Noted;
    }
    void giveTerminalBack() override {
        record("give back");
        holding = Holder::Found;
    }
    void noteJobPartners() override { jobPartnersNoted = true; }
    bool jobPartnersEnded() override {
        return jobPartnersNoted && jobPartnersEndAtMs >= 0 && nowMs >= jobPartnersEndAtMs;
    }
    bool inForeground() override { return foreground; }
    void suspend() override { record("suspend"); }
    void retakeTerminal(bool) override { record("retake"); }

    // The output. Once the writes are used up standard output takes everything at once, or
    // fails with outputFailure.
    std::deque<Write> outputWrites;
    int outputFailure = 0;  // the errno value of a write to standard output that fails

    WriteResult writeOutput(std::string_view offered, std::size_t& written, std::int64_t timeoutMs,
                            int& error) override {
        Write next;
        if (!outputWrites.empty()) {
            next = std::move(outputWrites.front());
            outputWrites.pop_front();
        } else if (outputFailure != 0) {
            next = takesThen(0, WriteResult::Failed);
        }
        written = std::min(next.takes, offered.size());
        record("output", offered.substr(0, written));
        if (next.result == WriteResult::Timeout && timeoutMs >= 0) nowMs += timeoutMs;
        merge(next.events);
        error = outputFailure;
        return next.result;
    }
    void closeOutput() override { record("close output"); }
    void writeError(std::string_view written) override { record("error", written); }

    // Everything written with the call named, in order.
    std::string written(std::string_view call) const {
        std::string all;
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == call) all += writes[i];
        return all;
    }
    // The calls from the first `name` on.
    std::vector<std::string> callsFrom(std::string_view name) const {
        const auto first = std::find(calls.begin(), calls.end(), name);
        return {first, calls.end()};
    }

  private:
    void record(std::string_view call, std::string_view bytes = {}) {
        calls.emplace_back(call);
        writes.emplace_back(bytes);
    }
    void merge(Events& events) {
        platform::io::mergeEvents(pending, events);
        events = Events{};
    }
};

}  // namespace testing_session
