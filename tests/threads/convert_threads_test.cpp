// tests/threads/convert_threads_test.cpp
//
// Under the thread-safe model two statements of one connection fetch at once, each under its
// own lock only: the text each converts into the application's UTF-16 goes through the
// statement's own converters, never the connection's shared ones (run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framework/basedesc.h"
#include "framework/basestring.h"
#include "statement/basevalue.h"
#include "statement/baseconvert.h"
#include "support/fakes.h"

namespace {
TEST(ConvertThreads, StatementsOfOneConnectionConvertTextAtOnce)
{
    BaseEnv environment(fakeDriver());
    FakeConnection connection(environment);
    connection.setNarrowEncoding(ZoTextEncoding::Utf8);
    // Non-ASCII text, so every value goes through a converter.
    const std::string text = "Gr\xC3\xBC\xC3\x9F"
                             "e \xE6\x97\xA5\xE6\x9C\xAC \xE2\x82\xAC!";
    const std::u16string expected = u"Gr\u00fc\u00dfe \u65e5\u672c \u20ac!";
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            ZoErrorList list;
            ZoErrorListScope scope(&list);
            FakeStatement statement(connection);
            if (statement.ird().setRecordCount(1) != 0) {
                ++failures;
                return;
            }
            statement.ird().irdRecord(1)->setType(SQL_VARCHAR);
            statement.ird().irdRecord(1)->length = 40;
            for (int round = 0; round < 500; ++round) {
                char16_t buffer[32] = {};
                SQLLEN length = 0;
                BaseOutString out(buffer, sizeof buffer, &length, nullptr, 2);
                if (convertColumnValue(statement, 1, SQL_C_WCHAR, out, text.data(), text.size(), VK_CHAR) != 0 ||
                    std::u16string(buffer) != expected || length != static_cast<SQLLEN>(2 * expected.size()))
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
}
}  // namespace
