// foundation/zodate.h
//
// Julian day numbers of dates of the proleptic Gregorian calendar, the base of all date
// arithmetic in the conversion engine: 0001-01-01 is day 1721426 and 2000-01-01 day 2451545.
// Only years 1 to 9999 have day numbers; nothing here reads a table out of its bounds,
// whatever the caller passes.
#pragma once

#include <cstdint>

constexpr std::int32_t kFirstDayNumber = 1721426;  // 0001-01-01
constexpr std::int32_t kLastDayNumber = 5373484;  // 9999-12-31

// The day number of the date; 0 when the year is outside 1 to 9999, the month outside 1 to 12
// or the day outside 1 to 31. The day is not checked against the month: February 30 is the
// day after February 29.
std::int32_t dayNumber(int year, int month, int day) noexcept;

// The date of a day number. False, with year, month and day 0, for a number outside
// kFirstDayNumber to kLastDayNumber.
bool dateFromDayNumber(std::int32_t dayNumber, int& year, int& month, int& day) noexcept;
