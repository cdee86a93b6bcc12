// Tests of the SQLI error records and their handler: the sqlcode each record keeps, the
// message text with and without a catalogue text, the order of the lists, and the fallback
// records under memory exhaustion.
#include <gtest/gtest.h>

#include <string>

#include "foundation/zomessages.h"
#include "resources/tzmessageids.h"
#include "sqli/SQLIErrorRecord.h"
#include "support/diagnostics_capture.h"
#include "support/fault_loop.h"

namespace {
// An id without a case yields an empty text, which is how MessageText reaches the records that
// show their sqlcode instead of a sentence.
std::u16string testTexts(std::uint32_t id)
{
    switch (id) {
    case kMsgSqlTableNotInDatabase: return u"The table (%s) is not in the database.";
    case kMsgSqliProtocol: return u"Unexpected reply from the server.";
    // Reached through server code -199, because 10600 - (-199) = 10799.
    case 10799: return u"Value %s1 is 100% wrong.";
    default: return {};
    }
}

// Restores the null source in the destructor, so the test texts do not stay installed for later
// tests, even when a failed assertion leaves the test early.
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
    // The last two rows pin ids that get no sqlcode. Turning 37603 back by the server formula
    // would give 10600 - 37603 = -27003, but a record made through addError must report 0.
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
        // The id is 10600 minus the sqlcode: -206 gives 10806 and -32768 gives 43368. The record
        // must still return the sqlcode it was given, whatever range the resulting id falls in.
        SQLIErrorRecord* record = handler.addServerError(sqlcode, 12, "t");
        EXPECT_EQ(record->sqlcode(), sqlcode);
        EXPECT_EQ(record->messageId(), static_cast<std::uint32_t>(10600 - sqlcode));
        EXPECT_EQ(record->errorPosition(), 12);
    }
}

TEST(SQLIErrorRecord, MessageText)
{
    // Installed before the first record is made and removed after the handler is gone, so the
    // texts are available for every lookup in this test.
    WithTestTexts texts;
    SQLIErrorHandler handler;
    struct Case {
        SQLIErrorRecord* record;
        std::string expected;
    };
    // The table keeps pointers to records the handler has filed, so they must stay valid while
    // later rows add more.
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

    // The parameter makes the text too long. It must be cut to exactly kTextLimit, not dropped or
    // returned in full.
    SQLIErrorRecord* longOne = handler.addServerError(-206, 0, std::string(5000, 'n'));
    EXPECT_EQ(longOne->messageText().size(), SQLIErrorRecord::kTextLimit);
}

TEST(SQLIErrorHandler, ListsRunNewestFirstAndRemoveFromEitherEnd)
{
    SQLIErrorHandler handler;
    // On an empty list both lookups give null and a removal returns 0.
    EXPECT_EQ(handler.latestRecord(), nullptr);
    EXPECT_EQ(handler.oldestRecord(), nullptr);
    EXPECT_EQ(handler.removeOldest(), 0);
    SQLIErrorRecord* first = handler.addError(kMsgSqliProtocol);
    handler.addError(kMsgSqliNoStatement);
    SQLIErrorRecord* last = handler.addError(kMsgSqliNoSession);
    // The third argument chooses the list; calls without it file into list 0. The counts and ends
    // of list 0 must not notice this record.
    SQLIErrorRecord* other = handler.addError(kMsgSqliNoMemory, 0, 1);
    EXPECT_EQ(handler.count(0), 3u);
    EXPECT_EQ(handler.oldestRecord(), first);
    EXPECT_EQ(handler.latestRecord(1), other);
    EXPECT_EQ(other->list(), 1);

    // Two records remain after this call and one after removeLatest, yet both return 1, so the
    // result is not the number left. clearList returns 0 although it still had a record to drop.
    EXPECT_EQ(handler.removeOldest(), 1);
    EXPECT_EQ(handler.latestRecord(), last);
    EXPECT_EQ(handler.oldestRecord()->messageId(), kMsgSqliNoStatement);
    EXPECT_EQ(handler.removeLatest(), 1);
    EXPECT_EQ(handler.latestRecord()->messageId(), kMsgSqliNoStatement);
    EXPECT_EQ(handler.clearList(0), 0);
    EXPECT_EQ(handler.count(0), 0u);
    EXPECT_EQ(handler.count(1), 1u);
    // Must also empty list 1, which clearList(0) left alone.
    handler.clearAll();
    EXPECT_EQ(handler.latestRecord(1), nullptr);
}

