// sqli/SQLIValueTuple.h
//
// Tuple decoding: one fetched row, as the server laid it out for the statement's description,
// written column by column into the buffers the driver attached to the result entries. Fixed
// columns take their slot, variable ones (VARCHAR, LVARCHAR, BLOB, CLOB, BOOLEAN) the size their
// own bytes give; every size is checked against the bytes left in the row before it is used,
// and every store against the entry's capacity (SQLIValueText.h). Nothing is allocated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sqli/SQLIValue.h"

// Where a column's bytes lie in its row, and whether it is NULL.
struct SQLIColumnSpan {
    std::uint32_t offset;
    std::uint32_t length;
    bool null;
};

// Decodes a row of `length` bytes into the entries that have buffers (indicators are set for
// every entry that has one); with `spans` (one per entry) each column's span is kept there too.
// SQLI_OK, or SQLI_PROTOCOL_ERROR for a column type without a wire form or a row that ends
// before its columns do.
SQLIResult decodeTuple(SQLIValueSet& columns, const std::uint8_t* row, std::size_t length,
                       const SQLIServerTraits& traits, SQLIColumnSpan* spans = nullptr);
// The first half of decodeTuple: every column's span, nothing stored.
SQLIResult measureTuple(const SQLIValueSet& columns, const std::uint8_t* row, std::size_t length,
                        const SQLIServerTraits& traits, SQLIColumnSpan* spans);
// The second half: the measured row into the buffers and indicators.
SQLIResult storeTuple(SQLIValueSet& columns, const std::uint8_t* row, const SQLIColumnSpan* spans,
                      const SQLIServerTraits& traits);

// For a 9.51 server's rows: how many BOOLEAN columns of the row are NULL (each owes one byte
// after the row), or -1 when the row does not hold its columns.
std::int32_t countNullBooleans(const SQLIValueSet& columns, const std::uint8_t* row, std::size_t length,
                               const SQLIServerTraits& traits);

// The bytes a column takes in a row when it is the last one, or has a fixed size: DECIMAL,
// MONEY, DATETIME and INTERVAL from their precision or qualifier, BYTE and TEXT 56, INT8 10,
// BLOB and CLOB 76, BOOLEAN 6 (2 on a 9.51 server), any other its length. False for a type
// without a wire form.
bool sqliWireSize(const SQLIValue& wireEntry, SQLITypeCode resultType, const SQLIServerTraits& traits,
                  std::uint32_t& size);
