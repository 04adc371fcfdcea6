// The page's text for screen readers: the lines the teletype renderer prints, read as they are
// completed; a prompt once the program waits for its answer; the answer when Enter ends its line.
// Pure: it reads the teletype's bytes (see teletype_renderer.hpp) and gives back what to say.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"

namespace platform {

struct SpokenLines {
    // The glyphs on the print head's line, one UTF-8 glyph a column ("" where none is printed).
    std::array<std::string, console::screenColumns> line{};
    int head = 0;         // the print head's column, from 0
    int announced = 0;    // the columns of the line already said: the prompt, once said
    std::string pending;  // a glyph's bytes split between two calls
};

// Reads printed bytes and appends each line they complete, less what was said of it already,
// to `said`, unless it is blank.
void hearPrinted(SpokenLines& lines, std::string_view bytes, std::vector<std::string>& said);
// The program waits for an answer: the line printed so far is its prompt, said once.
void hearPrompt(SpokenLines& lines, std::vector<std::string>& said);

}  // namespace platform
