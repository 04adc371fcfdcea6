// The screen that the browser edition must show after a file of typed keys, from the program
// built for this machine: the keys decoded as a terminal's are, then typed one after the other,
// each once the program waits for it, as the page's tests type them. A break key is acted on at
// the wait it reaches; keys left when the run has ended are typed after its end and change
// nothing; when the keys run out first, the program waits for the next one.
//
//   miaid_web_reference CASE.keys
//
// Prints one JSON object: the keys (character code and extended code; the break key as the
// character 28), whether the run ended, the 25 rows of glyphs, their attributes and the cursor.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "assessment/run_flow.hpp"
#include "console/console.hpp"
#include "platform/terminal/cp437.hpp"
#include "platform/terminal/key_stream.hpp"

namespace {

class NoDisplay final : public console::Display {
  public:
    void present(const console::ConsoleState&) override {}
};

class TypedKeys final : public console::Keyboard {
  public:
    explicit TypedKeys(std::vector<console::PcKey> typed) : keys(std::move(typed)) {}

    std::optional<console::PcKey> waitKey() override {
        if (next == keys.size()) {
            ranOut = true;
            return std::nullopt;
        }
        const console::PcKey key = keys[next++];
        if (key.character == platform::breakByte) return std::nullopt;
        return key;
    }
    bool breakRequested() override { return false; }
    void discardPendingKeys() override {}

    std::vector<console::PcKey> keys;
    std::size_t next = 0;
    bool ranOut = false;
};

std::vector<console::PcKey> decodeKeys(const std::vector<std::uint8_t>& bytes) {
    platform::KeyStream stream;
    std::vector<console::PcKey> keys;
    const auto drain = [&] {
        for (; stream.count > 0; --stream.count) {
            keys.push_back(stream.keys[static_cast<std::size_t>(stream.first)]);
            stream.first = (stream.first + 1) % platform::KeyStream::capacity;
        }
    };
    std::span<const std::uint8_t> rest(bytes);
    while (!rest.empty()) {
        rest = rest.subspan(platform::feedBytes(stream, rest));
        drain();
    }
    platform::endInput(stream);
    drain();
    return keys;
}

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: miaid_web_reference CASE.keys\n", stderr);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};

    NoDisplay display;
    TypedKeys keyboard(decodeKeys(bytes));
    console::Console console{display, keyboard};
    assessment::runAssessment(console);
    const console::ConsoleState& screen = console.screen;

    std::string out = "{\"keys\": [";
    for (std::size_t i = 0; i < keyboard.keys.size(); ++i) {
        out += i ? ", [" : "[";
        out += std::to_string(keyboard.keys[i].character);
        out += ", ";
        out += std::to_string(keyboard.keys[i].extendedCode);
        out += "]";
    }
    out += "],\n\"ended\": ";
    out += keyboard.ranOut ? "false" : "true";
    out += ",\n\"rows\": [";
    for (std::size_t row = 0; row < screen.cells.size(); ++row) {
        std::string glyphs;
        for (const console::ScreenCell cell : screen.cells[row])
            glyphs += platform::glyphUtf8(cell.character);
        out += row ? ",\n  " : "\n  ";
        appendJsonString(out, glyphs);
    }
    out += "],\n\"attributes\": [";
    for (std::size_t row = 0; row < screen.cells.size(); ++row) {
        out += row ? ",\n  [" : "\n  [";
        for (std::size_t column = 0; column < screen.cells[row].size(); ++column) {
            if (column) out += ",";
            out += std::to_string(screen.cells[row][column].attribute);
        }
        out += "]";
    }
    out += "],\n\"cursor\": {\"row\": ";
    out += std::to_string(screen.cursorRow);
    out += ", \"column\": ";
    out += std::to_string(screen.cursorColumn);
    out += ", \"visible\": ";
    out += screen.cursorVisible ? "true" : "false";
    out += "}}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}
