// tests/informix/infkeyset_test.cpp
//
// The texts of a ROWID keyset cut from a SELECT, and the SELECTs whose rows cannot be keyed.
#include <gtest/gtest.h>

#include "informix/infkeyset.h"

TEST(InformixKeyset, TextsComeFromTheSelectsOwnClauses)
{
    const struct {
        const char* text;
        bool keepForUpdate;
        const char* keysetQuery;  // null: the rows cannot be keyed
        const char* rowQuery;
    } cases[] = {
        {"SELECT a, b FROM t", false, "SELECT ROWID FROM t", "SELECT a, b,ROWID FROM t WHERE ROWID = ?"},
        {"select * from t where a > 1 order by b", false, "SELECT ROWID from t where a > 1 order by b",
         "select *,ROWID FROM t WHERE ROWID = ?"},  // FROM is replaced, not kept
        {"SELECT a FROM owner.t WHERE a IN (SELECT x FROM u, v) FOR UPDATE", true,
         "SELECT ROWID FROM owner.t WHERE a IN (SELECT x FROM u, v) FOR UPDATE",
         "SELECT a,ROWID FROM owner.t WHERE ROWID = ? FOR UPDATE"},
        {"SELECT a FROM t FOR UPDATE", false, "SELECT ROWID FROM t FOR UPDATE",
         "SELECT a,ROWID FROM t WHERE ROWID = ?"},
        {"SELECT a FROM t", true, "SELECT ROWID FROM t", "SELECT a,ROWID FROM t WHERE ROWID = ?"},
        // Words inside literals, comments and groups are not the statement's.
        {"SELECT 'from x, y' , substr(c, 1, 2) /* from z, w */ FROM t", false, "SELECT ROWID FROM t",
         "SELECT 'from x, y' , substr(c, 1, 2) /* from z, w */,ROWID FROM t WHERE ROWID = ?"},
        {"SELECT a FROM t HAVING a > 1", false, "SELECT ROWID FROM t HAVING a > 1",
         "SELECT a,ROWID FROM t WHERE ROWID = ?"},
        // Markers after FROM stay in the keyset query; ORDER BY a name is the statement's order.
        {"SELECT a FROM t WHERE b IN (1, ?) ORDER BY a DESC, b", false,
         "SELECT ROWID FROM t WHERE b IN (1, ?) ORDER BY a DESC, b", "SELECT a,ROWID FROM t WHERE ROWID = ?"},
        // The row query would take the select list's marker; ORDER BY 1 would name the ROWID.
        {"SELECT a + ?, b FROM t WHERE a > ?", false, nullptr, nullptr},
        {"SELECT b, a FROM t ORDER BY a, 2 DESC", false, nullptr, nullptr},
        {"SELECT b, a FROM t ORDER BY 1", false, nullptr, nullptr},
        {"SELECT DISTINCT a FROM t", false, nullptr, nullptr},
        {"SELECT UNIQUE a FROM t", false, nullptr, nullptr},
        {"SELECT a FROM t, u", false, nullptr, nullptr},
        {"SELECT a FROM t GROUP BY a", false, nullptr, nullptr},
        {"SELECT a FROM t UNION SELECT b FROM u", false, nullptr, nullptr},
        {"SELECT a, count(*) FROM t", false, nullptr, nullptr},
        {"SELECT a, SUM (b) FROM t", false, nullptr, nullptr},
        {"SELECT upper(a) FROM t", false, nullptr, nullptr},  // a "(" after the first word
        {"SELECT 1", false, nullptr, nullptr},
        {"UPDATE t SET a = 1", false, nullptr, nullptr},
        {"SELECT a FROM t WHERE b = 'open", false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        InfRowidKeysetTexts texts;
        ASSERT_EQ(buildRowidKeyset(c.text, c.keepForUpdate, texts), c.keysetQuery != nullptr);
        if (c.keysetQuery) {
            EXPECT_EQ(texts.keysetQuery, c.keysetQuery);
            EXPECT_EQ(texts.rowQuery, c.rowQuery);
        }
    }
}
