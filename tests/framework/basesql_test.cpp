// Classification and analysis of statement texts: tables of texts with what must come out of
// them, the ORDER BY rewrite with its exact bytes, and the spans that edits must keep valid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/basesql.h"
#include "resources/tzmessageids.h"
#include "support/diagnostics_capture.h"

namespace {
// Base members such as currentOfOffset stay public here, so the tests read them directly.
struct Sql : BaseSqlString {
    // The constructor uses EXPECT because ASSERT returns from its function, which a constructor
    // does not allow. After a failed assign the test therefore runs on.
    explicit Sql(std::string_view text) { EXPECT_EQ(assign(text), 0); }
};

TEST(BaseSqlString, ClassifiesByVerbAndObjectPastParenthesesAndComments)
{
    // VIEW, SYNONYM and TABLE after CREATE, DROP or ALTER have object types of their own. An
    // INDEX, or a table named without the word TABLE, gives Other, and None is left for texts that
    // name no object, as "((SELECT 1))". A verb counts only as a whole word, so SELECTX is Other.
    // A comment that is never closed hides the rest of the text, which leaves the statement Empty.
    struct Case {
        const char* text;
        int type;
        int object;
    } const cases[] = {
        {"((SELECT 1))", BaseSqlStatementType::Select, BaseSqlObjectType::None},
        {"with x as (select 1) select * from x", BaseSqlStatementType::Select, BaseSqlObjectType::Other},
        {"", BaseSqlStatementType::Empty, BaseSqlObjectType::None},
        {"  ;", BaseSqlStatementType::Empty, BaseSqlObjectType::None},
        {"CREATE UNIQUE INDEX i ON t(x)", BaseSqlStatementType::Create, BaseSqlObjectType::Other},
        {"drop view v", BaseSqlStatementType::Drop, BaseSqlObjectType::View},
        {"create synonym s for t", BaseSqlStatementType::Create, BaseSqlObjectType::Synonym},
        {"SELECTX a FROM t", BaseSqlStatementType::Other, BaseSqlObjectType::Other},
        {"/* tag */ SELECT a FROM t", BaseSqlStatementType::Select, BaseSqlObjectType::Other},
        {"-- generated\nUPDATE t SET a = 1", BaseSqlStatementType::Update, BaseSqlObjectType::Other},
        {"{ tag } DELETE FROM t", BaseSqlStatementType::Delete, BaseSqlObjectType::Other},
        {"/* a */ -- b\n ( /* c */ insert into t values (1)", BaseSqlStatementType::Insert, BaseSqlObjectType::Other},
        {"/* never closed", BaseSqlStatementType::Empty, BaseSqlObjectType::None},
        {"GRANT select ON t TO u", BaseSqlStatementType::Grant, BaseSqlObjectType::Other},
        {"alter table t add c int", BaseSqlStatementType::Alter, BaseSqlObjectType::Table},
        {"EXECUTE PROCEDURE p()", BaseSqlStatementType::Other, BaseSqlObjectType::Other},
    };
    for (const Case& c : cases) {
        Sql sql(c.text);
        EXPECT_EQ(sql.classifyStatement(), c.type) << c.text;
        EXPECT_EQ(sql.objectType(), c.object) << c.text;
    }
}

TEST(BaseSqlString, ClassificationIsWorkedOutOnce)
{
    // The six bytes of SELECT are replaced after the first classification. The second call still
    // answers Select, while the verb's span already reads DELETE: an edit keeps the spans current
    // but does not classify again. Code that swaps the verb cannot learn the new type by asking
    // again.
    Sql sql("SELECT a FROM t");
    ASSERT_EQ(sql.classifyStatement(), BaseSqlStatementType::Select);
    ASSERT_EQ(sql.replaceSubstring({0, 6}, "DELETE"), 0);
    EXPECT_EQ(sql.classifyStatement(), BaseSqlStatementType::Select);
    EXPECT_EQ(sql.textOf(sql.verb()), "DELETE");
}

// The helper returns a value, so it has to use EXPECT: ASSERT needs a function that returns void.
// If the analysis fails, the offsets are still returned and compared.
std::vector<std::size_t> markersOf(std::string_view text, char quote2 = '"')
{
    Sql sql(text);
    // The quote characters are set before the analysis because they decide what is a literal, and
    // so which "?" is text. With '"' as the second one, a "?" in a quoted identifier is no marker.
    sql.setQuoteChars('\'', quote2, '\0');
    EXPECT_EQ(sql.analyzeStatement(BaseSqlAnalysis::Markers), 0);
    return sql.markerOffsets();
}

TEST(BaseSqlString, RecordsOnlyMarkersOutsideLiteralsAndComments)
{
    using V = std::vector<std::size_t>;
    // Offsets count bytes from zero: "SELECT * FROM t WHERE a = " is 26 bytes long, so the marker
    // is at 26.
    EXPECT_EQ(markersOf("SELECT * FROM t WHERE a = ? AND b = '?'"), V{26});
    // A line comment ends at its newline, so the marker at 37 on the next line counts, while those
    // at 11 (quoted) and 24 (commented) do not.
    EXPECT_EQ(markersOf("SELECT ?, \"?\" FROM t -- ?\n WHERE a = ?"), (V{7, 37}));
    // The doubled quote stays inside the literal. Taken as its end, it would shift the literals
    // and misjudge the "?" at 14 and 19.
    EXPECT_EQ(markersOf("SELECT 'it''s ?' , ? FROM t"), V{19});
    // An apostrophe in a comment opens no literal. If the one in "don't" did, the real marker at
    // 36 would be lost.
    EXPECT_EQ(markersOf("INSERT INTO t VALUES (/* don't ? */ ?, { ? it's } ?)"), (V{36, 50}));
    // A comment inside a common table expression's body hides its "?" too.
    EXPECT_EQ(markersOf("WITH c AS (SELECT a FROM t /* ? */ WHERE b = ?) SELECT * FROM c WHERE d = ?"), (V{45, 74}));
    // A literal without its closing quote runs to the end of the text and hides its "?". The
    // analysis still returns 0.
    EXPECT_EQ(markersOf("SELECT a FROM t WHERE b = ? AND c = 'x?"), V{26});
}

TEST(BaseSqlString, FindsWhereCurrentOfWithItsCursorName)
{
    Sql update("UPDATE t SET a = ? WHERE CURRENT OF c1");
    ASSERT_EQ(update.analyzeStatement(BaseSqlAnalysis::Markers | BaseSqlAnalysis::CurrentOf), 0);
    EXPECT_EQ(update.markerOffsets(), std::vector<std::size_t>{17});
    EXPECT_EQ(update.textOf(update.cursorName()), "c1");
    EXPECT_EQ(update.view().substr(update.currentOfOffset, update.currentOfLength), "CURRENT OF c1");

    // The span is the source text unchanged, with its newline, double blanks and quotes. It starts
    // at "current", not at the comment before it.
    Sql spaced("delete from t where /* x */ current\n of  \"Cur 2\"");
    ASSERT_EQ(spaced.analyzeStatement(BaseSqlAnalysis::CurrentOf), 0);
    EXPECT_EQ(spaced.view().substr(spaced.currentOfOffset, spaced.currentOfLength), "current\n of  \"Cur 2\"");

    Sql searched("UPDATE t SET a = 1 WHERE current_of = 2");
    ASSERT_EQ(searched.analyzeStatement(BaseSqlAnalysis::CurrentOf), 0);
    // Offset 0 means that no CURRENT OF was found; current_of is one identifier, not the two
    // keywords.
    EXPECT_EQ(searched.currentOfOffset, 0u);

    // The capture is set up before the failing call, so that the message has somewhere to go when
    // it is posted.
    DiagnosticsCapture capture;
    Sql unnamed("DELETE FROM t WHERE CURRENT OF ");
    EXPECT_EQ(unnamed.analyzeStatement(BaseSqlAnalysis::CurrentOf), 1);
    EXPECT_EQ(capture.lastId(), kMsgCurrentOfNoName);
}

TEST(BaseSqlString, SetsTheClauseFlagsOfASelect)
{
    // The clause flags are set even with no analysis asked for, hence the 0. Only the comma
    // between t1 and t2 means a second table; those of a select list or an IN list do not.
    Sql join("SELECT a FROM t1, t2 WHERE b IN (1, 2)");
    ASSERT_EQ(join.analyzeStatement(0), 0);
    EXPECT_TRUE(join.multipleTables);
    Sql in("SELECT a, b FROM t1 WHERE b IN (1, 2)");
    ASSERT_EQ(in.analyzeStatement(0), 0);
    EXPECT_FALSE(in.multipleTables);
    // The comma between x and y is inside the parentheses of the derived table, so it separates no
    // tables.
    Sql derived("SELECT a FROM (SELECT x, y FROM u) d");
    ASSERT_EQ(derived.analyzeStatement(0), 0);
    EXPECT_FALSE(derived.multipleTables);

    Sql clauses("select a from t group by a having count(*) > 1 union select b from u");
    ASSERT_EQ(clauses.analyzeStatement(0), 0);
    EXPECT_TRUE(clauses.hasGroupBy && clauses.hasHaving && clauses.hasUnion);
    EXPECT_FALSE(clauses.hasIntersect || clauses.hasWith);

    // The WITH of START WITH opens no common table expression and must leave the flag unset.
    Sql hierarchical("SELECT a FROM t START WITH a = 1 CONNECT BY PRIOR a = b");
    ASSERT_EQ(hierarchical.analyzeStatement(0), 0);
    EXPECT_FALSE(hierarchical.hasWith);
}

TEST(BaseSqlString, ForUpdateEndsTheAnalysisBeforeAnyRewrite)
{
    Sql sql("SELECT a FROM t ORDER BY b FOR UPDATE OF a");
    // The count starts at 9 so that the 0 below shows the analysis wrote it, even though it
    // stopped before the rewrite.
    std::uint16_t hidden = 9;
    ASSERT_EQ(sql.analyzeStatement(BaseSqlAnalysis::OrderByOrdinals, &hidden), 0);
    EXPECT_EQ(sql.forUpdateOffset, 27u);
    EXPECT_EQ(hidden, 0);
    EXPECT_EQ(sql.view(), "SELECT a FROM t ORDER BY b FOR UPDATE OF a");
    // The cut starts at FOR, byte 27, and runs to the end, taking "OF a" along. The blank before
    // FOR stays.
    sql.removeForUpdate();
    EXPECT_EQ(sql.view(), "SELECT a FROM t ORDER BY b ");

    Sql plain("SELECT a FROM t");
    ASSERT_EQ(plain.appendForUpdate(), 0);
    EXPECT_EQ(plain.view(), "SELECT a FROM t FOR UPDATE");
    // Here the blank goes too, since appendForUpdate() added it: the text is back to its 15
    // characters.
    plain.removeForUpdate();
    EXPECT_EQ(plain.view(), "SELECT a FROM t");
}

TEST(BaseSqlString, RewritesOrderByIntoOrdinals)
{
    // An ORDER BY expression is added to the end of the select list and its place there is written
    // into the ORDER BY. In the first row a and b are columns 1 and 2, so c becomes 3, d becomes
    // 4, and hidden is 2, the number of columns added. An item that is an ordinal already adds
    // none.
    struct Case {
        const char* text;
        const char* rewritten;
        std::uint16_t hidden;
    } const cases[] = {
        {"SELECT a, b FROM t ORDER BY c DESC, d", "SELECT a, b ,c,d FROM t ORDER BY 3 DESC,4 ", 2},
        {"SELECT x FROM t ORDER BY y", "SELECT x ,y FROM t ORDER BY 2 ", 1},
        {"SELECT ? FROM t WHERE a = ? ORDER BY y", "SELECT ? ,y FROM t WHERE a = ? ORDER BY 2 ", 1},
        {"SELECT x FROM t", "SELECT x FROM t", 0},
        {"SELECT 1 ORDER BY 1", "SELECT 1 ORDER BY 1", 0},
        // Commas inside a function call or a sub-select are no select-list separators, and a
        // sub-select's FROM is not the statement's.
        {"SELECT substr(a,1,2), (SELECT max(x) FROM u) FROM t ORDER BY b",
         "SELECT substr(a,1,2), (SELECT max(x) FROM u) ,b FROM t ORDER BY 3 ", 1},
        // Each item keeps its own text; ordinals stay; ASC goes and NULLS FIRST stays.
        {"SELECT a FROM t ORDER BY CASE WHEN a = 1 THEN 0 END, 1 DESC, f(b, c) ASC, d NULLS FIRST",
         "SELECT a ,CASE WHEN a = 1 THEN 0 END,f(b, c),d FROM t ORDER BY 2,1 DESC,3,4 NULLS FIRST ", 3},
        {"SELECT a FROM t ORDER BY 1", "SELECT a FROM t ORDER BY 1", 0},
        // The branches of a UNION would get different column counts; a marker would move.
        {"SELECT a FROM t UNION SELECT b FROM u ORDER BY 1, a", "SELECT a FROM t UNION SELECT b FROM u ORDER BY 1, a",
         0},
        {"SELECT a FROM t WHERE b = ? ORDER BY c + ?", "SELECT a FROM t WHERE b = ? ORDER BY c + ?", 0},
        {"WITH w AS (SELECT p, q FROM r ORDER BY p) SELECT a, b FROM w ORDER BY c",
         "WITH w AS (SELECT p, q FROM r ORDER BY p) SELECT a, b ,c FROM w ORDER BY 3 ", 1},
    };
    for (const Case& c : cases) {
        Sql sql(c.text);
        // The start value 99 appears in no row, so a row expecting 0 also proves that the count is
        // written when nothing is rewritten.
        std::uint16_t hidden = 99;
        ASSERT_EQ(sql.analyzeStatement(BaseSqlAnalysis::OrderByOrdinals | BaseSqlAnalysis::Markers, &hidden), 0);
        EXPECT_EQ(sql.view(), c.rewritten) << c.text;
        EXPECT_EQ(hidden, c.hidden) << c.text;
        // Text put into the select list moves the markers behind it. In "SELECT ? FROM t WHERE a =
        // ?" the insertion of ",y " moves the second marker from 26 to 29, and its recorded offset
        // has to follow.
        for (std::size_t offset : sql.markerOffsets())
            EXPECT_EQ(sql.view().substr(offset, 1), "?") << c.text;
    }
}

TEST(BaseSqlString, RewritesAnOrderByListOfAnyLength)
{
    // Column a is 1, so c0 becomes 2 and each ci becomes i + 2, up to 301 for c299. The blanks
    // after the commas of the original list do not come back in the rewritten text.
    std::string text = "SELECT a FROM t ORDER BY c0";
    std::string expected = " 2";
    std::string hidden = ",c0";
    for (int i = 1; i < 300; ++i) {
        text += ", c" + std::to_string(i);
        expected += "," + std::to_string(i + 2);
        hidden += ",c" + std::to_string(i);
    }
    Sql sql(text);
    std::uint16_t count = 0;
    ASSERT_EQ(sql.analyzeStatement(BaseSqlAnalysis::OrderByOrdinals, &count), 0);
    EXPECT_EQ(count, 300);
    EXPECT_EQ(sql.view(), "SELECT a " + hidden + " FROM t ORDER BY" + expected + " ");
}

TEST(BaseSqlString, EditsKeepTheRememberedSpans)
{
    Sql sql("UPDATE tab SET a = 1 WHERE CURRENT OF cur");
    ASSERT_EQ(sql.analyzeStatement(BaseSqlAnalysis::CurrentOf), 0);
    ASSERT_EQ(sql.textOf(sql.object()), "tab");
    // Before every span: they move by the difference.
    ASSERT_EQ(sql.replaceSubstring({0, 0}, "/**/"), 0);
    // The insertion is at offset 0, where the verb starts, but it replaces nothing. The verb
    // therefore moves on by four bytes and does not take in the new text.
    EXPECT_EQ(sql.textOf(sql.verb()), "UPDATE");
    EXPECT_EQ(sql.textOf(sql.cursorName()), "cur");
    // The phrase moves from 27 to 31 with its length unchanged.
    EXPECT_EQ(sql.view().substr(sql.currentOfOffset, sql.currentOfLength), "CURRENT OF cur");
    // At a span's start: it covers the new text.
    ASSERT_EQ(sql.replaceSubstring(sql.object(), "a_much_longer_name"), 0);
    EXPECT_EQ(sql.textOf(sql.object()), "a_much_longer_name");
    // The name grew from 3 to 18 bytes, so the spans behind it move by 15.
    EXPECT_EQ(sql.textOf(sql.cursorName()), "cur");
    // After the spans: nothing moves.
    ASSERT_EQ(sql.replaceSubstring({sql.length(), 0}, " -- end"), 0);
    EXPECT_EQ(sql.textOf(sql.cursorName()), "cur");
    EXPECT_EQ(sql.view(), "/**/UPDATE a_much_longer_name SET a = 1 WHERE CURRENT OF cur -- end");
}

TEST(BaseSqlString, CopiesWhatThePipelineReadsLater)
{
    Sql sql("SELECT a FROM t1, t2 WHERE b = ? GROUP BY a FOR UPDATE");
    ASSERT_EQ(sql.analyzeStatement(BaseSqlAnalysis::Markers), 0);
    BaseSqlString copy;
    ASSERT_EQ(copy.copyFrom(sql), 0);
    EXPECT_EQ(copy.view(), sql.view());
    // This compares pointers: the copy has a buffer of its own, and its offsets count from there.
    EXPECT_NE(copy.text(), sql.text());
    // The copy was never classified or analyzed itself; the type and the results below came over
    // with copyFrom().
    EXPECT_EQ(copy.statementType(), BaseSqlStatementType::Select);
    EXPECT_EQ(copy.markerOffsets(), sql.markerOffsets());
    EXPECT_TRUE(copy.multipleTables && copy.hasGroupBy);
    EXPECT_EQ(copy.forUpdateOffset, sql.forUpdateOffset);
}
}  // namespace
