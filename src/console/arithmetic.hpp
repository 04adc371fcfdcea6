// The program's arithmetic: values kept as singles, intermediate results as WorkingReals, and
// faults held until the next checkpoint.
#pragma once

#include <compare>

#include "console/console.hpp"
#include "console/run_frame.hpp"
#include "console/working_real.hpp"

namespace console {

// Rounds to binary32, to nearest with ties to even, below the smallest normal to the nearest
// subnormal (or zero). A magnitude of 2^128 - 2^103 or more
// overflows and a not-a-number is an invalid operation: either is held as a pending fault.
float storeSingle(PendingFault& fault, WorkingReal value);

// An unordered comparison (a not-a-number) is an invalid operation, held as a pending fault.
std::partial_ordering compareReals(PendingFault& fault, WorkingReal a, WorkingReal b);

// e raised to the power x, within a few units of the 64th bit; beyond the exponent range an
// infinity or a zero.
WorkingReal exponential(WorkingReal x);

// Reports the first fault held since the last checkpoint, which ends the run.
void arithmeticCheckpoint(Console& console, ErrorLocation at);

// storeSingle and compareReals each followed by the checkpoint at `at`, as every store and every
// test of the program is.
float storeChecked(Console& console, WorkingReal value, ErrorLocation at);
// Whether a compares to b as `wanted`.
bool comparesAs(Console& console, WorkingReal a, std::partial_ordering wanted, WorkingReal b,
                ErrorLocation at);

// Holds a fault unless an earlier one is still pending.
void raiseFault(PendingFault& fault, int number);

}  // namespace console
