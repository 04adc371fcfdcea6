// The console window after a run: held for a key only when the program is alone on its console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/window_hold.hpp"

namespace {

using platform::ConsoleAtEnd;

// One row of the table below. The braces fill ConsoleAtEnd in order: whether keys come from the
// console, how many programs share it, whether its window is closing.
struct Case {
    const char* name;
    ConsoleAtEnd console;
    bool held;
};

TEST(WindowHold, OnlyAloneOnItsConsoleWithKeysFromIt) {
    // Only the first row is held. The count must be exactly 1: a check for "fewer than 2" would
    // pass the rows with 2 and 3 but wrongly hold the one with 0.
    const std::vector<Case> cases{
        {"double-clicked: alone on a console of its own", {true, 1, false}, true},
        {"from cmd or PowerShell: the shell shares the console", {true, 2, false}, false},
        {"from a shell within a shell", {true, 3, false}, false},
        {"the count unknown (no console, or the call failed)", {true, 0, false}, false},
        {"keys from a pipe or a file, alone on a console", {false, 1, false}, false},
        {"keys from a pipe, started from a shell", {false, 2, false}, false},
        {"the window is being closed", {true, 1, true}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::holdsWindow(c.console), c.held) << c.name;
}

// A console window that records what is done to it.
class FakeWindow final : public platform::ConsoleWindow {
  public:
    explicit FakeWindow(ConsoleAtEnd console) : console_(console) {}
    ConsoleAtEnd atEnd() override {
        log.emplace_back(L"atEnd");
        return console_;
    }
    void dropTypedAhead() override { log.emplace_back(L"drop"); }
    std::wstring title() override {
        log.emplace_back(L"title?");
        return shownTitle;
    }
    // The stored title changes too, so a later title() or waitForKey() sees the new one.
    void setTitle(const std::wstring& title) override {
        shownTitle = title;
        log.push_back(L"title=" + title);
    }
    // Returns at once, so no test blocks, and logs the title showing at that moment, which proves
    // the message was up before the wait began.
    void waitForKey() override { log.push_back(L"key while " + shownTitle); }

    std::wstring shownTitle = L"C:\\miaid\\miaid.exe";
    std::vector<std::wstring> log;

  private:
    ConsoleAtEnd console_;
};

TEST(WindowHold, HeldWindowSaysSoUntilAKeyThenGetsItsTitleBack) {
    FakeWindow window({true, 1, false});
    platform::holdWindowForKey(window);
    // Comparing the whole log fixes order and number of calls: the old title has to be read before
    // it is replaced, or there would be nothing to restore.
    const std::vector<std::wstring> expected{
        L"atEnd",
        L"drop",  // keys typed ahead do not close the window unseen
        L"title?",
        L"title=miaid - press a key to close",
        L"key while miaid - press a key to close",
        L"title=C:\\miaid\\miaid.exe",
    };
    EXPECT_EQ(window.log, expected);
}

TEST(WindowHold, FromAShellNothingIsTouchedAndNothingAwaited) {
    // Each state differs from the held {true, 1, false} in one field, so each condition alone must
    // prevent the hold.
    for (const ConsoleAtEnd console : {ConsoleAtEnd{true, 2, false}, ConsoleAtEnd{false, 1, false},
                                       ConsoleAtEnd{true, 1, true}}) {
        FakeWindow window(console);
        platform::holdWindowForKey(window);
        // Even reading the title would add an entry and fail here.
        EXPECT_EQ(window.log, std::vector<std::wstring>{L"atEnd"});
        EXPECT_EQ(window.shownTitle, L"C:\\miaid\\miaid.exe");
    }
}

}  // namespace
