// statement/basenumeric.h
//
// SQL_C_NUMERIC values: the structure's 128-bit binary integer and the engine's decimal digits,
// in both directions. Fetched numbers are fitted to the structure's 39 digits, to the precision
// and scale the application set on its descriptor, and to the UsePositiveScale setting.
#pragma once

#include <sqltypes.h>

#include <cstddef>
#include <cstdint>

#include "statement/basevalue.h"

static_assert(sizeof(SQL_NUMERIC_STRUCT) == 19);

// 2^128 - 1 has 39 digits.
constexpr int kNumericStructDigits = 39;

// The value's decimal digits, most significant first, no leading zeros ("0" for zero), and a
// terminator; returns their number.
std::size_t numericValueToDigits(const unsigned char (&value)[16], char (&text)[kNumericStructDigits + 1]) noexcept;
// `count` decimal digits into the value; 0, or 1 after 22003 when they exceed 2^128 - 1.
int digitsToNumericValue(const char* digits, std::size_t count, unsigned char (&value)[16]) noexcept;

// A precision and scale the application set on its descriptor record.
struct NumericPrecisionScale {
    int precision;
    int scale;
};

// An application's structure as digits. The scale is the descriptor's when the application set
// one (`descriptorScale`), else the structure's own; the structure's precision is not used.
void numericStructToDigits(const SQL_NUMERIC_STRUCT& value, const int* descriptorScale, NumericDigits& digits) noexcept;

// A fetched number (digits asked for as they are) into the structure: the digits' precision and
// scale, or the descriptor's when the application set them. 0, or 1 after 22003 (too many
// digits for 128 bits or for the descriptor's precision); 01S07 when digits were dropped.
int digitsToNumericStruct(const NumericDigits& digits, bool usePositiveScale, const NumericPrecisionScale* descriptor,
                          SQL_NUMERIC_STRUCT& value) noexcept;

// Any scalar value into the structure through its digits; `resultLength` gets 19.
int convertToNumericStruct(const ConversionContext& context, int sourceKind, const void* data, std::size_t length,
                           int scale, bool usePositiveScale, const NumericPrecisionScale* descriptor, void* target,
                           std::size_t* resultLength) noexcept;
