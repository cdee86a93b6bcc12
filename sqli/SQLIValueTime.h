// sqli/SQLIValueTime.h
//
// DATETIME and INTERVAL values on the wire. Both travel like a DECIMAL whose point sits after
// the seconds: an exponent byte naming the unit of the first digit byte (199 the hundreds of
// the year, 198 the year's last two digits, 197 month, 196 day, 195 hour, 194 minute, 193
// second, 192 to 190 the pairs of fraction digits), then one base-100 byte per unit. An
// INTERVAL's leading field may take several bytes above its unit, and a negative interval is
// the complement of its bytes. The bind form declares exactly the bytes it writes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sqli/SQLIValue.h"

class SQLICommunication;

// The parts of a qualifier (the low 16 bits of an SQLIQualifier).
struct SQLIQualifierParts {
    unsigned digits, start, end;
};
constexpr SQLIQualifierParts sqliQualifierParts(std::uint32_t qualifier)
{
    return {(qualifier >> 8) & 0xFF, (qualifier >> 4) & 0xF, qualifier & 0xF};
}

// The exponent-byte unit of the last byte of a qualifier unit's field (YEAR 198, FRACTION(5) 190).
unsigned sqliWireUnit(unsigned qualifierUnit);

// A non-NULL wire DATETIME (exponent byte and digit bytes, `size` bytes in all) into the
// decoded form; units the bytes do not carry keep 1200-01-01 00:00:00.
void decodeDateTime(const std::uint8_t* bytes, std::size_t size, SQLIDateTime& out);

// The text of a non-NULL wire INTERVAL under its qualifier, such as "-100 02:03:04" or
// "12-03": the leading field in full, then the fields to the end unit, a fraction cut to its
// digits. Returns the length written (NUL-terminated, at most capacity - 1 bytes, cut when the
// text is longer), or -1 for bytes that do not form an interval of the qualifier.
std::int32_t formatDateTimeText(std::uint32_t qualifier, const std::uint8_t* bytes, std::size_t size, char* out,
                                std::size_t capacity);

// The bind data of a DATETIME or INTERVAL value: u16 qualifier, u16 length L, L bytes (the
// exponent byte and one byte per unit from start to end), a pad byte when L is odd. A
// qualifier or field the wire form cannot carry writes nothing and keeps SQLI_PROTOCOL_ERROR.
void putDateTimeBind(SQLICommunication& comm, const SQLIDateTime& value, std::uint32_t qualifier);
void putIntervalBind(SQLICommunication& comm, const SQLIInterval& value, std::uint32_t qualifier);
