// The terminal model against the renderer's vocabulary, tests/terminal_vocabulary.txt: of many
// control characters and sequences it accepts exactly those the list names, and it reads the
// rendition numbers as the list does. The other test terminals read the list itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "rendered_terminal.hpp"
#include "terminal_model.hpp"

namespace {

struct Vocabulary {
    std::set<unsigned char> controls;
    std::multimap<char, std::string> sequences;             // final byte, parameter form
    std::map<int, std::pair<std::string, int>> renditions;  // number: name, value
    std::map<int, std::string> palette;                     // selector: name, for SELECTOR;5;n
    std::map<int, std::string> direct;                      // selector: name, for SELECTOR;2;r;g;b
};

Vocabulary readVocabulary() {
    Vocabulary v;
    std::ifstream file(MIAID_TERMINAL_VOCABULARY);
    EXPECT_TRUE(file.good()) << "cannot read " << MIAID_TERMINAL_VOCABULARY;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string kind;
        if (!(fields >> kind)) continue;
        if (kind == "control") {
            std::string name;
            std::string hex;
            fields >> name >> hex;
            v.controls.insert(static_cast<unsigned char>(std::stoi(hex, nullptr, 16)));
        } else if (kind == "csi") {
            std::string form;
            std::string final;
            fields >> form >> final;
            v.sequences.emplace(final.at(0), form);
        } else if (kind == "sgr") {
            int first = 0;
            int last = 0;
            std::string name;
            std::string base;
            fields >> first >> last >> name >> base;
            for (int n = first; n <= last; ++n)
                v.renditions[n] = {name, base == "-" ? 0 : std::stoi(base) + n - first};
        } else if (kind == "palette" || kind == "direct") {
            int selector = 0;
            std::string name;
            fields >> selector >> name;
            (kind == "palette" ? v.palette : v.direct)[selector] = name;
        } else {
            ADD_FAILURE() << "unknown line: " << line;
        }
    }
    return v;
}

// The numbers of a parameter string; false when a field is not a plain decimal number.
bool numbers(const std::string& text, std::vector<int>& out) {
    out.clear();
    if (text.empty()) return true;
    std::istringstream fields(text);
    std::string field;
    while (std::getline(fields, field, ';')) {
        if (field.empty() || field.find_first_not_of("0123456789") != std::string::npos)
            return false;
        out.push_back(std::stoi(field));
    }
    // getline yields no empty field after a trailing separator, so "5;" would pass as plain 5
    // without this check. A leading or doubled ';' is caught in the loop.
    return text.back() != ';';
}

// Whether every rendition number is listed, an extended colour with its parameters.
bool listedRenditions(const Vocabulary& v, const std::vector<int>& n) {
    for (std::size_t i = 0; i < n.size();) {
        const std::size_t left = n.size() - i;
        if (v.palette.contains(n[i]) && left >= 3 && n[i + 1] == 5 && n[i + 2] >= 16 &&
            n[i + 2] <= 255) {
            i += 3;
        } else if (v.direct.contains(n[i]) && left >= 5 && n[i + 1] == 2 && n[i + 2] <= 255 &&
                   n[i + 3] <= 255 && n[i + 4] <= 255) {
            i += 5;
        } else if (v.renditions.contains(n[i])) {
            i += 1;
        } else {
            return false;
        }
    }
    return true;
}

bool matches(const Vocabulary& v, const std::string& form, const std::string& parameters) {
    if (form == "-") return parameters.empty();
    if (form != "count" && form != "position" && form != "sgr") return parameters == form;
    std::vector<int> n;
    if (!numbers(parameters, n)) return false;
    if (form == "sgr") return listedRenditions(v, n);
    if (n.size() > (form == "count" ? 1u : 2u)) return false;
    return std::ranges::all_of(n, [](int number) { return number >= 1; });
}

bool allows(const Vocabulary& v, const std::string& parameters, char final) {
    const auto [first, last] = v.sequences.equal_range(final);
    for (auto it = first; it != last; ++it)
        if (matches(v, it->second, parameters)) return true;
    return false;
}

// Whether the model takes the bytes without an error where the renderer might send them: in
// the normal or the alternate screen, in the middle of the scrolling window, with the plain
// rendition or with blink and both colours set (so that no rendition number repeats them all).
bool modelAccepts(const std::string& bytes) {
    // A line feed is taken only in column 1, a backspace only beyond it.
    const char* contexts[] = {"\x1b[13;40H", "\x1b[?1049h\x1b[1;24r\x1b[0;5;31;44m\x1b[13;40H",
                              "\x1b[13H"};
    for (const char* context : contexts) {
        terminal_model::Terminal t;
        t.feed(context);
        t.feed(bytes);
        if (t.errors.empty() && t.idle()) return true;
    }
    return false;
}

