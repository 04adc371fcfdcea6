// The figures as a table for people and as one JSON line for tools.
#pragma once

#include "figures.hpp"
#include "session_runs.hpp"

namespace bench {

// Every key of the session with the bytes (and writes) it was answered with.
void printPerKey(const SessionRun& run, const Figures& f);
void printTable(const Figures& f);
void printJson(const Figures& f);

}  // namespace bench
