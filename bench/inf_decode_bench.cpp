// bench/inf_decode_bench.cpp
//
// The Informix driver's decoding of a fetched row into the conversion engine's forms, per row of
// six typical columns (INTEGER, CHAR, VARCHAR, DECIMAL, DATETIME, FLOAT), for C types that take
// the value as it is and for character output, which builds DECIMAL digits and DATETIME text.
// Nothing is allocated per value.
#include <benchmark/benchmark.h>

#include <sqlext.h>

#include <vector>

#include "informix/infdecode.h"
#include "sqli/SQLIValueTuple.h"

namespace {

// Measures turning column buffers that are already filled into values for the conversion engine.
// Row sets up six columns, points them at buffers it owns and decodes one fixed tuple into them in
// its constructor. decodeRow then calls decodeInfValue on those columns again and again, so tuple
// decoding stays outside the timing. The two registered benchmarks differ only in the C types they
// ask for.
struct Row {
    SQLIValueSet columns;
    std::vector<std::vector<std::uint8_t>> data;
    std::vector<std::int16_t> indicators;
    SQLSMALLINT sqlTypes[6] = {SQL_INTEGER, SQL_CHAR, SQL_VARCHAR, SQL_DECIMAL, SQL_TYPE_TIMESTAMP, SQL_DOUBLE};
    SQLSMALLINT nativeTypes[6] = {SQL_C_LONG,    SQL_C_CHAR,           SQL_C_CHAR,
                                  SQL_C_NUMERIC, SQL_C_TYPE_TIMESTAMP, SQL_C_DOUBLE};

    Row()
    {
        columns.resize(6);
        // slot is the column's size in the tuple description and capacity the size of the buffer
        // that receives it. The decoded form can need more room than the slot, as DECIMAL shows
        // with 46 bytes against 5.
        const struct {
            SQLITypeCode type;
            std::uint32_t length, slot;
            std::size_t capacity;
        } kColumns[] = {{SQLI_TYPE_INTEGER, 4, 4, 4},      {SQLI_TYPE_CHAR, 4, 4, 5},
                        {SQLI_TYPE_VARCHAR, 20, 21, 21},   {SQLI_TYPE_DECIMAL, 0x0802, 5, 46},
                        {SQLI_TYPE_DATETIME, 3594, 8, 16}, {SQLI_TYPE_FLOAT, 8, 8, 8}};
        data.resize(6);
        indicators.assign(6, 0);
        for (std::size_t i = 0; i < 6; ++i) {
            columns[i].typeWord = static_cast<std::uint16_t>(kColumns[i].type);
            columns[i].length = kColumns[i].length;
            columns[i].slot = kColumns[i].slot;
            data[i].assign(kColumns[i].capacity, 0);
            // The columns hold raw pointers into data and indicators. Both vectors get their final
            // size before this loop, since growing them later would leave the pointers dangling.
            columns[i].data = data[i].data();
            columns[i].capacity = data[i].size();
            columns[i].indicator = &indicators[i];
        }
        // The bytes must follow the order and types of kColumns; changing a column there means
        // changing them too.
        const std::uint8_t row[] = {0,   0,   0,   42,  'a', 'b', 'c',  'd', 11, 'h', 'e', 'l',  'l', 'o',
                                    ' ', 'w', 'o', 'r', 'l', 'd', 0xC3, 1,   23, 45,  60,  0xC7, 20,  24,
                                    2,   29,  13,  45,  6,   0,   0,    0,   0,  0,   0,   0xF0, 0x3F};
        decodeTuple(columns, row, sizeof row, SQLIServerTraits{.version92 = true, .version94 = true});
    }
};

// asText requests SQL_C_CHAR for all six columns; otherwise each column gets its entry in
// nativeTypes.
void decodeRow(benchmark::State& state, bool asText)
{
    Row row;
    for (auto _ : state) {
        for (std::size_t i = 0; i < 6; ++i) {
            // A fresh scratch and value for each column, so their construction is part of the
            // measured time.
            InfDecodeScratch scratch;
            InfDecodedValue value;
            benchmark::DoNotOptimize(decodeInfValue(row.columns[i], row.sqlTypes[i],
                                                    asText ? SQL_C_CHAR : row.nativeTypes[i], scratch, value));
            benchmark::DoNotOptimize(value);
        }
    }
    // One iteration counts as one item, so the reported rate is rows per second and not values.
    state.SetItemsProcessed(state.iterations());
}

void DecodeRowNative(benchmark::State& state) { decodeRow(state, false); }
void DecodeRowAsText(benchmark::State& state) { decodeRow(state, true); }
BENCHMARK(DecodeRowNative);
BENCHMARK(DecodeRowAsText);

}  // namespace

BENCHMARK_MAIN();
