// Tests of the SQLI error records and their handler: the sqlcode each record keeps, the
// message text with and without a catalogue text, the order of the lists, and the fallback
// records under memory exhaustion.
#include <gtest/gtest.h>

#include <string>

#include "foundation/zomemory.h"
#include "foundation/zomessages.h"
#include "resources/tzmessageids.h"
#include "sqli/SQLIErrorRecord.h"
#include "support/diagnostics_capture.h"

namespace {
std::u16string testTexts(std::uint32_t id)
{
    switch (id) {
    case kMsgSqlTableNotInDatabase: return u"The table (%s) is not in the database.";
    case kMsgSqliProtocol: return u"Unexpected reply from the server.";
    case 10799: return u"Value %s1 is 100% wrong.";
    default: return {};
    }
}

struct WithTestTexts {
    WithTestTexts() { setMessageSource(testTexts); }
    ~WithTestTexts() { setMessageSource(nullptr); }
};
}  // namespace

TEST(SQLIErrorRecord, SqlcodeOfEachRecord)
{
    struct Case {
        std::uint32_t messageId;
        std::int32_t sqlcode;
    };
    const Case clientIds[] = {
        {kMsgSqliConnect, -21},
        {kMsgSqliProtocol, -95},
        {kMsgSqliNoStatement, -96},
        {kMsgSqliNoSession, -97},
        {kMsgSqliStatementFallback, -98},
        {kMsgSqliNoMemory, -99},
        {kMsgSqliTextTooLong, -460},
        {kMsgSqliNoText, -809},
        {10600, 0},
        {37603, 0},
    };
    SQLIErrorHandler handler;
    for (const Case& c : clientIds) {
        SCOPED_TRACE(c.messageId);
        SQLIErrorRecord* record = handler.addError(c.messageId);
        EXPECT_EQ(record->messageId(), c.messageId);
        EXPECT_EQ(record->sqlcode(), c.sqlcode);
        EXPECT_EQ(record->errorPosition(), 0);
    }
    // Server codes keep their value, also far below the range of the client's ids.
    for (std::int32_t sqlcode : {-206, -27002, -29000, -32768}) {
        SCOPED_TRACE(sqlcode);
        SQLIErrorRecord* record = handler.addServerError(sqlcode, 12, "t");
        EXPECT_EQ(record->sqlcode(), sqlcode);
        EXPECT_EQ(record->messageId(), static_cast<std::uint32_t>(10600 - sqlcode));
        EXPECT_EQ(record->errorPosition(), 12);
    }
}

TEST(SQLIErrorRecord, MessageText)
{
    WithTestTexts texts;
    SQLIErrorHandler handler;
    struct Case {
        SQLIErrorRecord* record;
        std::string expected;
    };
    const Case cases[] = {
        {handler.addServerError(-206, 0, "customer"), "The table (customer) is not in the database."},
        {handler.addServerError(-206, 0, ""), "The table () is not in the database."},
        {handler.addError(kMsgSqliProtocol), "Unexpected reply from the server."},
        // A numbered marker, and a lone "%" that stays as it stands.
        {handler.addServerError(-199, 0, "x"), "Value x is 100% wrong."},
        // No catalogue text: the sqlcode, and the server's parameter after it.
        {handler.addServerError(-310, 0, "orders"), "-310: orders"},
        {handler.addServerError(-29000, 0, ""), "-29000"},
        {handler.addError(kMsgSqliConnect), "-21"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.record->messageText(), c.expected);

    SQLIErrorRecord* longOne = handler.addServerError(-206, 0, std::string(5000, 'n'));
    EXPECT_EQ(longOne->messageText().size(), SQLIErrorRecord::kTextLimit);
}

TEST(SQLIErrorHandler, ListsRunNewestFirstAndRemoveFromEitherEnd)
{
    SQLIErrorHandler handler;
    EXPECT_EQ(handler.latestRecord(), nullptr);
    EXPECT_EQ(handler.oldestRecord(), nullptr);
    EXPECT_EQ(handler.removeOldest(), 0);
    SQLIErrorRecord* first = handler.addError(kMsgSqliProtocol);
    handler.addError(kMsgSqliNoStatement);
    SQLIErrorRecord* last = handler.addError(kMsgSqliNoSession);
    SQLIErrorRecord* other = handler.addError(kMsgSqliNoMemory, 0, 1);
    EXPECT_EQ(handler.count(0), 3u);
    EXPECT_EQ(handler.oldestRecord(), first);
    EXPECT_EQ(handler.latestRecord(1), other);
    EXPECT_EQ(other->list(), 1);

    EXPECT_EQ(handler.removeOldest(), 1);
    EXPECT_EQ(handler.latestRecord(), last);
    EXPECT_EQ(handler.oldestRecord()->messageId(), kMsgSqliNoStatement);
    EXPECT_EQ(handler.removeLatest(), 1);
    EXPECT_EQ(handler.latestRecord()->messageId(), kMsgSqliNoStatement);
    EXPECT_EQ(handler.clearList(0), 0);
    EXPECT_EQ(handler.count(0), 0u);
    EXPECT_EQ(handler.count(1), 1u);
    handler.clearAll();
    EXPECT_EQ(handler.latestRecord(1), nullptr);
}

TEST(SQLIErrorHandler, MemoryExhaustionGivesTheUnchangingFallback)
{
    DiagnosticsCapture diag;
    SQLIErrorHandler handler;
    for (bool server : {false, true}) {
        SCOPED_TRACE(server ? "server error" : "client error");
        zo_fault::failAllocation(1, true);
        SQLIErrorRecord* record =
            server ? handler.addServerError(-206, 4, "customer") : handler.addError(kMsgSqliProtocol);
        zo_fault::stop();
        ASSERT_EQ(record, &SQLIErrorRecord::handlerFallback());
        EXPECT_TRUE(record->isFallback());
        EXPECT_EQ(handler.count(), 0u);  // never filed
        EXPECT_EQ(record->setParameterText("anything"), SQLI_OK);
        EXPECT_EQ(record->withParameterText("more"), record);
        EXPECT_EQ(record->parameterText(), nullptr);
        EXPECT_EQ(record->messageId(), kMsgSqliNoMemory);
        EXPECT_EQ(record->sqlcode(), -99);
        EXPECT_EQ(record->messageText(), "Memory ran out in the database client.");
        EXPECT_TRUE(diag.list().inOutOfMemoryState());
    }
    EXPECT_EQ(SQLIErrorRecord::sessionFallback().messageId(), kMsgSqliNoMemory);
    EXPECT_EQ(SQLIErrorRecord::statementFallback().messageId(), kMsgSqliStatementFallback);
    EXPECT_EQ(SQLIErrorRecord::statementFallback().sqlcode(), -98);
    EXPECT_NE(&SQLIErrorRecord::sessionFallback(), &SQLIErrorRecord::handlerFallback());

    // A record that was made but whose parameter could not be copied stays filed without it.
    SQLIErrorRecord* record = handler.addError(kMsgSqliProtocol);
    zo_fault::failAllocation(1, false);
    EXPECT_EQ(record->setParameterText("lost"), SQLI_NO_MEMORY);
    zo_fault::stop();
    EXPECT_EQ(record->parameterText(), nullptr);
    EXPECT_EQ(handler.count(), 1u);
}
