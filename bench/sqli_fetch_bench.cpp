// bench/sqli_fetch_bench.cpp
//
// The client's side of a fetch. DecodeTuple: one row of six typical columns decoded from memory
// into the driver's buffers, the work done per row once the reply is in. FetchRows: 10^5 rows
// read through a statement's cursor from the in-process test server, replies and decoding
// included. Neither allocates per row.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sqli/SQLICMDStatement.h"
#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIValueTuple.h"
#include "testserver/ifxtestserver.h"

namespace {

// Times row decoding alone and then a complete cursor read against a test server in the same
// process. Buffers supplies the memory in both cases: attach points each column of a value set at
// its own storage, and decoding writes there. The columns must therefore be described before
// attach is called, and the Buffers object must outlive their use.
struct Buffers {
    std::vector<std::vector<std::uint8_t>> data;
    std::vector<std::int16_t> indicators;
    void attach(SQLIValueSet& columns)
    {
        // Each column gets 64 bytes whatever its type. Both vectors are sized before the pointers
        // are taken, and calling attach again invalidates the pointers set earlier.
        data.assign(columns.count(), std::vector<std::uint8_t>(64));
        indicators.assign(columns.count(), 0);
        for (std::size_t i = 0; i < columns.count(); ++i) {
            columns[i].data = data[i].data();
            columns[i].capacity = data[i].size();
            columns[i].indicator = &indicators[i];
        }
    }
};

void DecodeTuple(benchmark::State& state)
{
    SQLIValueSet columns;
    columns.resize(6);
    const struct {
        SQLITypeCode type;
        std::uint32_t length, slot;
    } kColumns[] = {{SQLI_TYPE_INTEGER, 4, 4},      {SQLI_TYPE_CHAR, 4, 4},        {SQLI_TYPE_VARCHAR, 20, 21},
                    {SQLI_TYPE_DECIMAL, 0x0802, 5}, {SQLI_TYPE_DATETIME, 3594, 8}, {SQLI_TYPE_FLOAT, 8, 8}};
    for (std::size_t i = 0; i < 6; ++i) {
        columns[i].typeWord = static_cast<std::uint16_t>(kColumns[i].type);
        columns[i].length = kColumns[i].length;
        columns[i].slot = kColumns[i].slot;
    }
    Buffers buffers;
    buffers.attach(columns);
    // The values follow the order of kColumns, so the two must be changed together.
    const std::uint8_t row[] = {0,   0,   0,   42,  'a', 'b', 'c',  'd', 11, 'h', 'e', 'l',  'l', 'o',
                                ' ', 'w', 'o', 'r', 'l', 'd', 0xC3, 1,   23, 45,  60,  0xC7, 20,  24,
                                2,   29,  13,  45,  6,   0,   0,    0,   0,  0,   0,   0xF0, 0x3F};
    const SQLIServerTraits traits{.version92 = true, .version94 = true};
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeTuple(columns, row, sizeof row, traits));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DecodeTuple);

// Used both to generate the table and to check each read, so the two cannot drift apart.
constexpr int kRows = 100000;

// The server, login, table and prepared statement are set up once, outside the timed loop.
void FetchRows(benchmark::State& state)
{
    ifxtest::IfxTestServer server(ifxtest::IfxTestServer::Options{});
    server.start();
    SQLIClientAPI session;
    const std::string port = std::to_string(server.port());
    if (session.login("127.0.0.1", port.c_str(), "ol_test", "testdb", "informix", "informix", nullptr, 0) != SQLI_OK) {
        state.SkipWithError("login failed");
        // SkipWithError does not leave the function, so the return is needed to avoid using a
        // session without a login.
        return;
    }
    SQLICMDStatement statement;
    session.executeImmediate(&statement, "create table big (id integer, qty integer, code char(4), price decimal(8,2))",
                             0);
    // One recursive query generates all the rows, which avoids a separate insert for each. Row
    // 12345 gets qty 345 and price 123.45.
    session.executeImmediate(
        &statement,
        "insert into big with recursive n(x) as (select 1 union all select x + 1 from n where x < " +
            std::to_string(kRows) + ") select x, x % 1000, 'ab', x / 100.0 from n",
        0);
    session.prepareStatement(&statement, "select id, qty, code, price from big", 0);
    Buffers buffers;
    // Comes after prepareStatement, because attach sizes its storage by the number of result
    // columns.
    buffers.attach(statement.resultColumns());
    for (auto _ : state) {
        // Opening and closing the cursor in each iteration lets one prepared statement read the
        // table again from the start; both calls are part of the measured time.
        session.openCursor(&statement);
        int rows = 0;
        // Any code other than SQLI_OK ends the loop, an error as well as the end of the data. The
        // count check below tells a full read from a broken one, and also shows up a failed
        // insert.
        while (session.fetchNextRow(&statement) == SQLI_OK)
            ++rows;
        session.closeCursor(&statement);
        if (rows != kRows)
            state.SkipWithError("rows missing");
    }
    // Items are rows here, so the reported rate is rows per second.
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(FetchRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
