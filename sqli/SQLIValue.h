// sqli/SQLIValue.h
//
// The values an SQLI statement exchanges with the Informix driver: the server's type codes and
// length qualifiers, the in-memory forms of each type, one described column or parameter
// (SQLIValue) and a set of them (SQLIValueSet). A statement's description fills result entries;
// tuple decoding (SQLIValueTuple.h) writes each fetched column into the buffer the driver
// attached, never past the capacity the driver gave; the bind element (SQLIValueBind.h) reads
// the driver's parameter entries. Data and indicator buffers belong to the driver.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sqli/SQLIKeptText.h"
#include "sqli/UxSQLI.h"

// The low byte of a type word; the high byte carries the flags below.
enum class SQLITypeCode : std::uint16_t {
    SQLI_TYPE_CHAR = 0,
    SQLI_TYPE_SMALLINT = 1,
    SQLI_TYPE_INTEGER = 2,
    SQLI_TYPE_FLOAT = 3,
    SQLI_TYPE_SMALLFLOAT = 4,
    SQLI_TYPE_DECIMAL = 5,
    SQLI_TYPE_SERIAL = 6,
    SQLI_TYPE_DATE = 7,
    SQLI_TYPE_MONEY = 8,
    SQLI_TYPE_DATETIME = 10,
    SQLI_TYPE_BYTE = 11,
    SQLI_TYPE_TEXT = 12,
    SQLI_TYPE_VARCHAR = 13,
    SQLI_TYPE_INTERVAL = 14,
    SQLI_TYPE_NCHAR = 15,
    SQLI_TYPE_NVARCHAR = 16,
    SQLI_TYPE_INT8 = 17,
    SQLI_TYPE_SERIAL8 = 18,
    SQLI_TYPE_EXTENDED_VARIABLE = 40,  // an extended type of variable length
    SQLI_TYPE_EXTENDED_FIXED = 41,  // an extended type of fixed length
    SQLI_TYPE_LVARCHAR = 43,
    SQLI_TYPE_SMART_LOB = 44,  // BLOB or CLOB, in bind and result-types elements
    SQLI_TYPE_BOOLEAN = 45,
    SQLI_TYPE_DISTINCT = 0x800,  // flag: a distinct type, whose source type applies
};
using enum SQLITypeCode;

constexpr std::uint16_t kSQLITypeCodeMask = 0x00FF;
constexpr std::uint16_t kSQLITypeNotNull = 0x0100;
constexpr std::uint16_t kSQLITypeDistinct = static_cast<std::uint16_t>(SQLI_TYPE_DISTINCT);

constexpr std::uint16_t sqliWord(SQLITypeCode code) { return static_cast<std::uint16_t>(code); }
constexpr SQLITypeCode sqliTypeOf(std::uint16_t typeWord)
{
    return static_cast<SQLITypeCode>(typeWord & kSQLITypeCodeMask);
}

// Extended type ids of types 40 and 41.
constexpr std::uint32_t kSQLIExtendedLvarchar = 1;
constexpr std::uint32_t kSQLIExtendedBoolean = 5;
constexpr std::uint32_t kSQLIExtendedBlob = 10;
constexpr std::uint32_t kSQLIExtendedClob = 11;

// The encoded length of DECIMAL and MONEY: precision << 8 | scale (255: a floating decimal);
// of DATETIME and INTERVAL: digits << 8 | start unit << 4 | end unit.
constexpr std::uint32_t sqliDecimalLength(unsigned precision, unsigned scale) { return precision << 8 | scale; }
constexpr std::uint32_t sqliQualifier(unsigned digits, unsigned start, unsigned end)
{
    return digits << 8 | start << 4 | end;
}
constexpr unsigned kSQLIUnitYear = 0, kSQLIUnitMonth = 2, kSQLIUnitDay = 4, kSQLIUnitHour = 6, kSQLIUnitMinute = 8,
                   kSQLIUnitSecond = 10, kSQLIUnitFraction1 = 11, kSQLIUnitFraction5 = 15;

// ---- In-memory forms (machine byte order)

// DECIMAL and MONEY: a base-100 mantissa with `exponent` digits before the point.
struct SQLIDecimal {
    static constexpr std::size_t kDigitLimit = 40;
    std::int16_t exponent;
    std::int16_t sign;  // 1 positive, 0 negative
    std::int16_t digitCount;  // base-100 digits used
    std::uint8_t digits[kDigitLimit];  // each 0 to 99
};
static_assert(sizeof(SQLIDecimal) == 46);

