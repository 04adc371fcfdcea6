// The other programs of the run's job, as /proc tells them: a pager killed while it shows the
// report is known to have ended by this alone.
#include "platform/posix/job_partners.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::posix::allEnded;
using platform::posix::jobPartners;
using platform::posix::ProcessMark;
using platform::posix::ProcessStat;

TEST(ProcessStat, TheFieldsAreFoundWhateverTheProgramIsCalled) {
    struct Case {
        const char* line;
        bool read;
        char state;
        pid_t parent;
        pid_t group;
        std::uint64_t started;
    };
    const Case cases[] = {
        {"4242 (less) S 4200 4242 4100 34816 4242 4194304 120 0 0 0 1 0 0 0 20 0 1 0 987654 "
         "8704000 250 18446744073709551615 1 1 0 0 0 0 0 4096 134742018 0 0 0 17 3 0 0 0 0 0\n",
         true, 'S', 4200, 4242, 987654},
        // A name may hold blanks and parentheses: the last ')' ends it.
        {"77 (a) (b c)) Z 1 77 77 0 -1 4194560 0 0 0 0 0 0 0 0 20 0 1 0 12 0 0 0", true, 'Z', 1, 77,
         12},
        {"77 (less) S 1 77 77 0 -1 4194560 0 0", false, '?', 0, 0, 0},  // cut short
        {"77 less S 1 77 77", false, '?', 0, 0, 0},
        {"", false, '?', 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ProcessStat stat;
        ASSERT_EQ(platform::posix::parseProcessStat(c.line, stat), c.read);
        if (!c.read) continue;
        EXPECT_EQ(stat.state, c.state);
        EXPECT_EQ(stat.parent, c.parent);
        EXPECT_EQ(stat.group, c.group);
        EXPECT_EQ(stat.started, c.started);
    }
}

// A child that waits to be killed, in this process's group or in one of its own.
pid_t waitingChild(bool ownGroup) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (ownGroup) ::setpgid(0, 0);
        for (;;)
            ::pause();
    }
    if (child > 0 && ownGroup) ::setpgid(child, child);
    return child;
}

const ProcessMark* markOf(const std::vector<ProcessMark>& marks, pid_t pid) {
    const auto found = std::ranges::find(marks, pid, &ProcessMark::pid);
    return found == marks.end() ? nullptr : &*found;
}

TEST(JobPartners, AreTheOthersOfTheGroupAndEndWhenKilledEvenBeforeTheyAreReaped) {
    const pid_t partner = waitingChild(false);
    const pid_t stranger = waitingChild(true);
    ASSERT_GT(partner, 0);
    ASSERT_GT(stranger, 0);
    const std::vector<ProcessMark> marks = jobPartners();
    const ProcessMark* mark = markOf(marks, partner);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(markOf(marks, stranger), nullptr) << "another process group";
    EXPECT_EQ(markOf(marks, ::getpid()), nullptr) << "the program itself";
    EXPECT_EQ(markOf(marks, ::getppid()), nullptr) << "its caller, which waits for it";
    const std::vector<ProcessMark> partnerOnly{*mark};
    EXPECT_FALSE(allEnded(partnerOnly));

    ::kill(partner, SIGKILL);
    // Dead but not reaped: the shell may take its time.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!allEnded(partnerOnly) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(allEnded(partnerOnly));
    int status = 0;
    ASSERT_EQ(::waitpid(partner, &status, WNOHANG), partner) << "it was not yet reaped";
    EXPECT_TRUE(allEnded(partnerOnly)) << "reaped";
    // A pid taken by another process than the one noted: the start times differ.
    EXPECT_TRUE(allEnded({ProcessMark{stranger, 0}}));

    ::kill(stranger, SIGKILL);
    ::waitpid(stranger, &status, 0);
}

}  // namespace
