// The program's arithmetic: values kept as singles, intermediate results as WorkingReals, and
// faults held until the next checkpoint.
#pragma once

#include <compare>
#include <limits>

#include "console/console.hpp"
#include "console/run_frame.hpp"

namespace console {

// 64-bit significand and the exponent range of the x87 extended format on x86-64.
using WorkingReal = long double;
/*static_assert(std::numeric_limits<WorkingReal>::digits == 64,
              "WorkingReal needs the 64-bit significand of the x87 extended format; this "
              "compiler's long double has another (MSVC's has 53 bits), and the program would "
              "compute other results");*/

// Rounds to binary32, to nearest with ties to even. A magnitude of 2^128 - 2^103 or more
// overflows and a not-a-number is an invalid operation: either is held as a pending fault.
float storeSingle(PendingFault& fault, WorkingReal value);

// An unordered comparison (a not-a-number) is an invalid operation, held as a pending fault.
std::partial_ordering compareReals(PendingFault& fault, WorkingReal a, WorkingReal b);

// e raised to the power x.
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
