#include "standard_session.hpp"

#include <array>
#include <string_view>
#include <vector>

namespace bench {
namespace {

constexpr char enter = '\r';
constexpr char backspace = 0x7F;

// Each typed line; a backspace byte inside it erases the character before it.
constexpr std::array<std::string_view, 15> lines{
    "",  // the warning screen's pause
    "JOHN DOWN\x7f"
    "E",   // name
    "M",   // sex
    "45",  // age
    "1/2/81\x7f"
    "0",     // date
    "DR X",  // doctor or clinic
    "YES",
    "NO",
    "Y",
    "NO",
    "N",
    "YES",
    "YES",
    "NO",
    "NO",  // the nine findings
};

std::vector<SessionKey> buildSession() {
    std::vector<SessionKey> keys;
    for (const std::string_view line : lines) {
        for (const char c : line)
            keys.push_back({c, c == backspace ? KeyKind::Erase : KeyKind::Echo});
        keys.push_back({enter, KeyKind::Enter});
    }
    return keys;
}

const std::vector<SessionKey> session = buildSession();

constexpr std::array<const char*, 4> reportTexts{"JOHN DOWE", "1/2/80", "DR X", "HIGH"};

}  // namespace

std::span<const SessionKey> standardSession() {
    return session;
}

std::span<const char* const> expectedReportTexts() {
    return reportTexts;
}

}  // namespace bench
