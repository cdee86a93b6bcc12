// informix/infdecode.h
//
// Value decoding: a fetched column's Informix in-memory form (SQLIValue.h) becomes the form the
// conversion engine reads, as data, byte length and BaseValueKind. Text types hand over their
// buffer; numbers their bytes; DECIMAL, MONEY and INT8 a digit record; DATE a date record;
// DATETIME and INTERVAL their text. What needs building is built in a scratch area the caller
// owns (on its stack), so decoding a value never allocates.
#pragma once

#include <sqltypes.h>

#include <cstddef>

#include "sqli/SQLIValue.h"
#include "statement/basevalue.h"

// Room for the forms decoding builds; one per value, reused freely.
struct InfDecodeScratch {
    static constexpr std::size_t kTextSize = 48;
    union {
        NumericDigits digits;
        SQL_DATE_STRUCT date;
        char text[kTextSize];
    };
};

struct InfDecodedValue {
    const void* data = nullptr;
    std::size_t length = 0;
    int kind = VK_BINARY;
};

enum class InfDecodeResult {
    Value,
    Null,
    LargeObject,  // BYTE, TEXT, BLOB, CLOB: read from the server, not from the row
    Unsupported,  // a type the driver does not decode
    DateOutOfRange,  // a DATE outside the years 1 to 9999
};

// The digit record of a DECIMAL or MONEY value, as decodeInfValue gives it: a digit count
// outside the form reads as zero.
void infDecimalDigits(const SQLIDecimal& value, NumericDigits& out);
// The text the engine writes for a FLOAT value from its 15 significant digits (plainDoubleText),
// found the faster way for 1e-7 <= |value| < 1e15: its length, or 0 for a value outside that
// range (the engine's writer then decides) or a text over `limit`. `out` has room for 40
// characters, whatever the limit.
std::size_t infDoubleText(double value, char* out, std::size_t limit);
// The digit record of an INT8 or SERIAL8 value, as decodeInfValue gives it.
void infInt8Digits(const SQLIInt8& value, NumericDigits& out);

// Decodes the current row's value of `column`. `sqlType` is the column's described SQL type and
// `cType` the C type asked for (never SQL_C_DEFAULT): they choose the raw forms for SQL_C_BINARY
// and the DATETIME and INTERVAL texts. Reads no byte past the column's capacity.
InfDecodeResult decodeInfValue(const SQLIValue& column, SQLSMALLINT sqlType, SQLSMALLINT cType,
                               InfDecodeScratch& scratch, InfDecodedValue& out);
