// tests/informix/infescape_test.cpp
//
// Escape translation on an Informix connection with no server behind it. The framework's part
// (finding clauses, telling them from comments and Informix "{ }" comments, checking literals,
// classifying kinds and functions) is seen through a translator that writes back what it was
// given; the Informix part that SQLNativeSql cannot show (outer joins in full, argument errors,
// the database name) through the real one. The table of every clause's Informix text runs
// through unixODBC in tests/e2e/nativesql_test.c.
#include <gtest/gtest.h>

#include <string>

#include "foundation/zoreplace.h"
#include "framework/basesql.h"
#include "support/diagnostics_capture.h"
#include "support/inftestconn.h"

namespace {
// Writes "<kind,function:body>" for each clause.
class EchoConnection : public TestInfConnection {
public:
    using TestInfConnection::TestInfConnection;
    // Stands in for the Informix translator, so these tests see just what the framework hands
    // over. On entry the cursor is at the clause's body and length is that body's size. The return
    // value is passed on from writeBytes, so a failed write reaches the caller.
    int translateEscape(ZoReplaceString& cursor, std::size_t& length, BaseEscapeKind kind,
                        BaseScalarFunction function) override
    {
        // The body is copied before the cursor moves, since text() reads from its current
        // position. The numbers are the raw enum values, so renumbering either enum changes the
        // expected strings below.
        const std::string echo = "<" + std::to_string(kind) + "," + std::to_string(static_cast<int>(function)) + ":" +
            std::string(cursor.text(), length) + ">";
        // The old body has to be stepped over and length cleared, so that the echo takes the
        // clause's place instead of standing beside it and no body is left to process.
        cursor.skip(length);
        length = 0;
        return cursor.writeBytes(echo);
    }
};

// Holds the results of one translate() call by value, so a test can check them after the statement
// buffer and the diagnostics capture are gone.
struct Translated {
    int rc;
    std::string text;  // the translation, or the message id of the error
    std::size_t markers = 0;
    bool returnFlag = false;
    int callKind = 0;
};

// Runs one statement through translateEscapes() on either connection type. The nativeSql default
// suits the tables of plain clauses; the call and marker tests pass it explicitly because the
// return flag depends on it.
template <typename Connection>
Translated translate(Connection& connection, std::string_view text, bool nativeSql = true)
{
    // Must exist before the translation runs, as lastId() is read from it when the call fails.
    DiagnosticsCapture capture;
    BaseSqlString sql;
    EXPECT_EQ(sql.assign(text), 0);
    Translated result;
    result.rc = connection.translateEscapes(sql, nativeSql, &result.markers, &result.returnFlag, &result.callKind);
    // Success and failure share one field: a nonzero rc puts the message id there in decimal,
    // otherwise the translated text is copied out of sql before that local is destroyed.
    result.text = result.rc ? std::to_string(capture.lastId()) : std::string(sql.view());
    return result;
}

struct EscapeScanning : ::testing::Test {
    void SetUp() override { connection.logIn(SQLIServerVersion(9, 40)); }
    // Declared ahead of connection, which is constructed from it. Members are built in declaration
    // order and destroyed in reverse, so the environment outlives the connection.
    BaseEnv environment{installedDriver()};
    EchoConnection connection{environment};
};

TEST_F(EscapeScanning, FindsClausesOutsideQuotesAndComments)
{
    // In the expected text each clause gains a leading space, so "SELECT {d '2009-03-01'}" comes
    // out with two. Date, time and binary literals arrive without their quotes, whereas interval
    // and escape bodies keep them. A function's body starts at its parenthesis, and the argument
    // count can pick the function: LOCATE gives 67 with two arguments and 10 with three.
    struct Case {
        const char* text;
        std::string expected;
    } const cases[] = {
        {"SELECT '{d 1}' FROM t", "SELECT '{d 1}' FROM t"},
        {"SELECT {d '2009-03-01'}", "SELECT  <1,0:2009-03-01>"},
        {"SELECT {D 2009/03/01 }", "SELECT  <1,0:2009/03/01>"},
        {"{t '10:11:12'}{ts '2009-03-01 10:11:12'}{ts '2009-03-01 10:11:12.1'}",
         " <0,0:10:11:12> <2,0:2009-03-01 10:11:12> <2,0:2009-03-01 10:11:12.1>"},
        {"{fn LOCATE('a', s)} {fn locate('a', s, 2)} {fn ucase('x,y')}",
         " <3,67:('a', s)>  <3,10:('a', s, 2)>  <3,18:('x,y')>"},
        {"{interval '1:2' day to minute}", " <16,0:'1:2' day to minute>"},
        {"{interval '5' YEAR(3)}{interval '3' second}", " <8,0:'5' YEAR(3)> <13,0:'3' second>"},
        {"{oj a LEFT OUTER JOIN b ON a.x=b.x}{escape '\\'}{l 0}{b 'ff'}",
         " <4,0:a LEFT OUTER JOIN b ON a.x=b.x> <5,0:'\\'> <22,0:0> <21,0:ff>"},
        // An unknown keyword makes a "{" an Informix comment: kept, and passed over whole, so
        // its apostrophe opens no quoted text that would hide the clause after it.
        {"SELECT {don't} a, {+INDEX(t i)} {fn abs(b)} FROM t", "SELECT {don't} a, {+INDEX(t i)}  <3,19:(b)> FROM t"},
        {"SELECT a -- it's {fn abs(b)}\n, {fn abs(c)} /* {d 'x'} it's */ FROM t",
         "SELECT a -- it's {fn abs(b)}\n,  <3,19:(c)> /* {d 'x'} it's */ FROM t"},
        // Clauses inside clauses are translated from the inside out.
        {"{fn UCASE({fn LTRIM({fn RTRIM(x)})})}", " <3,18:( <3,8:( <3,14:(x)>)>)>"},
        {"{fn CONCAT({fn UCASE(a)}, {fn LCASE(b)})} x", " <3,3:( <3,18:(a)>,  <3,6:(b)>)> x"},
    };
    for (const Case& c : cases) {
        const Translated result = translate(connection, c.text);
        // Printing result.text shows the message id when a translation is refused unexpectedly.
        EXPECT_EQ(result.rc, 0) << c.text << " " << result.text;
        EXPECT_EQ(result.text, c.expected) << c.text;
    }
}

TEST_F(EscapeScanning, RefusesMalformedClauses)
{
    // Date fields need their full width, so a month of "3" is refused. A timestamp fraction may
    // not be empty after its point, nor have ten digits. In the last case the open quote swallows
    // the closing brace, which makes the clause unclosed rather than the literal wrong.
    struct Case {
        const char* text;
        std::uint32_t message;
    } const cases[] = {
        {"SELECT {d '2009-3-01'}", kMsgDateLiteralForm},
        {"{d '2009-03-0a'}", kMsgDateLiteralForm},
        {"{t '10:11'}", kMsgTimeLiteralForm},
        {"{ts '2009-03-01 10:11:12.'}", kMsgTimestampLiteralForm},
        {"{ts '2009-03-01 10:11:12.1234567891'}", kMsgTimestampLiteralForm},
        {"{fn NOSUCH(x)}", kMsgUnknownScalarFunction},
        {"{fn}", kMsgFunctionEscapeEmpty},
        {"{fn NOW}", kMsgEscapeMalformed},
        {"{? call p}", kMsgEscapeMalformed},
        {"{interval '5' fortnight}", kMsgEscapeMalformed},
        {"SELECT {fn abs(x) FROM t", kMsgEscapeNotClosed},
        {"{fn abs('x})", kMsgEscapeNotClosed},
    };
    for (const Case& c : cases) {
        const Translated result = translate(connection, c.text);
        EXPECT_EQ(result.rc, 1) << c.text;
        EXPECT_EQ(result.text, std::to_string(c.message)) << c.text;
    }
}

TEST_F(EscapeScanning, TellsCallsAndCountsTheMarkersTheServerSees)
{
    // The "?" before "=" is reported through returnFlag and left out of the marker count. Of the
    // two in the argument list one is quoted, which leaves 1.
    Translated prepared = translate(connection, "{?= call p(?, '?')}", false);
    EXPECT_EQ(prepared.text, " <6,0:p(?, '?')>");
    EXPECT_TRUE(prepared.returnFlag);
    EXPECT_EQ(prepared.callKind, 3);
    EXPECT_EQ(prepared.markers, 1u);

    // With nativeSql set, the same kind of return marker leaves returnFlag false.
    Translated native = translate(connection, "{?=call p}", true);
    EXPECT_EQ(native.text, " <7,0:p>");
    EXPECT_FALSE(native.returnFlag);

    Translated call = translate(connection, "{call p(?)}", false);
    EXPECT_EQ(call.callKind, 1);
    EXPECT_EQ(call.markers, 1u);

    // A "?" in a literal or a comment is no marker; one in a clause is.
    Translated markers =
        translate(connection, "SELECT ? FROM t /* ? */ WHERE a = {fn abs(?)} AND b = '?' -- ?\n AND c = ?", false);
    // The three are the one after SELECT, the one inside abs() and the one after the newline that
    // ends the "--" comment.
    EXPECT_EQ(markers.markers, 3u);
}

struct InformixEscapes : ::testing::Test {
    // The join table states its results for this server version, so changing the number puts those
    // expectations in question.
    void SetUp() override { connection.logIn(SQLIServerVersion(9, 14)); }
    BaseEnv environment{installedDriver()};
    TestInfConnection connection{environment};
};

TEST_F(InformixEscapes, RewritesOuterJoinsForOldServers)
{
    // Each ON condition moves into the WHERE, in parentheses because AND binds tighter than OR; an
    // existing WHERE is wrapped and joined with AND. RIGHT swaps the tables, so the optional one
    // is still inside OUTER. With two clauses side by side, the second's condition leads and the
    // first's follows in a second pair of parentheses, as an existing WHERE would.
    struct Case {
        const char* text;
        std::string expected;
    } const cases[] = {
        {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x = b.x}", "SELECT * FROM  a, OUTER (b) WHERE (a.x = b.x)"},
        {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x = b.x} WHERE a.y = 1 GROUP BY a.z",
         "SELECT * FROM  a, OUTER (b) WHERE (a.x = b.x) AND (a.y = 1) GROUP BY a.z"},
        {"SELECT * FROM {oj a RIGHT OUTER JOIN b ON a.x = b.x}", "SELECT * FROM  b, OUTER (a) WHERE (a.x = b.x)"},
        // A condition with OR keeps to its own join; a clause after the join ends the WHERE.
        {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x = b.x OR a.y = b.y} WHERE a.z = 1 OR a.z = 2 ORDER BY 1",
         "SELECT * FROM  a, OUTER (b) WHERE (a.x = b.x OR a.y = b.y) AND (a.z = 1 OR a.z = 2) ORDER BY 1"},
        {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x = b.x} ORDER BY 1",
         "SELECT * FROM  a, OUTER (b) WHERE (a.x = b.x) ORDER BY 1"},
        // Nested in the right-hand table, chained, and inside a sub-select.
        {"SELECT * FROM {oj a LEFT OUTER JOIN b LEFT OUTER JOIN c ON b.y = c.y ON a.x = b.x}",
         "SELECT * FROM  a, OUTER (b, OUTER (c)) WHERE (a.x = b.x) AND (b.y = c.y)"},
        {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x = b.x LEFT OUTER JOIN c ON a.y = c.y}",
         "SELECT * FROM  a, OUTER (b), OUTER (c) WHERE (a.x = b.x) AND (a.y = c.y)"},
        {"SELECT * FROM t WHERE k IN (SELECT a.k FROM {oj a LEFT OUTER JOIN b ON a.x = b.x})",
         "SELECT * FROM t WHERE k IN (SELECT a.k FROM  a, OUTER (b) WHERE (a.x = b.x) )"},
        {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x = b.x}, {oj c LEFT OUTER JOIN d ON c.y = d.y}",
         "SELECT * FROM  a, OUTER (b),  c, OUTER (d) WHERE (c.y = d.y) AND ((a.x = b.x))"},
    };
    for (const Case& c : cases) {
        const Translated result = translate(connection, c.text);
        EXPECT_EQ(result.rc, 0) << c.text << " " << result.text;
        EXPECT_EQ(result.text, c.expected) << c.text;
    }
}

