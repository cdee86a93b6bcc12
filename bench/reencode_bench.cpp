// bench/reencode_bench.cpp
//
// Re-encoding one fetched row of six text columns into the application's buffers, as the fetch
// path does for every row: the connection's UTF-8 text into SQL_C_WCHAR buffers (mostly ASCII,
// one column with accents, one with CJK) and into SQL_C_CHAR of a legacy code page. The target
// for the whole row is 0.35 microseconds; diagnostics lists are as in a call, one per row.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "foundation/ucnvconv.h"
#include "foundation/ucnvmib.h"
#include "foundation/zoerror.h"
#include "framework/basereencode.h"

namespace {
// The kinds of a side: wide text (VK_WCHAR) or narrow text (VK_CHAR).
constexpr bool kWide = true;
constexpr bool kNarrow = false;

const std::array<std::string, 6> kRow = {
    "10042",
    "Customer name here",
    "Main Street 17",
    "Stra\xc3\x9f"
    "e am M\xc3\xbchlbach",
    "2026-12-19",
    "\xe5\x8c\x97\xe4\xba\xac\xe5\xb8\x82",
};

const std::array<std::string, 6> kAsciiRow = {
    "10042", "Customer name here", "Main Street 17", "Strasse am Muehlbach", "2026-12-19", "Beijing",
};

void Row(benchmark::State& state, bool target, ZoTextEncoding internal, std::int32_t codePage,
         const std::array<std::string, 6>& row = kRow)
{
    ZoErrorList list;
    ZoErrorListScope scope(&list);
    CharConverterSet set;
    set.initCaches(31);
    ReencodeSides sides;
    sides.encoding.internal = internal;
    sides.sourceWide = false;
    sides.targetWide = target;
    std::array<char, 128> buffers[6];
    for (auto _ : state) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            ReencodeBuffer out{buffers[i].data(), buffers[i].size()};
            reencodeTextOut(sides, row[i].data(), static_cast<SQLLEN>(row[i].size()), out, set, codePage);
            benchmark::DoNotOptimize(out.length);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void Utf8ToWide(benchmark::State& state) { Row(state, kWide, ZoTextEncoding::Utf8, kMibUtf8); }
void AsciiToWide(benchmark::State& state) { Row(state, kWide, ZoTextEncoding::Utf8, kMibUtf8, kAsciiRow); }
void Utf8Copy(benchmark::State& state) { Row(state, kNarrow, ZoTextEncoding::Utf8, kMibUtf8); }
void Utf8ToGb18030(benchmark::State& state)
{
    // The application's narrow side in GB18030 while the connection keeps UTF-8.
    Row(state, kNarrow, ZoTextEncoding::Utf8, kMibGb18030);
}
BENCHMARK(Utf8ToWide);
BENCHMARK(AsciiToWide);
BENCHMARK(Utf8Copy);
BENCHMARK(Utf8ToGb18030);
}  // namespace

BENCHMARK_MAIN();
