// Turns the bytes a terminal or a pipe delivers into PC keys: the one place where escape
// sequences are understood. Pure: no system calls; time comes in as an argument.
//
//   bytes 32-126           the character
//   8, 127                 Backspace (character 8)
//   CR, LF, CR LF          one Enter (character 13)
//   ESC [ D, ESC O D       Left arrow (extended code 75)
//   ESC O M                Enter: the numeric keypad's, in application mode
//   ESC O p .. ESC O y     the keypad's digits 0 to 9; ESC O j k l m n o X are its
//                          * + , - . / and =
//   ESC [ 200 ~, ESC [ 201 ~
//                          the start and the end of a bracketed paste, which a terminal sends
//                          around pasted text once asked to (ESC [ ? 2004 h): ignored keys, the
//                          pasted text between them typed ahead as any other; pasteOpen says
//                          whether a paste is still coming
//   ESC [ ... final        any other CSI sequence (parameters 0x30-0x3F, intermediates
//                          0x20-0x2F, final 0x40-0x7E): one ignored key, read whole
//   ESC O ... final        any other SS3 sequence (parameters 0x30-0x3F, final 0x40-0x7E;
//                          ESC O 5 D is Ctrl+Left, ESC O 2 P Shift+F1, ESC O P F1): one ignored
//                          key, read whole
//   ESC alone              Esc (character 27): followed by any other byte (Esc, then that
//                          byte's key; ESC ESC is two Esc keys), or by nothing within the
//                          decoder's timeoutMs in a terminal, or by the end of input
//   28 (Ctrl+\)            character 28, which the keyboards take as the break key
//   other bytes            their own character code (3, Tab, the other controls, 128-255);
//                          the line editor ignores them
//
// A sequence cut short by a byte that cannot continue it (a control byte, DEL, a byte from 128
// on, or after ESC O a blank or another byte 0x20-0x2F) is one ignored key, and that byte is then
// decoded on its own; so is a sequence that meets the end of input. A sequence that a terminal
// leaves unfinished for timeoutMs is read as curses reads it: the Esc the user pressed, then each
// byte after it as a typed key (ESC [ then a pause is Esc, then '['), unless it has grown longer
// than keptSequenceBytes, which no key sends: then it is one ignored key. An LF right after CR
// belongs to that CR's Enter however long it took to come, so the keys never depend on how the
// bytes were split into reads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "console/console.hpp"

namespace platform {

// How long a terminal may take between the bytes of one sequence. Over SSH or a serial line a
// sequence can arrive split across reads tens of milliseconds apart.
inline constexpr std::int64_t defaultEscapeTimeoutMs = 100;
inline constexpr std::int64_t shortestEscapeTimeoutMs = 10;
inline constexpr std::int64_t longestEscapeTimeoutMs = 2000;

// The bytes after the ESC of a pending sequence that are kept to be typed out should the wait
// cut it off; the longest key sequences (ESC [ 1 ; 5 D, ESC [ 2 7 ; 5 ; 1 3 ~) are shorter.
inline constexpr int keptSequenceBytes = 15;

struct KeyDecoder {
    enum class Stage : std::uint8_t { Ground, Escape, Csi, Ss3 };
    Stage stage = Stage::Ground;
    bool afterCarriageReturn = false;  // an LF right after CR is part of the same Enter
    bool sequencePlain = true;         // no parameter or intermediate byte seen yet
    std::int64_t lastByteMs = 0;       // when the pending sequence's latest byte arrived
    std::int64_t timeoutMs = defaultEscapeTimeoutMs;
    // The pending sequence's bytes after its ESC; a length past keptSequenceBytes says only
    // that it has grown longer than that.
    std::array<std::uint8_t, keptSequenceBytes> sequence{};
    int sequenceLength = 0;
    bool pasteOpen = false;  // a paste's start marker came, its end marker not yet
};

// The timeout that the ESCDELAY environment value asks for, in milliseconds as curses programs
// read it: absent, empty or not a whole number gives the default; any other is clamped to
// shortestEscapeTimeoutMs..longestEscapeTimeoutMs.
std::int64_t escapeTimeoutFromEnvironment(const char* escDelay);

// Up to two keys come out of one byte (a cut sequence, then the byte itself); a sequence cut
// off by the wait gives the Esc and the bytes it kept.
struct DecodedKeys {
    std::array<console::PcKey, 1 + keptSequenceBytes> keys{};
    int count = 0;
};

DecodedKeys decodeByte(KeyDecoder& decoder, std::uint8_t byte, std::int64_t nowMs = 0);

// When the pending sequence times out in a terminal, timeoutMs after its latest byte;
// nothing when no sequence is pending.
std::optional<std::int64_t> escapeDeadline(const KeyDecoder& decoder);

// In a terminal, at nowMs: cuts the pending sequence off once its deadline has come (nowMs at
// or after it): Esc, then the kept bytes after it as typed keys. Before that, and with nothing
// pending, no key.
DecodedKeys expirePending(KeyDecoder& decoder, std::int64_t nowMs);

// Ends a pending sequence at the end of input, where nothing waited for it: a lone ESC is Esc,
// a partial sequence one ignored key. With nothing pending it does nothing.
std::optional<console::PcKey> flushPending(KeyDecoder& decoder);

// Forgets a pending sequence, keeping the timeout; used when typed-ahead keys are discarded.
void resetDecoder(KeyDecoder& decoder);

// Decodes bytes for the paste markers alone, in the order they arrive, their keys wanted by
// nobody: a decoder of its own follows every byte read, those the run takes and those it drops,
// so that the end of a run knows whether a paste is still coming.
void followPaste(KeyDecoder& decoder, std::span<const std::uint8_t> bytes);

}  // namespace platform
