// informix/inftypeinfo.cpp
//
// The SQL types a connection offers (SQLGetTypeInfo, SQLBindParameter), built at every connect
// from fixed row sets: the types of every server, those of version 9 and later, the extended
// types (LVARCHAR as long as the server allows), and the INTERVAL types unless the connection
// turned them off. Finding a row by its local type name never depends on what the connection
// offers: a column of a type left out of the table is still described by its own row.
#include <iterator>

#include "foundation/zomemory.h"

#include "informix/infconn.h"
#include "resources/tzmessageids.h"

namespace {
constexpr std::uint8_t kCase = kTypeCaseSensitive;

// Builds one table entry at compile time. The last three arguments default to 0, so rows without a
// scale or an interval precision leave them out. The bare numbers in the tables are ODBC's:
// nullable is 1, or 0 for the serial types, and searchable is 3 for the character types that also
// take LIKE, 2 for those that do not, 0 for the large types.
constexpr BaseTypeInfoEntry row(const char* name, std::uint16_t id, std::int16_t sqlType, std::int32_t size,
                                const char* prefix, const char* suffix, std::uint16_t createParams,
                                std::int16_t nullable, std::int16_t searchable, std::uint8_t flags,
                                std::int16_t minScale = 0, std::int16_t maxScale = 0, std::int16_t interval = 0)
{
    // The braces fill the entry by position, so this order has to follow the order of
    // BaseTypeInfoEntry's members. Several neighbours are small integers, and two of them swapped
    // could still compile.
    return {name,     id,         sqlType, size,     prefix,   suffix,  createParams,
            nullable, searchable, flags,   minScale, maxScale, interval};
}

// An INTERVAL row is quoted with plain apostrophes, is nullable and has a fixed scale, so the one
// scale argument serves as both minimum and maximum. The leading precision of 9 goes into the
// entry's last field.
constexpr BaseTypeInfoEntry interval(const char* name, std::uint16_t id, std::int16_t sqlType, std::int32_t size,
                                     std::int16_t scale = 0,
                                     std::uint16_t createParams = kMsgCreateParamsLeadingPrecision,
                                     std::int16_t precision = 9)
{
    return row(name, id, sqlType, size, "'", "'", createParams, 1, 2, 0, scale, scale, precision);
}

// Every server.
constexpr BaseTypeInfoEntry kBaseTypes[] = {
    row("CHAR", kMsgTypeChar, 1, 32766, "'", "'", kMsgCreateParamsLength, 1, 3, kCase),
    row("NCHAR", kMsgTypeNchar, 1, 32766, "'", "'", kMsgCreateParamsLength, 1, 3, kCase),
    row("BYTE", kMsgTypeByte, -4, 2147483647, "{b ", "}", 0, 1, 0, 0),
    row("TEXT", kMsgTypeText, -1, 2147483647, "'", "'", 0, 1, 0, 0),
    row("DECIMAL", kMsgTypeDecimal, 3, 32, nullptr, nullptr, kMsgCreateParamsPrecisionScale, 1, 2, 0, 0, 32),
    row("MONEY", kMsgTypeMoney, 3, 32, nullptr, nullptr, kMsgCreateParamsPrecisionScale, 1, 2, kTypeFixedPrecisionScale,
        0, 32),
    row("INTEGER", kMsgTypeInteger, 4, 10, nullptr, nullptr, 0, 1, 2, 0),
    row("SERIAL", kMsgTypeSerial, 4, 10, nullptr, nullptr, 0, 0, 2, kTypeAutoUnique),
    row("SMALLINT", kMsgTypeSmallint, 5, 5, nullptr, nullptr, 0, 1, 2, 0),
    row("SMALLFLOAT", kMsgTypeSmallfloat, 7, 7, nullptr, nullptr, 0, 1, 2, 0),
    row("FLOAT", kMsgTypeFloat, 8, 15, nullptr, nullptr, 0, 1, 2, 0),
    row("DATE", kMsgTypeDate, 91, 10, "{d '", "'}", 0, 1, 2, 0),
    row("DATETIME YEAR TO FRACTION(5)", kMsgTypeDatetimeYearToFraction, 93, 25, "{ts '", "'}", 0, 1, 2, 0, 5, 5),
    row("DATETIME YEAR TO SECOND", kMsgTypeDatetimeYearToSecond, 93, 19, "{ts '", "'}", 0, 1, 2, 0),
    row("DATETIME YEAR TO DAY", kMsgTypeDatetimeYearToDay, 91, 10, "'", "'", 0, 1, 2, 0),
    row("DATETIME HOUR TO SECOND", kMsgTypeDatetimeHourToSecond, 92, 8, "{t '", "'}", 0, 1, 2, 0),
    row("DATETIME HOUR TO FRACTION(5)", kMsgTypeDatetimeHourToFraction, 92, 8, "{t '", "'}", 0, 1, 2, 0, 5, 5),
};

// Servers of version 9 and later.
constexpr BaseTypeInfoEntry kVersion9Types[] = {
    row("VARCHAR", kMsgTypeVarchar, 12, 254, "'", "'", kMsgCreateParamsMaxLength, 1, 3, kCase),
    row("NVARCHAR", kMsgTypeNvarchar, 12, 254, "'", "'", kMsgCreateParamsMaxLength, 1, 3, kCase),
};

// The extended types; kLongLvarchar replaces the LVARCHAR row from 9.40 on.
constexpr std::size_t kLvarcharRow = 2;
// The order matters here: LVARCHAR has to stay at index kLvarcharRow, because buildTypeInfoTable
// overwrites the row at that place.
constexpr BaseTypeInfoEntry kExtendedTypes[] = {
    row("BLOB", kMsgTypeBlob, -4, 2147483647, nullptr, nullptr, 0, 1, 0, 0),
    row("CLOB", kMsgTypeClob, -1, 2147483647, "'", "'", 0, 1, 0, 0),
    row("LVARCHAR", kMsgTypeLvarchar, 12, 2048, "'", "'", 0, 1, 3, kCase),
    row("INT8", kMsgTypeInt8, -5, 19, nullptr, nullptr, 0, 1, 2, 0),
    row("SERIAL8", kMsgTypeSerial8, -5, 19, nullptr, nullptr, 0, 0, 2, kTypeAutoUnique),
    row("BOOLEAN", kMsgTypeBoolean, -7, 1, "{l ", "}", 0, 1, 2, 0),
};
// Stops the build when a row is added or moved ahead of LVARCHAR, which would otherwise make the
// 9.40 replacement overwrite another type.
static_assert(kExtendedTypes[kLvarcharRow].localTypeNameId == kMsgTypeLvarchar);
// Besides the larger size, this row asks for a maximum length as its create parameter, which the
// 2048-byte row does not.
constexpr BaseTypeInfoEntry kLongLvarchar =
    row("LVARCHAR", kMsgTypeLvarchar, 12, 32739, "'", "'", kMsgCreateParamsMaxLength, 1, 3, kCase);

// The sizes follow from a leading field of 9 digits, plus 3 for each further field (separator and
// two digits) and 6 for FRACTION(5). DAY TO SECOND is 9 + 3 + 3 + 3 = 18, and DAY TO FRACTION(5)
// is 18 + 6 = 24. Those two share SQL type 110, and other pairs share theirs too, so the SQL type
// does not identify a row; the type name id does. FRACTION TO FRACTION(5) has no leading precision
// to choose, so it passes 0 for the create parameter and the precision.
constexpr BaseTypeInfoEntry kIntervalTypes[] = {
    interval("INTERVAL YEAR() TO YEAR", kMsgTypeIntervalYearToYear, 101, 9),
    interval("INTERVAL YEAR() TO MONTH", kMsgTypeIntervalYearToMonth, 107, 12),
    interval("INTERVAL MONTH() TO MONTH", kMsgTypeIntervalMonthToMonth, 102, 9),
    interval("INTERVAL DAY() TO DAY", kMsgTypeIntervalDayToDay, 103, 9),
    interval("INTERVAL DAY() TO HOUR", kMsgTypeIntervalDayToHour, 108, 12),
    interval("INTERVAL DAY() TO MINUTE", kMsgTypeIntervalDayToMinute, 109, 15),
    interval("INTERVAL DAY() TO SECOND", kMsgTypeIntervalDayToSecond, 110, 18),
    interval("INTERVAL DAY() TO FRACTION(5)", kMsgTypeIntervalDayToFraction, 110, 24, 5),
    interval("INTERVAL HOUR() TO HOUR", kMsgTypeIntervalHourToHour, 104, 9),
    interval("INTERVAL HOUR() TO MINUTE", kMsgTypeIntervalHourToMinute, 111, 12),
    interval("INTERVAL HOUR() TO SECOND", kMsgTypeIntervalHourToSecond, 112, 15),
    interval("INTERVAL HOUR() TO FRACTION(5)", kMsgTypeIntervalHourToFraction, 112, 21, 5),
    interval("INTERVAL MINUTE() TO MINUTE", kMsgTypeIntervalMinuteToMinute, 105, 9),
    interval("INTERVAL MINUTE() TO SECOND", kMsgTypeIntervalMinuteToSecond, 113, 12),
    interval("INTERVAL MINUTE() TO FRACTION(5)", kMsgTypeIntervalMinuteToFraction, 113, 18, 5),
    interval("INTERVAL SECOND() TO SECOND", kMsgTypeIntervalSecondToSecond, 106, 9),
    interval("INTERVAL SECOND() TO FRACTION(5)", kMsgTypeIntervalSecondToFraction, 106, 15, 5),
    interval("INTERVAL FRACTION TO FRACTION(5)", kMsgTypeIntervalFractionToFraction, 106, 6, 5, 0, 0),
};

// kLongLvarchar is not counted, since it takes the place of a row and never adds one.
constexpr std::size_t kTypeCount =
    std::size(kBaseTypes) + std::size(kVersion9Types) + std::size(kExtendedTypes) + std::size(kIntervalTypes);
// The sets hold 17 + 2 + 6 + 18 = 43 rows. Only the total is checked: a duplicated id together
// with a forgotten one would pass.
static_assert(kTypeCount == 43, "one row per local type name, kMsgTypeChar to kMsgTypeNvarchar");

// kSetSizes gives the lengths of these arrays by the same index, so a set added or moved here
// needs the same change there.
const BaseTypeInfoEntry* const kSets[] = {kBaseTypes, kVersion9Types, kExtendedTypes, kIntervalTypes};
constexpr std::size_t kSetSizes[] = {std::size(kBaseTypes), std::size(kVersion9Types), std::size(kExtendedTypes),
                                     std::size(kIntervalTypes)};
}  // namespace

