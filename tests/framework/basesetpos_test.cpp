// tests/framework/basesetpos_test.cpp
//
// The table a row operation changes, read from the query: the first FROM outside parentheses,
// with its prefixes; none (so the operation is refused) when a second table, a join or a
// derived table follows, or when the text has no FROM of its own.
#include <gtest/gtest.h>

#include "framework/basesetpos.h"

TEST(PositionedTable, IsTheOneTableAfterTheFirstFromOutsideParentheses)
{
    const struct {
        const char* query;
        const char* table;
    } cases[] = {
        {"SELECT a, b FROM t WHERE c > 1 FOR UPDATE", "t"},
        {"select a from t", "t"},
        {"SELECT a FROM t x WHERE a = 1", "t"},
        {"SELECT a FROM t AS x ORDER BY a", "t"},
        {"SELECT a FROM informix.t\n", "informix.t"},
        {"SELECT a FROM db:\"owner\".t WHERE a = 'FROM u'", "db:\"owner\".t"},
        // A sub-query of the select list or of the condition names another table.
        {"SELECT a, (SELECT max(b) FROM u) AS m FROM t", "t"},
        {"SELECT a FROM t WHERE a IN (SELECT a FROM u)", "t"},
        {"SELECT a /* FROM u */ FROM t -- FROM v", "t"},
        {"SELECT fromage FROM t", "t"},
        // No one table: refused, never guessed.
        {"SELECT a FROM t, u WHERE t.a = u.a", ""},
        {"SELECT a FROM t x, u y", ""},
        {"SELECT a FROM t JOIN u ON t.a = u.a", ""},
        {"SELECT a FROM (SELECT a FROM u) x", ""},
        {"SELECT 1", ""},
        {"SELECT a, (SELECT b FROM u)", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(positionedTableOfQuery(c.query), c.table) << c.query;
}
