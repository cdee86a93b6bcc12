// bench/convert_bench.cpp
//
// The conversion workers per value, for the shapes a fetch hands them most: an INTEGER into
// SQL_C_SLONG, a DECIMAL's digits as text, a fetched DATETIME's text into a timestamp structure,
// a FLOAT as text and an interval literal into its structure. Each runs once per row and column
// of a fetch, whose budget is 0.35 microseconds for a row of six columns, so each must stay far
// below a tenth of that and never allocate.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string_view>

#include "statement/basedatetime.h"
#include "statement/baseinterval.h"
#include "statement/basescalar.h"

namespace {

const ConversionContext kContext{};

void IntegerToLong(benchmark::State& state)
{
    std::int32_t value = 123456;
    std::int32_t out = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        convertScalarValue(kContext, VK_INTEGER, &value, sizeof value, VK_INTEGER, &out, nullptr, 0, 0);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(IntegerToLong);

void DecimalToText(benchmark::State& state)
{
    NumericDigits value{};
    value.exponent = 5;
    value.digitCount = 7;
    std::memcpy(value.digits, "1234567", 7);
    char out[64];
    std::size_t length = 0;
    for (auto _ : state) {
        convertScalarValue(kContext, VK_NUMERIC, &value, sizeof value, VK_CHAR, out, &length, 63, 2);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(DecimalToText);

void DoubleToText(benchmark::State& state)
{
    double value = 3.14159265358979;
    char out[64];
    std::size_t length = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        convertScalarValue(kContext, VK_DOUBLE, &value, sizeof value, VK_CHAR, out, &length, 22, 0);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(DoubleToText);

void DateTimeTextToTimestamp(benchmark::State& state)
{
    constexpr std::string_view text = "2009-03-01 10:20:30.12345";
    SQL_TIMESTAMP_STRUCT out{};
    std::size_t length = 0;
    for (auto _ : state) {
        convertDateTimeValue(kContext, VK_CHAR, text.data(), text.size(), VK_TIMESTAMP, &out, &length, 0, 0);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(DateTimeTextToTimestamp);

void IntervalLiteral(benchmark::State& state)
{
    constexpr std::string_view text = "'-100 02:03:04.5'";
    SQL_INTERVAL_STRUCT out{};
    for (auto _ : state) {
        parseIntervalLiteral(kContext, SQL_IS_DAY_TO_SECOND, text, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(IntervalLiteral);

}  // namespace

BENCHMARK_MAIN();
