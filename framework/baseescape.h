// framework/baseescape.h
//
// The ODBC escape clauses: their kinds, the scalar functions {fn} may name, and the scanner
// that finds them. A "{" whose first word is an escape keyword opens an escape clause; any
// other "{" opens an Informix comment, which ends at the first "}" and is passed over whole, as
// are "--" and "/* */" comments and quoted texts, so nothing inside them is taken for a clause
// or a marker. The translation itself is BaseConnection::translateEscapes (baseescape.cpp); the
// database's own syntax comes from the connection's translateEscape.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/zoencoding.h"

enum BaseEscapeKind : std::int32_t {
    ESC_TIME = 0,
    ESC_DATE = 1,
    ESC_TIMESTAMP = 2,
    ESC_FUNCTION = 3,
    ESC_OUTER_JOIN = 4,
    ESC_LIKE_ESCAPE = 5,
    ESC_CALL = 6,
    ESC_CALL_RETURN = 7,
    ESC_INTERVAL_YEAR = 8,  // the SQL interval kind (1 to 13) plus 7
    ESC_INTERVAL_MONTH = 9,
    ESC_INTERVAL_DAY = 10,
    ESC_INTERVAL_HOUR = 11,
    ESC_INTERVAL_MINUTE = 12,
    ESC_INTERVAL_SECOND = 13,
    ESC_INTERVAL_YEAR_TO_MONTH = 14,
    ESC_INTERVAL_DAY_TO_HOUR = 15,
    ESC_INTERVAL_DAY_TO_MINUTE = 16,
    ESC_INTERVAL_DAY_TO_SECOND = 17,
    ESC_INTERVAL_HOUR_TO_MINUTE = 18,
    ESC_INTERVAL_HOUR_TO_SECOND = 19,
    ESC_INTERVAL_MINUTE_TO_SECOND = 20,
    ESC_BINARY = 21,
    ESC_LOGICAL = 22,
};

// The scalar functions of {fn}; 0 for none. LOCATE with two arguments is LocateTwo.
enum class BaseScalarFunction : std::uint32_t {
    None = 0,
    Ascii = 1,
    Char = 2,
    Concat = 3,
    Difference = 4,
    Insert = 5,
    Lcase = 6,
    Left = 7,
    Ltrim = 8,
    Length = 9,
    Locate = 10,
    Repeat = 11,
    Replace = 12,
    Right = 13,
    Rtrim = 14,
    Soundex = 15,
    Space = 16,
    Substring = 17,
    Ucase = 18,
    Abs = 19,
    Acos = 20,
    Asin = 21,
    Atan = 22,
    Atan2 = 23,
    Ceiling = 24,
    Cos = 25,
    Cot = 26,
    Degrees = 27,
    Exp = 28,
    Floor = 29,
    Log = 30,
    Log10 = 31,
    Mod = 32,
    Pi = 33,
    Power = 34,
    Radians = 35,
    Rand = 36,
    Round = 37,
    Sign = 38,
    Sin = 39,
    Sqrt = 40,
    Tan = 41,
    Truncate = 42,
    Curdate = 43,
    Curtime = 44,
    Dayname = 45,
    Dayofmonth = 46,
    Dayofweek = 47,
    Dayofyear = 48,
    Hour = 49,
    Minute = 50,
    Month = 51,
    Monthname = 52,
    Now = 53,
    Quarter = 54,
    Second = 55,
    Timestampadd = 56,
    Timestampdiff = 57,
    Week = 58,
    Year = 59,
    Extract = 60,
    User = 61,
    Database = 62,
    Ifnull = 63,
    Convert = 64,
    SecondsSinceMidnight = 65,
    JulianDay = 66,
    LocateTwo = 67,
    BitLength = 68,
    CharLength = 69,
    CharacterLength = 70,
    OctetLength = 71,
    Position = 72,
    CurrentDate = 73,
    CurrentTime = 74,
    CurrentTimestamp = 75,
};

struct BaseScalarFunctionEntry {
    BaseScalarFunction id;
    std::string_view name;
};

// The function of a name (case ignored), None when no row has it.
BaseScalarFunction lookupScalarFunction(std::string_view name);

// The flags of BaseConnection::copyFunctionArgument.
struct BaseArgumentFlags {
    enum : std::uint32_t {
        OpenFirst = 0x01,  // "(" before the argument
        Parenthesised = 0x02,  // "(" before and ")" after it
        CloseAfter = 0x04,  // ")" after it
        LastArgument = 0x08,  // the call has no argument that was not taken (else 6041)
        CommaFirst = 0x10,  // "," before it
        NoArgument = 0x20,  // only the decorations
        KeepInput = 0x40,  // copy it, leaving it in the input
    };
};

// The escape scanner's class of each byte (BaseConnection::escapeClass): 1 a quote character
// of the connection, 2 "?", 3 "{", 4 "}", 0 any other.
using BaseEscapeClasses = std::array<std::uint8_t, 256>;

// Where the next escape clause starts in the text, from `from` on, or npos. Quoted texts and
// comments are passed over; `markers`, when given, is increased by the "?" met on the way.
std::size_t findEscapeClause(std::string_view text, std::size_t from, const BaseEscapeClasses& classes,
                             ZoTextEncoding mode, std::size_t* markers = nullptr);
// The "?" of the text outside quoted texts and comments.
std::size_t countMarkers(std::string_view text, const BaseEscapeClasses& classes, ZoTextEncoding mode);