TEST_F(InformixEscapes, RefusesWhatHasNoInformixForm)
{
    // An empty argument counts as missing, so CONCAT(a,) fails just like CONCAT(a). Surplus
    // arguments are refused as trailing text instead of being dropped.
    struct Case {
        const char* text;
        std::uint32_t message;
    } const cases[] = {
        {"SELECT * FROM {oj a FULL OUTER JOIN b ON a.x = b.x}", kMsgEscapeUnsupported},
        {"SELECT * FROM {oj a LEFT OUTER JOIN b}", kMsgOuterJoinNoOn},
        {"SELECT * FROM {oj a, b}", kMsgOuterJoinMissing},
        {"{fn CONCAT(a)}", kMsgScalarMissingArgument},
        {"{fn CONCAT(a,)}", kMsgScalarMissingArgument},
        {"{fn CONCAT(a, b, c)}", kMsgScalarTrailingText},
        {"{fn LTRIM(a, b)}", kMsgScalarTrailingText},
        {"{fn TIMESTAMPADD(SQL_TSI_DAY, 1, t, u)}", kMsgScalarTrailingText},
        {"{fn FLOOR(? * 2)}", kMsgEscapeUnsupported},
    };
    for (const Case& c : cases) {
        const Translated result = translate(connection, c.text);
        EXPECT_EQ(result.rc, 1) << c.text;
        EXPECT_EQ(result.text, std::to_string(c.message)) << c.text;
    }
}

TEST_F(InformixEscapes, QuotesTheDatabaseName)
{
    // The name has two apostrophes, so the test shows that every one is doubled inside the quoted
    // literal, not just the first.
    connection.setDatabaseName("o'brien's");
    EXPECT_EQ(translate(connection, "SELECT {fn DATABASE()} FROM t").text, "SELECT  'o''brien''s' FROM t");
}

TEST(InformixFunctions, TheTranslationOffersWhatTheInformationAnswersAdvertise)
{
    // The comparison is for equality, so a function present on one side alone fails the test,
    // whichever side it is. No connection or login is needed.
    EXPECT_EQ(infOfferedFunctions(1), InfConnection::kStringFunctions);
    EXPECT_EQ(infOfferedFunctions(2), InfConnection::kNumericFunctions);
    EXPECT_EQ(infOfferedFunctions(3), InfConnection::kTimeDateFunctions);
}
}  // namespace
