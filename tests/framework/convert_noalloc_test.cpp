// tests/framework/convert_noalloc_test.cpp
//
// The conversion engine runs once for every row and bound column of a fetch, so the common
// values move into the application's buffers without a single allocation: numbers, dates, text
// in the same encoding, and text re-encoded into a buffer it fits (only a diagnostic, such as the
// warning of a cut, makes a record). This binary routes every allocation through the fault hook,
// which counts any attempt.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/zomemory.h"
#include "framework/basedesc.h"
#include "framework/basestring.h"
#include "statement/baseconvert.h"
#include "statement/basevalue.h"
#include "support/diagnostics_capture.h"
#include "support/fakes.h"

namespace {
TEST(ConvertAllocations, CommonValuesAllocateNothing)
{
    BaseEnv environment(fakeDriver());
    FakeConnection connection(environment);
    connection.setNarrowEncoding(ZoTextEncoding::Utf8);
    FakeStatement statement(connection);
    BaseIRD& ird = statement.ird();
    ASSERT_EQ(ird.setRecordCount(6), 0);
    const SQLSMALLINT types[] = {SQL_INTEGER,        SQL_DECIMAL, SQL_TYPE_DATE,
                                 SQL_TYPE_TIMESTAMP, SQL_VARCHAR, SQL_WVARCHAR};
    for (SQLSMALLINT column = 1; column <= 6; ++column) {
        ird.irdRecord(column)->setType(types[column - 1]);
        ird.irdRecord(column)->length = 40;
        ird.irdRecord(column)->precision = 10;
        ird.irdRecord(column)->scale = column == 2 ? 2 : 0;
    }
    const std::int32_t integer = 42;
    NumericDigits decimal{};
    decimal.exponent = 3;
    decimal.digitCount = 5;
    std::memcpy(decimal.digits, "12345", 5);
    const SQL_DATE_STRUCT date{2009, 3, 1};
    const std::string stamp = "2009-03-01 10:20:30.5";
    const std::string name = "Hans M\xC3\xBCller";
    const std::u16string catalogName = u"Gr\u00fc\u00dfe";

    alignas(8) char narrow[64];
    char16_t wide[32];
    SQL_TIMESTAMP_STRUCT ts{};
    SQLLEN length = 0;
    const std::vector<std::function<int()>> conversions = {
        [&] {
            BaseOutString out(narrow, 4, &length);
            return convertColumnValue(statement, 1, SQL_C_SLONG, out, &integer, sizeof integer, VK_INTEGER);
        },
        [&] {
            BaseOutString out(narrow, sizeof narrow, &length);
            return convertColumnValue(statement, 2, SQL_C_CHAR, out, &decimal, sizeof decimal, VK_NUMERIC);
        },
        [&] {
            BaseOutString out(wide, sizeof wide, &length, nullptr, 2);
            return convertColumnValue(statement, 3, SQL_C_WCHAR, out, &date, sizeof date, VK_DATE);
        },
        [&] {
            BaseOutString out(&ts, sizeof ts, &length);
            return convertColumnValue(statement, 4, SQL_C_TYPE_TIMESTAMP, out, stamp.data(), stamp.size(), VK_CHAR);
        },
        [&] {
            BaseOutString out(narrow, sizeof narrow, &length);
            return convertColumnValue(statement, 5, SQL_C_CHAR, out, name.data(), name.size(), VK_CHAR);
        },
        [&] {
            BaseOutString out(wide, sizeof wide, &length, nullptr, 2);
            return convertColumnValue(statement, 5, SQL_C_WCHAR, out, name.data(), name.size(), VK_CHAR);
        },
        [&] {
            BaseOutString out(narrow, sizeof narrow, &length);
            return convertColumnValue(statement, 6, SQL_C_CHAR, out, catalogName.data(), 2 * catalogName.size(),
                                      VK_APP_UTF16, true);
        },
    };
    // Converters are opened once per statement; after that no value allocates.
    for (const auto& conversion : conversions) {
        DiagnosticsCapture warmUp;
        ASSERT_EQ(conversion(), 0);
    }
    for (std::size_t i = 0; i < conversions.size(); ++i) {
        SCOPED_TRACE(i);
        statement.partialConverted = false;
        DiagnosticsCapture diagnostics;
        zo_fault::failAllocation(1, true);
        const int rc = conversions[i]();
        const std::uint64_t attempts = zo_fault::injectedCount();
        zo_fault::stop();
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(attempts, 0u);
    }
}
}  // namespace
