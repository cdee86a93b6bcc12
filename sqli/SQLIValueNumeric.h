// sqli/SQLIValueNumeric.h
//
// DECIMAL, MONEY and INT8 values between their wire forms and the in-memory records of
// SQLIValue.h. A DECIMAL travels as an exponent byte (the count of base-100 digits before the
// point, offset by 64, top bit set for a positive value) followed by base-100 digit bytes; a
// negative value is the complement of its digits. The decoders check every byte they are given
// and never read past the count; the tuple decoder (SQLIValueTuple.cpp) bounds the count.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sqli/SQLIValue.h"

class SQLICommunication;

// A non-NULL wire DECIMAL (the exponent byte is not 0) of `size` bytes, exponent byte
// included, into a record. False when a digit byte is above 99 or the digits do not fit.
bool decodeDecimal(const std::uint8_t* bytes, std::size_t size, SQLIDecimal& out);

// The bind data of a DECIMAL or MONEY value: digit count, fraction digits, u16 length, the
// exponent byte and the digit bytes, a pad byte when the length is odd. The record is first
// normalised (leading and trailing zero digits dropped), so the last digit written is never 0.
// A record out of range (digits above 99, too many digits, an exponent outside -64 to 63)
// writes nothing and keeps SQLI_PROTOCOL_ERROR in the buffer.
void putDecimalBind(SQLICommunication& comm, const SQLIDecimal& value);

// Wire INT8 (s16 sign, u32 low half, u32 high half, big-endian) to and from the record.
void decodeInt8(const std::uint8_t* bytes, SQLIInt8& out);
void putInt8Bind(SQLICommunication& comm, const SQLIInt8& value);

// Big-endian readers of tuple bytes.
inline std::uint16_t loadU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
inline std::uint32_t loadU32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
