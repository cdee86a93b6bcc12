// statement/baseinterval.h
//
// SQL interval kinds: which fields each kind has and its class.
#pragma once

// Fields: year 32, month 16, day 8, hour 4, minute 2, second 1; class 1 year-month, 2 day-time.
// Nothing is written for a kind outside 1 to 13.
void meaningfulIntervalFields(int kind, int* intervalClass, int* mask) noexcept;
