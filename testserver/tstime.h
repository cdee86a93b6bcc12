// testserver/tstime.h
//
// DATE, DATETIME and INTERVAL values between their three forms: the wire (a day number; base-100
// digits placed by unit), the SQLite storage (DATE "YYYY-MM-DD", DATETIME the text of its
// qualifier's fields such as "2004-02-29 13:45:06.12345", INTERVAL an integer count of months or
// of 10 microseconds) and SQL literals.
//
// Day numbers count from 1899-12-31 (day 0). On the wire each unit is one base-100 digit with
// the point after SECOND: YEAR takes two digits, an INTERVAL's leading field as many as its
// precision needs, FRACTION(n) ceil(n / 2).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "testserver/tsnumber.h"
#include "testserver/tstypes.h"

namespace ifxtest {

std::int64_t dayNumber(std::int64_t year, int month, int day);
void civilDate(std::int64_t dayNumber, std::int64_t& year, int& month, int& day);
// "YYYY-MM-DD" or "MM/DD/YYYY"; false for anything else or an impossible date.
bool parseDate(std::string_view text, std::int64_t& dayNumber);
std::string dateText(std::int64_t dayNumber);

// The fields of a DATETIME or INTERVAL; fraction counts units of 10 microseconds.
struct TimeFields {
    std::int64_t field[6] = {0, 0, 0, 0, 0, 0};  // year, month, day, hour, minute, second
    std::int64_t fraction = 0;
    bool negative = false;
    std::int64_t& of(int unit) { return field[unit / 2]; }
};

// Storage text of a DATETIME with qualifier q.
std::string datetimeText(const TimeFields& f, Qualifier q);
// Reads the numbers of a DATETIME text in the order of q's fields ("2004-02-29 13:45:06.5");
// false when the text does not fit q.
bool parseDatetime(std::string_view text, Qualifier q, TimeFields& out);

// INTERVAL: fields <-> the stored count (months, or 10-microsecond units).
std::int64_t intervalCount(const TimeFields& f, Qualifier q);
TimeFields intervalFields(std::int64_t count, Qualifier q);
// An INTERVAL literal or text ("-1 02:03:04.5") read in q's fields.
bool parseInterval(std::string_view text, Qualifier q, std::int64_t& count);

// The base-100 form of fields in qualifier q (interval: leading field as wide as needed, and
// normalised), and back. rounded is set when digits beyond the slot were rounded away.
void putTime(ByteWriter& out, const TimeFields& f, Qualifier q, bool interval, bool& rounded);
TimeFields timeFromBase100(const Base100& value, Qualifier q);

// Moves the fields of a value with qualifier `from` into qualifier `to` (missing fields take the
// DATETIME defaults: year 1200, month and day 1).
TimeFields convertDatetime(const TimeFields& f, Qualifier from, Qualifier to);

}  // namespace ifxtest
