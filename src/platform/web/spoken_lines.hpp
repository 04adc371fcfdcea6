// The page's text for screen readers: the lines a line printer prints (teletype_renderer), each
// said once the teletype has fed it; a prompt once the program waits for its answer, and of its
// line then only the answer, when Enter ends it. Pure: it reads the lines the teletype kept and
// the line its head is on.
#pragma once

#include <string>
#include <vector>

#include "platform/terminal/teletype_renderer.hpp"

namespace platform {

struct SpokenLines {
    int saidColumns = 0;      // the columns of the head's line said with its prompt
    bool promptAhead = true;  // the next key wait is the first of a line input
};

// Says each line the teletype fed since the last call, and takes them from it: the line less
// what was said of it with its prompt, blanks trimmed, unless nothing is left.
void hearFedLines(SpokenLines& spoken, TeletypeState& teletype, std::vector<std::string>& said);
// The program waits for a key. At the first wait of a line input, the head's line up to the
// head, less what was said of it, is its prompt.
void hearKeyWait(SpokenLines& spoken, const TeletypeState& teletype,
                 std::vector<std::string>& said);
// The program took a key: after Enter, the next wait is a new line input's.
void hearKey(SpokenLines& spoken, console::PcKey key);

}  // namespace platform
