// The standard session: the keys a clinician types for one complete assessment, in order.
#pragma once

#include <span>

namespace bench {

enum class KeyKind {
    Echo,   // a printable character typed into an empty area: its echo should be one byte
    Erase,  // Backspace
    Enter,  // ends a line; the program answers with the next prompt or the report
};

struct SessionKey {
    char byte;
    KeyKind kind;
};

// Enter on the warning screen, the five patient details and the nine findings (both
// conditional questions asked, class HIGH).
std::span<const SessionKey> standardSession();

// Texts that the final screen of a correctly typed session holds.
std::span<const char* const> expectedReportTexts();

}  // namespace bench
