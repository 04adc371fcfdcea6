// The hang-up handler gives the terminal's modes back before it returns: a shell that takes the
// terminal back after the program's caller has ended keeps the modes it finds, so they must be
// back as soon as the program hears of it.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/posix/posix_terminal.hpp"

namespace {

using platform::posix::sameModes;

// A pseudo-terminal's two ends, the program's end in the modes a shell leaves.
struct PseudoTerminal {
    int controller = -1;
    int terminal = -1;
    termios saved{};
    termios run{};

    PseudoTerminal() {
        controller = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (controller < 0 || ::grantpt(controller) != 0 || ::unlockpt(controller) != 0) return;
        terminal = ::open(::ptsname(controller), O_RDWR | O_NOCTTY);
        if (terminal < 0 || ::tcgetattr(terminal, &saved) != 0) return;
        run = platform::posix::rawModes(saved, false);
        ::tcsetattr(terminal, TCSANOW, &run);
        ::tcgetattr(terminal, &run);  // in the terminal's own terms
    }
    ~PseudoTerminal() {
        if (terminal >= 0) ::close(terminal);
        if (controller >= 0) ::close(controller);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Types `text` at the keyboard and waits until the terminal holds it: the kernel hands
    // what the controller writes to the terminal's input a moment later, not in the write.
    bool typeAhead(const char* text, int length) const {
        if (::write(controller, text, static_cast<size_t>(length)) != length) return false;
        for (int i = 0; i < 200; ++i) {
            int waiting = 0;
            if (::ioctl(terminal, FIONREAD, &waiting) != 0) return false;
            if (waiting == length) return true;
            ::poll(nullptr, 0, 10);
        }
        return false;
    }

    termios now() const {
        termios modes{};
        ::tcgetattr(terminal, &modes);
        return modes;
    }
};

// Runs `body` in a child process and gives its exit status: the handlers it installs are its own.
template <typename Body>
int inChild(Body body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(HangUpRestore, GivesTheModesBackFromTheHandlerAndLeavesOthersAlone) {
    struct Case {
        const char* name;
        bool changedByAnother;
    };
    for (const Case c :
         {Case{"still the program's modes", false}, Case{"another program's modes", true}}) {
        SCOPED_TRACE(c.name);
        PseudoTerminal pty;
        ASSERT_GE(pty.terminal, 0);
        termios other = pty.run;
        other.c_lflag |= ECHO;
        ASSERT_TRUE(pty.typeAhead("typed ahead", 11));
        const int status = inChild([&] {
            platform::posix::prepareHangUpRestore(pty.terminal, pty.run, pty.saved);
            platform::posix::installSignalHandlers();
            if (c.changedByAnother) ::tcsetattr(pty.terminal, TCSANOW, &other);
            ::raise(SIGHUP);
            // The handler has run by now; the program's flow would only see the flag later.
            termios after{};
            ::tcgetattr(pty.terminal, &after);
            int waiting = 0;
            ::ioctl(pty.terminal, FIONREAD, &waiting);
            const bool given = sameModes(after, pty.saved) && waiting == 0;
            const bool left = !sameModes(after, pty.saved) && waiting > 0;
            return platform::posix::signalFlags.hangup != 0 && (c.changedByAnother ? left : given)
                       ? 0
                       : 1;
        });
        EXPECT_EQ(status, 0);
    }
}

#if defined(__linux__)
TEST(HangUpRestore, TheCallersEndGivesTheModesBackAtOnce) {
    PseudoTerminal pty;
    ASSERT_GE(pty.terminal, 0);
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    // The caller starts the program and ends while it runs, leaving it behind.
    const pid_t caller = ::fork();
    if (caller == 0) {
        if (::fork() == 0) {
            platform::posix::prepareHangUpRestore(pty.terminal, pty.run, pty.saved);
            platform::posix::installSignalHandlers();
            platform::posix::hangUpWithParent();
            ::close(ready[1]);
            ::close(done[1]);
            // Asleep until the test is over, as in a key wait that nothing ends: only the
            // handler can give the modes back.
            char byte = 0;
            while (::read(done[0], &byte, 1) != 0) {
            }
            ::_exit(0);
        }
        char byte = 0;
        ::close(ready[1]);
        [[maybe_unused]] const ssize_t n = ::read(ready[0], &byte, 1);  // the program is ready
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(ready[0]);
    ::close(done[0]);
    ::waitpid(caller, nullptr, 0);
    bool given = false;
    for (int i = 0; i < 200 && !given; ++i) {
        given = sameModes(pty.now(), pty.saved);
        if (!given) ::poll(nullptr, 0, 10);
    }
    ::close(done[1]);
    EXPECT_TRUE(given) << "the modes are still the program's two seconds after its caller ended";
}
#endif

}  // namespace
