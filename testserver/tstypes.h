// testserver/tstypes.h
//
// The server's type catalog: every column has an Informix type (a kind, the encoded length the
// client sees and a NOT NULL flag), kept in informix.syscolumns as coltype, collength and
// extended_id. From it follow the description of the column, its slot in a tuple, and the SQLite
// declared type that gives its values the right storage (tsvalues.h does the conversions).
//
// Encoded lengths: CHAR n; VARCHAR m + 256 * reserve; DECIMAL and MONEY precision << 8 | scale
// (scale 255: floating); DATETIME and INTERVAL digits << 8 | start << 4 | end, with the units YEAR
// 0, MONTH 2, DAY 4, HOUR 6, MINUTE 8, SECOND 10 and FRACTION(n) 10 + n.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testserver/tsreply.h"
#include "testserver/tstoken.h"

namespace ifxtest {

enum class Kind {
    Char,
    NChar,
    VarChar,
    NVarChar,
    LVarChar,
    SmallInt,
    Integer,
    Serial,
    Int8,
    Serial8,
    Float,
    SmallFloat,
    Decimal,
    Money,
    Date,
    DateTime,
    Interval,
    Byte,
    Text,
    Blob,
    Clob,
    Boolean,
};

namespace unit {
constexpr int Year = 0, Month = 2, Day = 4, Hour = 6, Minute = 8, Second = 10, Fraction1 = 11, Fraction5 = 15;
}

struct Qualifier {
    int digits = 0, start = 0, end = 0;
    std::uint32_t encoded() const { return static_cast<std::uint32_t>(digits << 8 | start << 4 | end); }
    static Qualifier decode(std::uint32_t q)
    {
        return {static_cast<int>(q >> 8 & 0xFF), static_cast<int>(q >> 4 & 0xF), static_cast<int>(q & 0xF)};
    }
    int fractionDigits() const { return end > unit::Second ? end - unit::Second : 0; }
    bool yearMonth() const { return start <= unit::Month; }  // intervals: months, else seconds
};

struct IfxType {
    Kind kind = Kind::Integer;
    std::uint32_t length = 4;  // the encoded length
    bool notNull = false;
    std::int64_t serialStart = 1;
    std::uint32_t declaredLength = 0;  // LVARCHAR: the length its declaration gave (2048 without one)

    std::uint16_t code() const;
    std::uint32_t extendedId() const;
    std::uint16_t typeWord() const { return static_cast<std::uint16_t>(code() | (notNull ? 0x100 : 0)); }
    // The slot: how far tuple offsets advance past the column, and its fixed wire size.
    std::uint32_t slot() const;
    ColumnDesc describe(const std::string& name) const;
    // The declared type of the SQLite column that stores it.
    std::string sqliteDeclaration() const;
    // The CAST target in rewritten SQL.
    std::string sqliteAffinity() const;

    int precision() const { return static_cast<int>(length >> 8); }
    int scale() const { return static_cast<int>(length & 0xFF); }
    Qualifier qualifier() const { return Qualifier::decode(length); }
    bool isCharacter() const;
    bool isSerial() const { return kind == Kind::Serial || kind == Kind::Serial8; }
    bool isLargeObject() const;
    bool isNumeric() const;
    // The storage keeps decimal digits exactly as text (precision above what a double holds).
    bool decimalAsText() const { return (kind == Kind::Decimal || kind == Kind::Money) && precision() > 15; }
};

// Reads a type name starting at tokens[pos] (advancing pos past it); false with an error text
// when the words there are no type or a bad one. LVARCHAR gets the length lvarcharMax.
bool parseType(const std::vector<Token>& tokens, std::size_t& pos, std::uint32_t lvarcharMax, IfxType& out,
               std::string& error);

// Reads "start[(n)] TO end[(n)]" of a DATETIME or INTERVAL.
bool parseQualifier(const std::vector<Token>& tokens, std::size_t& pos, bool interval, Qualifier& out);

// The type stored in syscolumns (coltype with its NOT NULL flag, collength, extended_id).
IfxType typeFromCatalog(int coltype, std::uint32_t collength, std::uint32_t extendedId);

}  // namespace ifxtest
