// bench/sqltoc_bench.cpp
//
// One fetched row of six columns through the conversion engine, as the fetch hands each bound
// column to it: an INTEGER into SQL_C_SLONG, a DECIMAL as text, a VARCHAR as narrow text and as
// UTF-16, a DATETIME's text into a timestamp structure and a FLOAT into SQL_C_DOUBLE. The
// fetch's budget is 0.35 microseconds for such a row, of which the engine must take a small part
// and allocate nothing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/baseenv.h"
#include "framework/basestmt.h"
#include "framework/basestring.h"
#include "statement/baseconvert.h"
#include "statement/basevalue.h"

namespace {
class BenchStatement : public BaseStatement {
public:
    using BaseStatement::BaseStatement;
};

class BenchConnection : public BaseConnection {
public:
    using BaseConnection::BaseConnection;
    std::unique_ptr<BaseStatement> allocateStatement() override { return nullptr; }
    std::string loadDriverString(std::uint32_t) override { return {}; }
    int releaseSession() override { return 0; }
    void useUtf8() { narrowEncoding_ = ZoTextEncoding::Utf8; }
};

class BenchDriver : public BaseDriver {
public:
    int driverIndex() const override { return 7; }
    std::unique_ptr<BaseConnection> newConnection(BaseEnv& environment) const override
    {
        return makeOrReport<BenchConnection>(environment);
    }
};

void describe(BaseIRD& ird, SQLSMALLINT column, SQLSMALLINT type, SQLULEN size, SQLSMALLINT scale)
{
    BaseIRDRecord& record = *ird.irdRecord(column);
    record.setType(type);
    record.length = size;
    record.precision = static_cast<SQLSMALLINT>(size);
    record.scale = scale;
}

void RowOfSixColumns(benchmark::State& state)
{
    static const BenchDriver driver;
    BaseEnv environment(driver);
    BenchConnection connection(environment);
    connection.useUtf8();
    BenchStatement statement(connection);
    BaseIRD& ird = statement.ird();
    ird.setRecordCount(6);
    describe(ird, 1, SQL_INTEGER, 10, 0);
    describe(ird, 2, SQL_DECIMAL, 12, 2);
    describe(ird, 3, SQL_VARCHAR, 40, 0);
    describe(ird, 4, SQL_VARCHAR, 40, 0);
    describe(ird, 5, SQL_TYPE_TIMESTAMP, 25, 5);
    describe(ird, 6, SQL_DOUBLE, 15, 0);

    const std::int32_t integer = 123456;
    NumericDigits decimal{};
    decimal.exponent = 5;
    decimal.digitCount = 7;
    std::memcpy(decimal.digits, "1234567", 7);
    const std::string name = "Hans M\xC3\xBCller";
    const std::string stamp = "2009-03-01 10:20:30.12345";
    const double real = 3.14159265358979;

    std::int32_t outInteger = 0;
    char outDecimal[32], outName[64];
    char16_t outWide[64];
    SQL_TIMESTAMP_STRUCT outStamp{};
    double outReal = 0;
    SQLLEN lengths[6] = {};
    for (auto _ : state) {
        BaseOutString c1(&outInteger, 4, &lengths[0]);
        convertColumnValue(statement, 1, SQL_C_SLONG, c1, &integer, sizeof integer, VK_INTEGER);
        BaseOutString c2(outDecimal, sizeof outDecimal, &lengths[1]);
        convertColumnValue(statement, 2, SQL_C_CHAR, c2, &decimal, sizeof decimal, VK_NUMERIC);
        BaseOutString c3(outName, sizeof outName, &lengths[2]);
        convertColumnValue(statement, 3, SQL_C_CHAR, c3, name.data(), name.size(), VK_CHAR);
        BaseOutString c4(outWide, sizeof outWide, &lengths[3], nullptr, 2);
        convertColumnValue(statement, 4, SQL_C_WCHAR, c4, name.data(), name.size(), VK_CHAR);
        BaseOutString c5(&outStamp, sizeof outStamp, &lengths[4]);
        convertColumnValue(statement, 5, SQL_C_TYPE_TIMESTAMP, c5, stamp.data(), stamp.size(), VK_CHAR);
        BaseOutString c6(&outReal, sizeof outReal, &lengths[5]);
        convertColumnValue(statement, 6, SQL_C_DOUBLE, c6, &real, sizeof real, VK_DOUBLE);
        benchmark::DoNotOptimize(lengths);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(RowOfSixColumns);
}  // namespace

BENCHMARK_MAIN();
