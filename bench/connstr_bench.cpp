// bench/connstr_bench.cpp
//
// The cost of a connection string by its number of attributes, which must grow linearly. Parse:
// the attribute list read and looked up the way a connect looks it up (every option's keywords,
// then the attributes nobody read). DriverConnect: the whole connect of the driver up to the
// socket, options and the warnings for unknown attributes included, against a port where
// nothing listens.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/zovalueparser.h"
#include "framework/baseenv.h"
#include "framework/baseoptions.h"
#include "informix/infconn.h"

namespace {

std::string attributes(std::int64_t count)
{
    std::string text = "DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=1;SRVR=ol_test;DB=testdb;UID=u;PWD=p";
    for (std::int64_t i = 0; i < count; ++i)
        text += ";Attribute" + std::to_string(i) + "=value" + std::to_string(i);
    return text;
}

void Parse(benchmark::State& state)
{
    const std::string text = attributes(state.range(0));
    for (auto _ : state) {
        ZoValueParser parser(text, ';', false);
        parser.setQuoteChars('\0', '\0', '\0');
        parser.parse();
        for (const BaseOptionRow& row : commonOptionTable()) {
            const std::string* value = nullptr;
            if (row.longKey)
                parser.takeEitherValue(row.longKey, row.shortKey ? row.shortKey : "", value);
        }
        std::size_t unused = 0;
        while (parser.nextUnusedKey())
            ++unused;
        benchmark::DoNotOptimize(unused);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(Parse)->Arg(1000)->Arg(4000)->Arg(16000)->Complexity(benchmark::oN);

void DriverConnect(benchmark::State& state)
{
    std::string text = attributes(state.range(0));
    for (auto _ : state) {
        BaseEnv environment{installedDriver()};
        InfConnection connection{environment};
        char out[256];
        SQLSMALLINT length = 0;
        benchmark::DoNotOptimize(connection.driverConnect(nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                                                          reinterpret_cast<SQLCHAR*>(out), sizeof out, &length,
                                                          SQL_DRIVER_NOPROMPT));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(DriverConnect)
    ->RangeMultiplier(4)
    ->Range(250, 16000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
