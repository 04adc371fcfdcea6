#include "console/arithmetic.hpp"

#include <cmath>

namespace console {

void raiseFault(PendingFault& fault, int number) {
    if (fault.number == 0) fault.number = number;
}

float storeSingle(PendingFault& fault, WorkingReal value) {
    if (std::isnan(value)) {
        raiseFault(fault, argumentOutOfRange);
        return static_cast<float>(value);
    }
    // The conversion rounds once, to nearest even; what rounds to 2^128 has no binary32 value.
    const auto single = static_cast<float>(value);
    if (std::isinf(single)) raiseFault(fault, overflow);
    return single;
}

std::partial_ordering compareReals(PendingFault& fault, WorkingReal a, WorkingReal b) {
    const std::partial_ordering order = a <=> b;
    if (order == std::partial_ordering::unordered) raiseFault(fault, argumentOutOfRange);
    return order;
}

WorkingReal exponential(WorkingReal x) {
    return std::exp(x);
}

void arithmeticCheckpoint(Console& console, ErrorLocation at) {
    const int number = console.pendingFault.number;
    if (number == 0) return;
    console.pendingFault.number = 0;
    runTimeError(console, number, at);
}

float storeChecked(Console& console, WorkingReal value, ErrorLocation at) {
    const float single = storeSingle(console.pendingFault, value);
    arithmeticCheckpoint(console, at);
    return single;
}

bool comparesAs(Console& console, WorkingReal a, std::partial_ordering wanted, WorkingReal b,
                ErrorLocation at) {
    const bool holds = compareReals(console.pendingFault, a, b) == wanted;
    arithmeticCheckpoint(console, at);
    return holds;
}

}  // namespace console
