// Diagnostic records and lists: marker substitution, the diagnostics order, the out-of-memory
// state and the thread's current list.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "foundation/zoerror.h"
#include "foundation/zoerrorkind.h"
#include "foundation/zomarkers.h"
#include "foundation/zomemory.h"
#include "foundation/zotextconv.h"
#include "resources/tzmessageids.h"
#include "support/fault_loop.h"

namespace {
std::string utf8(const std::u16string& text)
{
    std::string out;
    utf16ToNarrow(text, ZoTextEncoding::Utf8, out);
    return out;
}

struct ListFixture : ::testing::Test {
    ZoErrorList list;
    ZoErrorListScope scope{&list};
    ZoError* post(std::u16string_view text, bool warning = false, std::uint16_t kind = 0, std::int32_t row = -1)
    {
        ZoError* record = addErrorToThreadList(list.createErrorW(1, text, warning, kind, 0));
        record->setRowNumber(row);
        return record;
    }
};
}  // namespace

TEST(Markers, Substitution)
{
    struct Case {
        const char16_t* text;
        ZoMarkerKind kind;
        unsigned n;
        const char16_t* value;
        const char* expected;
    };
    const Case cases[] = {
        {u"a %s1 b %s1", ZoMarkerKind::Text, 1, u"x", "a x b x"},  // every copy
        {u"%s1", ZoMarkerKind::Text, 1, u"%s1", "%s1"},  // inserted text not searched again
        {u"%s12", ZoMarkerKind::Text, 1, u"x", "x2"},  // "%s1" in front of a digit
        {u"%sx10 %s10", ZoMarkerKind::Text, 10, u"y", "y %s10"},  // the tenth marker has an x
        {u"%d2 %s2", ZoMarkerKind::Number, 2, u"7", "7 %s2"},  // kinds are apart
        {u"no marker", ZoMarkerKind::Text, 1, u"z", "no marker"},
        {u"", ZoMarkerKind::Text, 1, u"z", ""},
    };
    for (const Case& c : cases) {
        std::u16string text = c.text;
        substituteMarker(text, c.kind, c.n, c.value);
        EXPECT_EQ(utf8(text), c.expected) << utf8(c.text);
    }
}

TEST_F(ListFixture, ParametersFillMarkersInOrderOfTheirNumbers)
{
    ZoError* record = post(u"table %s1 has %d2 rows");
    record->addTextParam("t1")->addIntParam(-5);
    EXPECT_EQ(utf8(record->text()), "table t1 has -5 rows");

    // Filled the other way round, neither marker matches: number 1 and text 2 do not exist.
    ZoError* swapped = post(u"table %s1 has %d2 rows");
    swapped->addIntParam(5)->addTextParam("t1");
    EXPECT_EQ(utf8(swapped->text()), "table %s1 has %d2 rows");

    // A missing parameter leaves its marker; an extra one changes nothing.
    ZoError* partial = post(u"%s1/%s2");
    partial->addTextParam("a");
    EXPECT_EQ(utf8(partial->text()), "a/%s2");
    partial->addTextParam("b")->addTextParam("c");
    EXPECT_EQ(utf8(partial->text()), "a/b");
}

TEST_F(ListFixture, InvalidUtf8ParameterIsReadAsAnsiWithoutLeavingRecords)
{
    ZoError* record = post(u"name %s1");
    record->addTextParam(std::string_view("ab\xff", 3));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_NE(utf8(record->text()).find("ab"), std::string::npos);
    EXPECT_EQ(utf8(record->text()).find("%s1"), std::string::npos);
}

TEST_F(ListFixture, OrderIsByRowThenStateGroupAndStableInsideAGroup)
{
    post(u"w1", true, kKindGeneralWarning, 1);  // 01000, row 1
    post(u"im", false, kKindReplayFailed, 1);  // IM006
    post(u"e1", false, kKindGeneralError, 1);  // HY000
    post(u"link", false, kKindLinkFailure, 1);  // 08S01
    post(u"e2", false, 46, 1);  // 28000
    post(u"norow", true, kKindGeneralWarning, -1);  // no row sorts first
    post(u"row2", false, kKindGeneralError, 2);
    post(u"e3", false, kKindGeneralError, 1);  // a second HY000 stays after the first
    list.sort();
    std::string order;
    for (std::size_t i = 0; i < list.size(); ++i)
        order += utf8(list.at(i)->text()) + " ";
    EXPECT_EQ(order, "norow link e1 e2 e3 im w1 row2 ");
}

