// statement/basedatetime.h
//
// Dates, times and timestamps between their text and the ODBC structures, and between the
// structures. Texts are read by fixed positions (separators are not examined) and written in
// full width: 2009-03-01, 10:20:30, 2009-03-01 10:20:30.123. A time alone read as a timestamp
// takes the current local date from the context. Numbers meeting dates go on to the scalar
// worker, where a date is a Julian day number.
#pragma once

#include <sqltypes.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "statement/basevalue.h"

// Converts one value where a side is a date or time (kinds 15, 16, 17 and 25). `limit` is the
// text limit in bytes, `scale` the fraction digits of a text target. 0, or 1 after posting:
// 22018 (ODBC 2: 22008) for text that is no date or time, 22007 for an invalid date, 22008 for a
// year outside 1 to 9999 written as text or a time cut for an ODBC 3 parameter, 22003 for a
// limit below the text's minimum (22001 for ODBC 3 parameters), and a cut by the context's mode.
int convertDateTimeValue(const ConversionContext& context, int sourceKind, const void* data, std::size_t length,
                         int targetKind, void* target, std::size_t* resultLength, std::int32_t limit,
                         int scale) noexcept;

// Years 1 to 9999 of the Gregorian calendar.
bool isValidDate(int year, int month, int day) noexcept;
// 0, or 1 after 22007.
int validateDate(int year, int month, int day) noexcept;

// The parsers take text without surrounding white space. 0, or 1 after 22018 (ODBC 2: 22008).
int parseDateText(const ConversionContext& context, std::string_view text, SQL_DATE_STRUCT& date) noexcept;
// `targetKind` VK_TIME drops a fraction with 01S07; VK_TIME_FRACTION keeps it.
int parseTimeText(const ConversionContext& context, std::string_view text, TimeFraction& time, int targetKind) noexcept;
int parseTimestampText(const ConversionContext& context, std::string_view text, SQL_TIMESTAMP_STRUCT& ts) noexcept;
bool isTimeText(std::string_view text) noexcept;
bool isTimestampText(std::string_view text) noexcept;