// Looks a type up in the fixed sets alone, whatever the server's version. The entry returned is
// static, so the pointer stays valid across connects.
const BaseTypeInfoEntry* infTypeInfoOf(std::uint16_t localTypeNameId)
{
    // Has to come before the loop, which would otherwise find the 2048-byte LVARCHAR row in
    // kExtendedTypes.
    if (localTypeNameId == kLongLvarchar.localTypeNameId)
        return &kLongLvarchar;
    for (std::size_t set = 0; set < std::size(kSets); ++set)
        for (std::size_t i = 0; i < kSetSizes[set]; ++i)
            if (kSets[set][i].localTypeNameId == localTypeNameId)
                return &kSets[set][i];
    // Null means that the id belongs to no row of any set.
    return nullptr;
}

// Reads driverFlags_ and serverVersion_, so both must be set for the current server before the
// call. Returns 0, or 1 after reporting that memory ran out.
int InfConnection::buildTypeInfoTable()
{
    try {
        // Empties the table first, so that a second connect on the same object does not list its
        // types twice.
        typeInfo_.clear();
        // Room for all 43 rows at once, so the inserts below need not grow the table.
        typeInfo_.reserve(kTypeCount);
        typeInfo_.insert(typeInfo_.end(), std::begin(kBaseTypes), std::end(kBaseTypes));
        if (driverFlags_ & kInfServer9) {
            typeInfo_.insert(typeInfo_.end(), std::begin(kVersion9Types), std::end(kVersion9Types));
            // The extended rows start here, after 17 + 2 = 19 others, so LVARCHAR lands at 19 + 2
            // = 21. Taking the size before the insert keeps this right when the earlier sets
            // change.
            const std::size_t first = typeInfo_.size();
            typeInfo_.insert(typeInfo_.end(), std::begin(kExtendedTypes), std::end(kExtendedTypes));
            if (serverVersion_.atLeast(9, 40))
                typeInfo_[first + kLvarcharRow] = kLongLvarchar;
        }
        // Independent of the server 9 test: an older server with this flag set gets the 17 base
        // rows and the 18 INTERVAL rows.
        if (driverFlags_ & kInfIntervalsSupported)
            typeInfo_.insert(typeInfo_.end(), std::begin(kIntervalTypes), std::end(kIntervalTypes));
        return 0;
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return 1;
    }
}

// Pointers into typeInfo_ last only until the table is built again, so callers should not keep
// them across a connect.
const BaseTypeInfoEntry* InfConnection::findTypeInfo(std::uint16_t localTypeNameId) const
{
    // The connection's own rows go first because they carry its limits: a 9.30 server's LVARCHAR
    // is found here with 2048, while the fixed lookup would answer 32739.
    for (const BaseTypeInfoEntry& entry : typeInfo_)
        if (entry.localTypeNameId == localTypeNameId)
            return &entry;
    // Reached for a type the connection does not offer, such as an INTERVAL column while those
    // types are turned off. The answer is null only for an id that no set knows.
    return infTypeInfoOf(localTypeNameId);
}
