// A program run in an 80x25 pseudo-terminal, driven a key at a time.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exit_memory.hpp"

namespace bench {

std::int64_t monotonicNs();

struct ExitInfo {
    int status = 0;
    rusage usage{};
};

struct PtyProcess {
    pid_t pid = -1;
    int master = -1;
    std::int64_t execNs = 0;      // CLOCK_MONOTONIC in the child just before execve
    long preExecRssKib = -1;      // the forked child's resident size before execve, when sampled
    int execErrno = 0;            // why execve failed, 0 when it did not
    bool addressesFixed = false;  // address randomisation was turned off for it
    bool traced = false;          // stopped at its exit, until then
    ExitMemory exitMemory;        // read at that stop
    bool reaped = false;          // it ended while traced: `reapedInfo` holds how
    ExitInfo reapedInfo;
};

struct StartOptions {
    bool sampleRss = false;  // reads /proc before execve, so timing runs leave it off
    bool traceExit = false;  // stop the program at its exit to read its memory
    // Load it at the same address every run: which file pages the kernel maps around a fault
    // depends on the load address, so that only then is the resident size repeatable.
    bool fixedAddresses = false;
    // The program's whole environment: the terminal it is told it runs in.
    std::vector<std::string> environment{"TERM=xterm-256color"};
};

// Starts argv[0] (a path) with the environment the options give it.
bool startInPty(const std::vector<std::string>& argv, const StartOptions& options,
                PtyProcess& process, std::string& error);

struct ReadRule {
    int quietMs = 20;         // no byte for this long ends the output
    int timeoutMs = 2000;     // bound on the whole wait
    std::string_view mark;    // when set, the output is not complete before it arrived
    bool stopAtMark = false;  // return the moment the mark has arrived
    bool untilExit = false;   // read until the program closes the terminal
};

enum class ReadEnd { Complete, TimedOut, Closed };

struct ReadResult {
    ReadEnd end = ReadEnd::TimedOut;
    std::int64_t markNs = 0;  // when the read that completed the mark returned
};

// Appends the program's output to `stream` as the rule says.
ReadResult readOutput(PtyProcess& process, std::string& stream, const ReadRule& rule);

bool sendByte(const PtyProcess& process, char byte);

// Waits for the program's end and closes the terminal.
ExitInfo finish(PtyProcess& process);
// Ends a program that the benchmark no longer needs.
ExitInfo killAndReap(PtyProcess& process);

}  // namespace bench
