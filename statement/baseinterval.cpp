// statement/baseinterval.cpp
#include "statement/baseinterval.h"

namespace {
struct IntervalFields {
    int mask;
    int intervalClass;
};

// Indexed by kind - 1: YEAR, MONTH, DAY, HOUR, MINUTE, SECOND, YEAR TO MONTH, DAY TO HOUR,
// DAY TO MINUTE, DAY TO SECOND, HOUR TO MINUTE, HOUR TO SECOND, MINUTE TO SECOND.
constexpr IntervalFields kFields[13] = {
    {32, 1}, {16, 1}, {8, 2}, {4, 2}, {2, 2}, {1, 2}, {48, 1}, {12, 2}, {14, 2}, {15, 2}, {6, 2}, {7, 2}, {3, 2},
};
}  // namespace

void meaningfulIntervalFields(int kind, int* intervalClass, int* mask) noexcept
{
    if (kind < 1 || kind > 13)
        return;
    if (intervalClass)
        *intervalClass = kFields[kind - 1].intervalClass;
    if (mask)
        *mask = kFields[kind - 1].mask;
}
