// tests/framework/basecatalog_test.cpp
//
// Catalog results nested on one statement: a build that runs another build pushes the inner
// result over the outer one, which keeps its IRD, columns and rows while the inner result has
// an IRD of its own; leaving the scope of a BaseCatalogNesting pops what was pushed in it on
// every path, and a reset while nested gives the statement its own IRD back (ASan sees no leak
// and no use of a freed descriptor).
#include <gtest/gtest.h>

#include <memory>

#include "framework/basecatalog.h"
#include "framework/basedesc.h"
#include "support/fakes.h"

namespace {
struct CatalogNesting : ::testing::Test {
    BaseEnv environment{fakeDriver()};
    FakeConnection connection{environment};
    FakeStatement statement{connection};

    // A result of `kind` pushed and described from its column table, with one row.
    BaseCatalogInfo* push(BaseCatalogKind kind)
    {
        auto info = std::make_unique<BaseCatalogInfo>(statement, kind);
        BaseCatalogInfo* raw = info.get();
        EXPECT_EQ(statement.pushCatalogInfo(std::move(info)), 0);
        EXPECT_EQ(statement.defineCatalogColumns(kind, -1), 0);
        raw->appendRow();
        return raw;
    }
    SQLSMALLINT columns() const { return statement.ird().count(); }
};
}  // namespace

TEST_F(CatalogNesting, AnInnerResultHasItsOwnIrdAndThePopGivesTheOuterOneBack)
{
    BaseCatalogInfo* outer = push(BaseCatalogKind::Tables);
    BaseIRD* outerIrd = &statement.ird();
    ASSERT_EQ(columns(), 5);
    {
        BaseCatalogNesting nesting(statement);
        BaseCatalogInfo* inner = push(BaseCatalogKind::GetTypeInfo);
        EXPECT_EQ(statement.catalogInfo.get(), inner);
        EXPECT_NE(&statement.ird(), outerIrd);
        EXPECT_EQ(columns(), 19);
        EXPECT_EQ(statement.resultColumnCount, 19);
        {
            BaseCatalogNesting deeper(statement);
            push(BaseCatalogKind::Columns);
            EXPECT_EQ(columns(), 18);
        }
        EXPECT_EQ(statement.catalogInfo.get(), inner) << "the deeper scope popped its own result only";
        EXPECT_EQ(columns(), 19);
    }
    EXPECT_EQ(statement.catalogInfo.get(), outer);
    EXPECT_EQ(&statement.ird(), outerIrd);
    EXPECT_EQ(columns(), 5);
    EXPECT_EQ(statement.resultColumnCount, 5);
    EXPECT_TRUE(statement.resultDescribed);
    EXPECT_EQ(outer->rows().size(), 1u) << "the outer rows are untouched";
    EXPECT_STREQ(statement.ird().irdRecord(3)->name.c_str(), "TABLE_NAME");
}

TEST_F(CatalogNesting, AnEarlyReturnStillPops)
{
    BaseCatalogInfo* outer = push(BaseCatalogKind::Tables);
    BaseIRD* outerIrd = &statement.ird();
    auto innerBuild = [&]() {
        BaseCatalogNesting nesting(statement);
        push(BaseCatalogKind::Statistics);
        return 1;  // the inner build failed halfway
    };
    EXPECT_EQ(innerBuild(), 1);
    EXPECT_EQ(statement.catalogInfo.get(), outer);
    EXPECT_EQ(&statement.ird(), outerIrd);
    EXPECT_EQ(columns(), 5);
}

TEST_F(CatalogNesting, AResetWhileNestedGivesTheStatementItsOwnIrd)
{
    push(BaseCatalogKind::Tables);
    BaseIRD* outerIrd = &statement.ird();
    {
        BaseCatalogNesting nesting(statement);
        push(BaseCatalogKind::Columns);
        {
            BaseCatalogNesting deeper(statement);
            push(BaseCatalogKind::GetTypeInfo);
            // What a failed call does: the statement is reset, and with it every result.
            statement.catalogInfo.reset();
            EXPECT_EQ(&statement.ird(), outerIrd);
        }
    }
    EXPECT_EQ(statement.catalogInfo, nullptr) << "the scopes find nothing left to pop";
    EXPECT_EQ(&statement.ird(), outerIrd);
}
