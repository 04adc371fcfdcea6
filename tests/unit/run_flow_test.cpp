#include "assessment/run_flow.hpp"

#include <gtest/gtest.h>

#include <new>

#include "test_console.hpp"

namespace {

// A keyboard whose next key finds no memory left, as when a text can no longer be stored.
struct ExhaustedKeyboard final : console::Keyboard {
    std::optional<console::PcKey> waitKey() override { throw std::bad_alloc(); }
    bool breakRequested() override { return false; }
    void discardPendingKeys() override {}
};

TEST(RunFlow, NoRoomForATextEndsTheRunWithError14) {
    testing_console::RecordingDisplay display;
    ExhaustedKeyboard keyboard;
    console::Console console{display, keyboard};

    EXPECT_EQ(assessment::runAssessment(console), console::RunEnd::RunTimeError);

    // The pause on the warning screen was waiting: the report line follows its prompt's row.
    std::string row15;
    for (const console::ScreenCell& cell : console.screen.cells[14])
        row15 += static_cast<char>(cell.character);
    EXPECT_EQ(row15.substr(0, row15.find_last_not_of(' ') + 1), "Error 14  at pgm-ctr: 10");
    EXPECT_EQ(console.screen.cells[14][0].attribute, console::initialAttribute);
}

}  // namespace