// DATETIME. Decoded, `tail` is the exponent byte of the wire value; to bind, the low 16 bits of
// the column's qualifier.
struct SQLIDateTime {
    std::uint16_t year;
    std::uint8_t month, day, hour, minute, second, spare;
    std::uint32_t fraction;  // nanoseconds
    std::uint32_t tail;
};
static_assert(sizeof(SQLIDateTime) == 16);

// INTERVAL parameters: every field in full, so a leading field of any width and a negative
// interval can be sent. Fetched intervals come as text (SQLIValueTime.h).
struct SQLIInterval {
    std::uint16_t qualifier;  // the low 16 bits of the qualifier
    std::uint8_t negative;  // 1 for a negative interval
    std::uint8_t spare;
    std::uint32_t year, month, day, hour, minute, second;  // only the leading one may exceed its range
    std::uint32_t fraction;  // nanoseconds
};
static_assert(sizeof(SQLIInterval) <= 48);

// INT8 and SERIAL8: the magnitude's halves and the sign (1, -1; 0 only as the NULL mark).
struct SQLIInt8 {
    std::uint32_t low, high;
    std::int16_t sign;
    bool operator==(const SQLIInt8&) const = default;
};

constexpr std::size_t kSQLIByteTextDescriptorSize = 56;
constexpr std::size_t kSQLISmartLobHandleSize = 72;

// What the session told about its server, taken by every statement operation.
struct SQLIServerTraits {
    bool floatSwap = false;  // floats arrive in the other byte order
    bool version92 = false;  // fetch requests carry a trailing u16 0
    bool version94 = false;  // LVARCHAR values up to 32739 bytes
    bool version951 = false;  // BOOLEAN columns in their short tuple form
};

// One described column or parameter.
struct SQLIValue {
    std::uint16_t typeWord = 0;  // SQLITypeCode with flags
    std::uint32_t length = 0;  // byte length or encoded qualifier
    void* data = nullptr;  // not owned: the driver's buffer
    std::size_t capacity = 0;  // bytes `data` holds; nothing is read or written past them
    std::int16_t* indicator = nullptr;  // not owned: -1 NULL, 0 a value
    bool truncated = false;  // decoding cut the value to the capacity, or had no room for it
    std::uint32_t extendedId = 0;
    std::uint32_t sourceType = 0;
    std::uint32_t tupleOffset = 0;  // offset in a row, with the description's adjustments
    std::uint32_t slot = 0;  // the bytes a fixed-size column takes in a row
    const void* lobData = nullptr;  // not owned: the bytes of a BYTE, TEXT, BLOB or CLOB parameter
    std::uint32_t lobLength = 0;
    SQLIKeptText name, typeName, ownerName;

    SQLITypeCode type() const { return sqliTypeOf(typeWord); }
    // The source type for a distinct type, else the extended type id.
    std::uint32_t effectiveId() const { return (typeWord & kSQLITypeDistinct) ? sourceType : extendedId; }
    bool isNull() const { return indicator && *indicator < 0; }
    // Type 11, 12, 40 or 41 whose effective id is BLOB or CLOB.
    bool isSmartLob() const;
    void setIndicator(std::int16_t value) const
    {
        if (indicator)
            *indicator = value;
    }
};

// The entries of a description or of the driver's parameters. At most 65535 entries.
class SQLIValueSet {
public:
    SQLIValueSet() = default;
    ~SQLIValueSet() { clear(); }
    SQLIValueSet(const SQLIValueSet&) = delete;
    SQLIValueSet& operator=(const SQLIValueSet&) = delete;

    // count fresh entries in place of the old ones: 0, SQLI_NO_MEMORY (reported), or
    // SQLI_PROTOCOL_ERROR for more than 65535.
    SQLIResult resize(std::size_t count);
    void clear();
    std::size_t count() const { return count_; }
    bool empty() const { return count_ == 0; }
    SQLIValue& operator[](std::size_t i) { return entries_[i]; }
    const SQLIValue& operator[](std::size_t i) const { return entries_[i]; }
    SQLIValue* begin() { return entries_; }
    SQLIValue* end() { return entries_ + count_; }
    const SQLIValue* begin() const { return entries_; }
    const SQLIValue* end() const { return entries_ + count_; }

private:
    SQLIValue* entries_ = nullptr;
    std::size_t count_ = 0;
};
