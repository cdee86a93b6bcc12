// tests/foundation/zoerror_static_test.cpp
//
// The two records the whole process shares never change: a caller that sets a kind or a
// position on what posting returned must not turn the out-of-memory record's HY001 into
// another state for every list.
#include <gtest/gtest.h>

#include "foundation/zoerror.h"
#include "foundation/zoerrorkind.h"
#include "foundation/zomemory.h"

namespace {
TEST(StaticRecords, IgnoreEverySetter)
{
    for (ZoError* record : {&ZoError::staticOutOfMemory(), &ZoError::staticInert()}) {
        std::string_view state = record->effectiveSqlState();
        record->setStateIndex(kKindNotImplemented);
        record->setSqlState("42000");
        record->setRowNumber(7);
        record->setColumnNumber(3);
        record->addTextParam("x")->addIntParam(1)->makeWarning();
        EXPECT_EQ(record->effectiveSqlState(), state);
        EXPECT_EQ(record->stateIndex(), 0);
        EXPECT_EQ(record->rowNumber(), -1);
        EXPECT_EQ(record->columnNumber(), -1);
        EXPECT_FALSE(record->isWarning());
    }
    EXPECT_EQ(ZoError::staticOutOfMemory().effectiveSqlState(), "HY001");
}

TEST(StaticRecords, OutOfMemoryListAnswersTheUnchangedRecord)
{
    ZoErrorList list;
    ZoErrorListScope scope(&list);
    reportOutOfMemory();
    ZoError* last = lastError();
    ASSERT_NE(last, nullptr);
    last->setStateIndex(kKindGeneralError);
    EXPECT_EQ(lastError()->effectiveSqlState(), "HY001");
}
}  // namespace