TEST(TerminalVocabulary, TheModelAcceptsExactlyTheListedSequences) {
    const Vocabulary v = readVocabulary();
    ASSERT_FALSE(v.sequences.empty());
    const std::vector<std::string> parameterProbes{
        "", "0", "1", "2", "3", "12", "1;24", "24;1", "5;7", "0;0", ";5", "5;", ";", "1;2", "1;2;3",
        "?25", "?1049", "?2004", "?200", "?7", "?1", "?25;1", "0;5", "0;33;40", "38;5;1", "1", "?",
        "=1", ">0",
        // Extended colours: palette entries 16-255, direct colours of three parts 0-255.
        "38;5;16", "48;5;255", "0;38;5;130;48;5;16", "38;5;256", "0;38;5", "0;38", "48;5;15",
        "38;2;170;85;0", "0;5;38;2;170;170;170;48;2;0;0;0", "48;2;0;0", "38;2;256;0;0",
        "38;2;1;2;3;4", "38;6;1", "5;48;2"};
    for (int final = 0x40; final <= 0x7E; ++final) {
        for (const std::string& parameters : parameterProbes) {
            const std::string bytes = "\x1b[" + parameters + static_cast<char>(final);
            const bool listed = allows(v, parameters, static_cast<char>(final));
            EXPECT_EQ(modelAccepts(bytes), listed) << rendered_terminal::printable(bytes)
                                                   << (listed ? " is listed" : " is not listed");
        }
    }
    for (int number = 0; number < 110; ++number) {
        const std::string bytes = "\x1b[0;" + std::to_string(number) + "m";
        EXPECT_EQ(modelAccepts(bytes), v.renditions.contains(number)) << "rendition " << number;
    }
    for (int byte = 0; byte < 0x80; ++byte) {
        if ((byte >= 0x20 && byte < 0x7F) || byte == 0x1B) continue;
        EXPECT_EQ(modelAccepts(std::string(1, static_cast<char>(byte))),
                  v.controls.contains(static_cast<unsigned char>(byte)))
            << "control " << byte;
    }
    for (const char* other : {"\x1b"
                              "7",
                              "\x1b"
                              "c",
                              "\x1b"
                              "OA",
                              "\x1b]0;t\a", "\x1b(B"})
        EXPECT_FALSE(modelAccepts(other)) << rendered_terminal::printable(other);
}

TEST(TerminalVocabulary, TheModelReadsRenditionsAsListed) {
    const Vocabulary v = readVocabulary();
    for (const auto& [number, meaning] : v.renditions) {
        terminal_model::Terminal t;
        t.feed("\x1b[0;5;33;41m\x1b[0;" + std::to_string(number) + "mX");
        const terminal_model::Cell& cell = t.at(1, 1);
        const auto& [name, value] = meaning;
        if (name == "reset") {
            EXPECT_EQ(cell, (terminal_model::Cell{U'X'})) << number;
        } else if (name == "blink") {
            EXPECT_EQ(cell.blink, value == 1) << number;
        } else if (name == "foreground") {
            EXPECT_EQ(cell.foreground, value) << number;
        } else if (name == "background") {
            EXPECT_EQ(cell.background, value) << number;
        } else {
            ADD_FAILURE() << "rendition " << number << " sets " << name;
        }
    }
    // The extended colours, for the foreground or the background as listed.
    for (const auto* listed : {&v.palette, &v.direct}) {
        for (const auto& [selector, name] : *listed) {
            const bool palette = listed == &v.palette;
            const std::string colour = palette ? ";5;130" : ";2;170;85;0";
            terminal_model::Terminal t;
            t.feed("\x1b[0;5;33;41m\x1b[0;" + std::to_string(selector) + colour + "mX");
            const terminal_model::Cell& cell = t.at(1, 1);
            const int wanted = palette ? terminal_model::paletteColour(130)
                                       : terminal_model::directColour(170, 85, 0);
            EXPECT_TRUE(t.errors.empty()) << selector;
            EXPECT_TRUE(name == "foreground" || name == "background") << name;
            EXPECT_EQ(name == "foreground" ? cell.foreground : cell.background, wanted) << selector;
        }
    }
    EXPECT_EQ(v.palette.size(), 2u);
    EXPECT_EQ(v.direct.size(), 2u);
}

}  // namespace
