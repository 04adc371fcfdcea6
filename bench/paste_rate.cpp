/*
 * Starts the program in a pseudo-terminal, waits for its first screen, then writes one large paste
 * while draining the output, and times the writing. If the screen does not come or the paste takes
 * too long, the child is killed and reaped before the function returns nothing with `error` set.
 */
#include "paste_rate.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>

#include "pty_process.hpp"

namespace bench {

std::optional<double> pasteRate(const std::string& program, std::size_t bytes, std::string& error) {
    PtyProcess process;
    if (!startInPty({program}, StartOptions{}, process, error)) return std::nullopt;
    std::string stream;
    const ReadResult warning =
        readOutput(process, stream, ReadRule{20, 3000, "\x1b[?25h", false, false});
    if (warning.end != ReadEnd::Complete) {
        error = "the warning screen did not come";
        killAndReap(process);
        return std::nullopt;
    }
    // The extra byte is the Enter that leaves the warning screen; the rate at the end counts only
    // `bytes`.
    std::string paste(bytes + 1, 'A');
    paste[0] = '\r';
    ::fcntl(process.master, F_SETFL, ::fcntl(process.master, F_GETFL) | O_NONBLOCK);
    std::array<char, 65536> drained{};
    std::size_t sent = 0;
    const std::int64_t started = monotonicNs();
    const std::int64_t deadline = started + 60'000'000'000;
    while (sent < paste.size()) {
        if (monotonicNs() > deadline) {
            error = "the paste was not taken within 60 s";
            killAndReap(process);
            return std::nullopt;
        }
        std::array<pollfd, 1> master{pollfd{process.master, POLLIN | POLLOUT, 0}};
        // Waking at least once a second keeps the 60 s deadline checked even when the terminal is
        // stuck.
        if (::poll(master.data(), 1, 1000) <= 0) continue;
        // The echo is read as a terminal would, so that the program never waits to write.
        while (::read(process.master, drained.data(), drained.size()) > 0) {
        }
        const ssize_t n = ::write(process.master, paste.data() + sent,
                                  std::min<std::size_t>(paste.size() - sent, 65536));
        // A partial write moves on by what was taken; a write refused because the terminal is full
        // is retried after the next poll.
        if (n > 0) sent += static_cast<std::size_t>(n);
    }
    const std::int64_t ended = monotonicNs();
    ::fcntl(process.master, F_SETFL, ::fcntl(process.master, F_GETFL) & ~O_NONBLOCK);
    sendByte(process, '\x1c');
    readOutput(process, stream, ReadRule{20, 5000, {}, false, true});
    finish(process);
    // Nanoseconds become seconds, then bytes become megabytes: 10,000,000 bytes in 0.5 s give 20.
    return static_cast<double>(bytes) / (static_cast<double>(ended - started) / 1e9) / 1e6;
}

}  // namespace bench