TEST(SQLIErrorHandler, MemoryExhaustionGivesTheUnchangingFallback)
{
    // Both ways of adding are run, since a server error also has a parameter to store and so can
    // fail at a further point.
    for (bool server : {false, true}) {
        SCOPED_TRACE(server ? "server error" : "client error");
        bool fellBack = false;
        // The body runs once per injected failure. The handler and the capture are created inside
        // it, so the count and the diagnostics belong to that run alone.
        forEachAllocationFailure([&](ZoFaultRun& run) {
            DiagnosticsCapture diag;
            SQLIErrorHandler handler;
            SQLIErrorRecord* record =
                server ? handler.addServerError(-206, 4, "customer") : handler.addError(kMsgSqliProtocol);
            run.stop();
            // A failed assertion here leaves only the lambda, so the remaining runs still take
            // place.
            ASSERT_NE(record, nullptr);
            if (record != &SQLIErrorRecord::handlerFallback()) {
                // Filed, but a server error's parameter may have been lost on the way.
                run.expectSuccessOr(!server || record->parameterText(), diag.list());
                EXPECT_FALSE(record->isFallback());
                EXPECT_EQ(handler.count(), 1u);
                return;
            }
            fellBack = true;
            run.expectSuccessOr(false, diag.list());
            EXPECT_TRUE(record->isFallback());
            EXPECT_EQ(handler.count(), 0u);  // never filed
            // Setting a parameter on the fallback reports success but stores nothing. The record
            // is shared, so a stored text would show up wherever else it is handed out.
            EXPECT_EQ(record->setParameterText("anything"), SQLI_OK);
            EXPECT_EQ(record->withParameterText("more"), record);
            EXPECT_EQ(record->parameterText(), nullptr);
            EXPECT_EQ(record->messageId(), kMsgSqliNoMemory);
            EXPECT_EQ(record->sqlcode(), -99);
            // No test texts are installed here, yet the fallback must give a full sentence and not
            // just "-99".
            EXPECT_EQ(record->messageText(), "Memory ran out in the database client.");
        });
        // Without this check the test would pass even if no run ever reached the fallback branch.
        // The flag starts anew for client and server errors, so each must get there.
        EXPECT_TRUE(fellBack) << "some run could not make the record";
    }
    EXPECT_EQ(SQLIErrorRecord::sessionFallback().messageId(), kMsgSqliNoMemory);
    EXPECT_EQ(SQLIErrorRecord::statementFallback().messageId(), kMsgSqliStatementFallback);
    EXPECT_EQ(SQLIErrorRecord::statementFallback().sqlcode(), -98);
    // The session and handler fallbacks carry the same message id but must be distinct objects,
    // because callers recognise a fallback by its address, as the comparison above does.
    EXPECT_NE(&SQLIErrorRecord::sessionFallback(), &SQLIErrorRecord::handlerFallback());
}

TEST(SQLIErrorHandler, ARecordWhoseParameterCannotBeCopiedStaysFiledWithoutIt)
{
    DiagnosticsCapture diag;
    SQLIErrorHandler handler;
    // Made before the failure runs begin, so only the copying of the parameter can fail. The same
    // record is used in every run.
    SQLIErrorRecord* record = handler.addError(kMsgSqliProtocol);
    bool lost = false;
    forEachAllocationFailure([&](ZoFaultRun& run) {
        const SQLIResult rc = record->setParameterText("lost");
        run.stop();
        run.expectSuccessOr(rc == SQLI_OK, diag.list());
        if (rc == SQLI_OK) {
            EXPECT_STREQ(record->parameterText(), "lost");
        } else {
            lost = true;
            EXPECT_EQ(rc, SQLI_NO_MEMORY);
            // A failed copy must leave no parameter at all, neither a partial nor a stale one,
            // while the record itself stays in the list.
            EXPECT_EQ(record->parameterText(), nullptr);
        }
        EXPECT_EQ(handler.count(), 1u);
        // The capture outlives the single run, so a report left in it would be counted against the
        // next one.
        diag.list().clear();
    });
    EXPECT_TRUE(lost);
}
