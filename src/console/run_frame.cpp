#include "console/run_frame.hpp"

#include "console/format_number.hpp"
#include "console/screen.hpp"

namespace console {
namespace {

[[noreturn]] void finishRun(Console& console, RunEnd how) {
    // The screen stays as it is; the cursor is shown again. The platform gives it back the
    // shape it had at the start.
    console.screen.cursorVisible = true;
    markCursorChanged(console.screen);
    throw RunEnded{how};
}

}  // namespace

void startRun(Console& console) {
    // The screen is taken as it is: not cleared, the cursor left where it stands.
    console.screen.attribute = initialAttribute;
    console.screen.cursorVisible = false;
    console.inputLine = InputLine{};
    console.pendingFault = PendingFault{};
    markCursorChanged(console.screen);
    presentChanges(console);
}

void endRun(Console& console) {
    finishRun(console, RunEnd::Normal);
}

void runTimeError(Console& console, int number, ErrorLocation at) {
    ConsoleState& state = console.screen;
    state.attribute = initialAttribute;
    writeBytes(state, "\r");
    writeBytes(state, "Error");
    writeBytes(state, formatNumber(number)->view());
    writeBytes(state, " at pgm-ctr:");
    writeBytes(state, formatNumber(at)->view());
    presentChanges(console);
    finishRun(console, RunEnd::RunTimeError);
}

void pollBreak(Console& console) {
    if (console.keyboard.breakRequested()) endRunByBreak(console);
}

void endRunByBreak(Console& console) {
    console.keyboard.discardPendingKeys();
    finishRun(console, RunEnd::Break);
}

}  // namespace console