// A replayed attribute's IM006 and HYC00 warnings came first, so a failed connect read as IM006.
TEST_F(ListFixture, ErrorsComeBeforeWarningsOfTheSameRow)
{
    post(u"marker", true, kKindReplayFailed);  // IM006 warning
    post(u"refused", true, kKindNotImplemented);  // HYC00 made a warning
    post(u"login", false, 46);  // 28000
    post(u"lost", true, kKindGeneralWarning)->setSqlState("08S01");
    list.sort();
    std::string order;
    for (std::size_t i = 0; i < list.size(); ++i)
        order += utf8(list.at(i)->text()) + " ";
    EXPECT_EQ(order, "lost login refused marker ");
}

TEST_F(ListFixture, ExplicitStateDecidesTheGroup)
{
    ZoError* a = post(u"a", false, kKindGeneralError);
    ZoError* b = post(u"b", true, kKindGeneralWarning);
    b->setSqlState("08S01");
    EXPECT_LT(b->compare(*a), 0);
    EXPECT_GT(a->compare(*b), 0);
    ZoError* c = post(u"c", true, kKindGeneralWarning);
    EXPECT_EQ(c->compare(*post(u"d", true, kKindGeneralWarning)), 0);
}

TEST_F(ListFixture, OutOfMemoryStateAnswersTheStaticRecordUntilCleared)
{
    reportOutOfMemory();
    reportOutOfMemory();
    EXPECT_EQ(list.errorCount(), 1u);
    ZoError* last = list.last();
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->isOutOfMemory());
    EXPECT_STREQ(last->messageText(), "Out Of Memory");
    EXPECT_EQ(last->effectiveSqlState(), "HY001");
    EXPECT_EQ(list.removeLast(), &ZoError::staticOutOfMemory());
    EXPECT_FALSE(list.inOutOfMemoryState());
    EXPECT_EQ(list.errorCount(), 0u);

    reportOutOfMemory();
    post(u"after");
    EXPECT_EQ(list.errorCount(), 2u);
    list.clear();
    EXPECT_FALSE(list.inOutOfMemoryState());
    EXPECT_EQ(list.errorCount(), 0u);
}

TEST_F(ListFixture, FailedRecordAllocationPostsTheInertRecord)
{
    bool inert = false;
    forEachAllocationFailure([&](ZoFaultRun& run) {
        ZoError* record = raiseError(kMsgNumberOutOfRange);
        run.stop();
        ASSERT_NE(record, nullptr);
        run.expectSuccessOr(!record->isInert(), list);
        if (record->isInert()) {
            inert = true;
            record->addTextParam("ignored")->addIntParam(3);  // every operation on it is a no-op
            EXPECT_TRUE(ZoError::staticInert().text().empty());
        }
        list.clear();
    });
    EXPECT_TRUE(inert) << "some run could not make the record";
}

TEST_F(ListFixture, WarningsAndCounts)
{
    ZoError* e = post(u"e");
    post(u"w", true);
    EXPECT_EQ(list.errorCount(), 1u);
    EXPECT_EQ(list.warningCount(), 1u);
    EXPECT_FALSE(list.hasOnlyWarnings());
    e->makeWarning();
    EXPECT_TRUE(list.hasOnlyWarnings());
    EXPECT_EQ(list.warningCount(), 2u);
    list.makeWarningsAfter(5);  // beyond the end changes nothing
    EXPECT_EQ(appendNthErrorText(1, 9), &ZoError::staticInert());
}

TEST(CurrentList, ScopesNestAndStayOnTheirThread)
{
    ZoErrorList outer, inner;
    EXPECT_EQ(currentErrorList(), nullptr);
    {
        ZoErrorListScope a(&outer);
        {
            ZoErrorListScope b(&inner);
            EXPECT_EQ(currentErrorList(), &inner);
            // A list pushed on another thread never installs this thread's lists there.
            std::thread([&] {
                EXPECT_EQ(currentErrorList(), nullptr);
                ZoErrorListScope c(&inner);
                EXPECT_EQ(currentErrorList(), &inner);
            }).join();
        }
        EXPECT_EQ(currentErrorList(), &outer);
    }
    EXPECT_EQ(currentErrorList(), nullptr);
    EXPECT_TRUE(raiseError(1)->isInert());  // no current list: nothing is kept
}
