// Turns the bytes a terminal or a pipe delivers into PC keys: the one place where escape
// sequences are understood. Pure: no system calls; time comes in as an argument.
//
//   bytes 32-126           the character
//   8, 127                 Backspace (character 8)
//   CR, LF, CR LF          one Enter (character 13)
//   ESC [ D, ESC O D       Left arrow (extended code 75)
//   ESC [ ... final        any other CSI sequence (parameters 0x30-0x3F, intermediates
//                          0x20-0x2F, final 0x40-0x7E): one ignored key, read whole
//   ESC O ... final        any other SS3 sequence (parameters 0x30-0x3F, final 0x40-0x7E;
//                          ESC O 5 D is Ctrl+Left, ESC O 2 P Shift+F1): one ignored key, read
//                          whole
//   ESC alone              Esc (character 27): followed by any other byte (Esc, then that
//                          byte's key; ESC ESC is two Esc keys), or by nothing within the
//                          decoder's timeoutMs in a terminal, or by the end of input
//   28 (Ctrl+\)            character 28, which the keyboards take as the break key
//   other bytes            their own character code (3, Tab, the other controls, 128-255);
//                          the line editor ignores them
//
// A sequence cut short by a byte that cannot continue it (a control byte, DEL, a byte from 128
// on, or after ESC O a blank or another byte 0x20-0x2F) is one ignored key, and that byte is then
// decoded on its own; so is a sequence that times out or meets the end of input. An LF right after
// CR belongs to that CR's Enter however long it took to come, so the keys never depend on how the
// bytes were split into reads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "console/console.hpp"

namespace platform {

// How long a terminal may take between the bytes of one sequence. Over SSH or a serial line a
// sequence can arrive split across reads tens of milliseconds apart.
inline constexpr std::int64_t defaultEscapeTimeoutMs = 100;
inline constexpr std::int64_t shortestEscapeTimeoutMs = 10;
inline constexpr std::int64_t longestEscapeTimeoutMs = 2000;

struct KeyDecoder {
    enum class Stage : std::uint8_t { Ground, Escape, Csi, Ss3 };
    Stage stage = Stage::Ground;
    bool afterCarriageReturn = false;  // an LF right after CR is part of the same Enter
    bool sequencePlain = true;         // no parameter or intermediate byte seen yet
    std::int64_t lastByteMs = 0;       // when the pending sequence's latest byte arrived
    std::int64_t timeoutMs = defaultEscapeTimeoutMs;
};

// The timeout that the ESCDELAY environment value asks for, in milliseconds as curses programs
// read it: absent, empty or not a whole number gives the default; any other is clamped to
// shortestEscapeTimeoutMs..longestEscapeTimeoutMs.
std::int64_t escapeTimeoutFromEnvironment(const char* escDelay);

// Up to two keys come out of one byte (a cut sequence, then the byte itself).
struct DecodedKeys {
    std::array<console::PcKey, 2> keys{};
    int count = 0;
};

DecodedKeys decodeByte(KeyDecoder& decoder, std::uint8_t byte, std::int64_t nowMs = 0);

// When the pending sequence times out in a terminal, timeoutMs after its latest byte;
// nothing when no sequence is pending.
std::optional<std::int64_t> escapeDeadline(const KeyDecoder& decoder);

// In a terminal, at nowMs: ends the pending sequence once its deadline has come (nowMs at or
// after it), as flushPending does; before that, and with nothing pending, nothing happens.
std::optional<console::PcKey> expirePending(KeyDecoder& decoder, std::int64_t nowMs);

// Ends a pending sequence: a lone ESC is Esc, a partial sequence one ignored key. Used when
// the deadline has passed and at the end of input; with nothing pending it does nothing.
std::optional<console::PcKey> flushPending(KeyDecoder& decoder);

// Forgets a pending sequence, keeping the timeout; used when typed-ahead keys are discarded.
void resetDecoder(KeyDecoder& decoder);

}  // namespace platform
