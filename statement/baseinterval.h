// statement/baseinterval.h
//
// SQL intervals: which fields each of the 13 kinds has, and the interval worker of the
// conversion engine. Intervals travel as the ODBC structure, as literal text with a qualifier
// (the server's interval columns and parameters) and as plain numbers for single-field kinds.
// Totals are computed in 64 bits: a day count times 86400 leaves 32 bits from day 49711 on.
#pragma once

#include <sqltypes.h>

#include <cstddef>
#include <string_view>

#include "statement/basevalue.h"

static_assert(sizeof(SQL_INTERVAL_STRUCT) == 28);

// Fields: year 32, month 16, day 8, hour 4, minute 2, second 1; class 1 year-month, 2 day-time.
// Nothing is written for a kind outside 1 to 13.
void meaningfulIntervalFields(int kind, int* intervalClass, int* mask) noexcept;

// The interval kind of an SQL or C type (101 to 113), else 0.
constexpr int intervalKindOfType(int type) { return type >= 101 && type <= 113 ? type - 100 : 0; }

// The readers skip everything up to the first single quote. 0, or 1 after 22018 for a malformed
// text or 22015 for a field out of its range (the leading field is not range-checked).
int parseIntervalLiteral(const ConversionContext& context, int kind, std::string_view text,
                         SQL_INTERVAL_STRUCT& interval) noexcept;
// 'n' or 'n.f' into the single field of a single-field kind; a fraction stays only in SECOND,
// elsewhere it is dropped with 01S07.
int parseIntervalNumberText(const ConversionContext& context, int kind, std::string_view text,
                            SQL_INTERVAL_STRUCT& interval) noexcept;

// "INTERVAL '", the fields, "' " and the qualifier, whose leading precision comes from the
// column size less the width of the fields after the leading one, as in
// INTERVAL '5 10:20:30.500000' DAY(2) TO SECOND(6) for column size 18 and fraction precision 6.
// No terminator. 0, or 1 after 22015: a later field out of range, a leading field longer than
// its precision, a fraction cut that loses digits, a negative fraction precision.
constexpr std::size_t kIntervalLiteralSize = 96;
int formatIntervalLiteral(int kind, const SQL_INTERVAL_STRUCT& interval, char (&text)[kIntervalLiteralSize],
                          std::size_t& length, int columnSize, int fractionPrecision) noexcept;

// Between two kinds of one class through the total of seconds or months. 0, or 1 after 22015
// (a field above 4294967295) or 07006 (kinds of different classes); 01S07 for a remainder no
// field of the target holds.
int convertIntervalFields(int sourceKind, const SQL_INTERVAL_STRUCT& source, int targetKind,
                          SQL_INTERVAL_STRUCT& target) noexcept;
