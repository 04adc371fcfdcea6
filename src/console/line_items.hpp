// Items of an edited line: texts and numbers separated by commas, each taken from the line's read
// position on, which then stands after the item and its comma.
#pragma once

#include "console/arithmetic.hpp"
#include "console/console.hpp"

namespace console {

// A quoted text, or what stands before the next comma.
Text nextTextItem(InputLine& line);
// A decimal number or an "&" number; 0 when what stands there is none.
WorkingReal nextNumberItem(InputLine& line);

}  // namespace console
