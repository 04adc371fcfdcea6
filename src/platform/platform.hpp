// The I/O of the system the program was built for, which the program's entry hands to the
// session core (session.hpp). Only the interface is known here: the system's files stand on it,
// not on the core.
#pragma once

#include <memory>

#include "platform/session_io.hpp"

namespace platform {
namespace io {
// What the system holds of the terminal; each system's file defines its own.
struct SystemTerminal;
}  // namespace io

// The system's I/O, one class for every system: POSIX and Windows each implement it in a file of
// their own (posix/posix_session_io.cpp, win32/win32_session_io.cpp), chosen by the build.
class SystemIo final : public SessionIo {
  public:
    SystemIo();
    SystemIo(const SystemIo&) = delete;
    SystemIo& operator=(const SystemIo&) = delete;
    ~SystemIo() override;

    Handles openHandles() override;
    void collectEvents(Events& events) override;
    void waitForEvents(std::int64_t timeoutMs) override;
    std::int64_t monotonicMs() override;

    // The keys.
    ReadResult readKeys(std::uint8_t* buffer, std::size_t size, std::size_t& count,
                        std::int64_t timeoutMs) override;
    void dropTypedAhead() override;
    std::size_t keysUnread() override;

    // The screen.
    bool screenTakesSequences() override;
    WriteResult writeScreen(std::string_view bytes, std::size_t& written, std::int64_t timeoutMs,
                            bool watchKeys) override;
    bool screenSize(int& rows, int& columns) override;

    // The terminal's modes.
    bool takeTerminal(const Handles& handles, std::string_view restoreBytes) override;
    Holder holder() override;
    void noteHolder() override;
    void noteJobPartners() override;
    bool jobPartnersEnded() override;
    void giveTerminalBack() override;
    bool inForeground() override;
    void suspend() override;
    void retakeTerminal(bool modes) override;

    // The output.
    WriteResult writeOutput(std::string_view bytes, std::size_t& written, std::int64_t timeoutMs,
                            int& error) override;
    void closeOutput() override;
    void writeError(std::string_view bytes) override;

  private:
    std::unique_ptr<io::SystemTerminal> state;
    io::SystemTerminal& terminal;
};

}  // namespace platform
