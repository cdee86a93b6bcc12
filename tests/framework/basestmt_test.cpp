// The statement object over a driver with no server: cursor names (generated, given, refused,
// unique ignoring case), SQLCloseCursor's states, and the final reset of a statement whose server
// cannot release it, which frees the statement and its connection once the session is lost.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/basedesc.h"
#include "support/diagnostics_capture.h"
#include "support/fakes.h"

namespace {
// Stands in for a driver's statement whose release on the server can be made to fail, and records
// how it was last asked.
class ServerStatement : public FakeStatement {
public:
    using FakeStatement::FakeStatement;
    int releaseServerStatement(bool final) override
    {
        ++releases;
        lastFinal = final;
        if (!releaseFails)
            return 0;
        // The error is posted on the statement itself before the 1 is returned, so the caller
        // finds 08S01 among the statement's diagnostics.
        postError(kKindLinkFailure);
        return 1;
    }
    // Sets the kind directly, since no server is there to prepare anything. closeCursor() goes by
    // it when it picks the state to return to.
    void becomePrepared() { kind_ = BaseStatementKind::Prepared; }
    bool releaseFails = false;
    int releases = 0;
    bool lastFinal = false;
};

class SessionConnection : public FakeConnection {
public:
    using FakeConnection::FakeConnection;
    // Both must hold. A connection without kConnConnected counts as having no session although
    // alive starts as true, so tests of a living session set that flag first.
    bool sessionAlive() override { return alive && isConnected(); }
    void setWorkArounds2(std::uint32_t bits) { options_.workArounds2 = bits; }
    // The statements made here are ServerStatements, which is what the static_cast in add() relies
    // on.
    std::unique_ptr<BaseStatement> allocateStatement() override { return makeOrReport<ServerStatement>(*this); }
    bool alive = true;
};

struct StatementFixture : ::testing::Test {
    // Declared before the connection, which is built on it: members are destroyed in reverse
    // order, so the environment outlives the connection.
    BaseEnv environment{fakeDriver()};
    SessionConnection connection{environment};
    ~StatementFixture() override
    {
        // Deletes the statements a test left behind while the connection still exists, as members
        // go only after this body. The loop walks a snapshot because a statement that goes also
        // leaves the connection's list.
        for (BaseStatement* statement : connection.statementsSnapshot())
            delete statement;
    }

    ServerStatement& add()
    {
        // The connection's list owns the statement, as it holds an application's.
        return *static_cast<ServerStatement*>(connection.allocateStatement().release());
    }
    // Reads the name back and checks that the reported length agrees with the text. When a failure
    // is expected it returns an empty string and leaves the diagnostics for the test to look at.
    static std::string nameOf(BaseStatement& statement, SQLRETURN expected = SQL_SUCCESS)
    {
        SQLCHAR name[64] = {};
        // Starts at -1, a length no name can have, so a call that leaves it unset is noticed.
        SQLSMALLINT length = -1;
        EXPECT_EQ(statement.getCursorName(name, sizeof name, &length), expected);
        if (expected != SQL_SUCCESS)
            return "";
        EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::string(reinterpret_cast<char*>(name)).size()));
        return reinterpret_cast<char*>(name);
    }
    // The cast is for the ODBC signature, which takes a non-const pointer. Passing a std::string
    // lets a counted name hold a zero byte.
    static SQLRETURN setName(BaseStatement& statement, const std::string& name, SQLSMALLINT length = SQL_NTS)
    {
        return statement.setCursorName(reinterpret_cast<SQLCHAR*>(const_cast<char*>(name.c_str())), length);
    }
    // A state with "!" at its end was posted as an error, one without as a warning.
    static std::vector<std::string> states(BaseStatement& statement)
    {
        return diagnosticStates(statement.diagnostics());
    }
};
}  // namespace

TEST_F(StatementFixture, GeneratedNamesAreDistinctAndKept)
{
    ServerStatement& a = add();
    ServerStatement& b = add();
    const std::string first = nameOf(a);
    // "SQL_CUR" takes seven of the 15 characters, which leaves eight to tell the names apart.
    EXPECT_EQ(first.size(), 15u);
    EXPECT_EQ(first.rfind("SQL_CUR", 0), 0u);
    EXPECT_NE(nameOf(b), first);
    EXPECT_EQ(nameOf(a), first) << "asked again, the same name";
    EXPECT_EQ(a.freeStmt(SQL_CLOSE), SQL_SUCCESS);
    EXPECT_EQ(nameOf(a), first) << "a close keeps the name";
    EXPECT_EQ(connection.findStatementByCursorName(first), &a);

    // An ODBC 2 application has no name before the first result set.
    environment.setEnvAttr(SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
    // Allocated after the version changed and never asked for its name before, so it has none yet:
    // a and b got theirs on the first request.
    ServerStatement& c = add();
    nameOf(c, SQL_ERROR);
    EXPECT_EQ(states(c), std::vector<std::string>{"HY015!"});
    // Takes the place of the first result set. From here the name can be read although the
    // environment is still at ODBC 2.
    c.makeDefaultCursorName();
    EXPECT_EQ(nameOf(c).size(), 15u);
}

TEST_F(StatementFixture, NamesTheApplicationGives)
{
    ServerStatement& statement = add();
    struct Case {
        std::string name;
        SQLSMALLINT length;
        const char* state;  // null: accepted
    };
    // One statement goes through the whole table, each accepted name replacing the one before.
    // SQLCUR and SQL_CUR are reserved as prefixes in any case, so the names one letter short of
    // them pass. The longest name has 18 characters. A bad length or a zero byte inside a counted
    // name gives HY090, but an empty terminated name gives 34000.
    const Case cases[] = {
        {"SQLCU", SQL_NTS, nullptr},
        {"SQL_CU", SQL_NTS, nullptr},
        {"sqlcur", SQL_NTS, "34000!"},
        {"SQL_CUR", SQL_NTS, "34000!"},
        {"SQLCUR1", SQL_NTS, "34000!"},
        {"sqlCur1", SQL_NTS, "34000!"},
        {"sql_cur00000001", SQL_NTS, "34000!"},  // a generated name's form, in any case
        {std::string(18, 'n'), SQL_NTS, nullptr},
        {std::string(19, 'n'), SQL_NTS, "34000!"},
        {"abc", 0, "HY090!"},
        {"abc", -5, "HY090!"},
        {std::string("ab\0c", 4), 4, "HY090!"},
        {"", SQL_NTS, "34000!"},
        {"counted", 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SQLRETURN rc = setName(statement, c.name, c.length);
        if (!c.state) {
            EXPECT_EQ(rc, SQL_SUCCESS);
            // SQL_NTS is negative, so only a real count shortens the expected name: "counted" with
            // length 3 is stored as "cou".
            EXPECT_EQ(nameOf(statement), c.length > 0 ? c.name.substr(0, c.length) : c.name);
        } else {
            EXPECT_EQ(rc, SQL_ERROR);
            EXPECT_EQ(states(statement), std::vector<std::string>{c.state});
        }
    }
    EXPECT_EQ(statement.setCursorName(nullptr, SQL_NTS), SQL_ERROR);
    EXPECT_EQ(states(statement), std::vector<std::string>{"HY009!"});

    // A buffer too small for the name: cut, 01004, the whole length reported.
    ASSERT_EQ(setName(statement, "orders_cursor"), SQL_SUCCESS);
    // Six bytes hold five characters and the terminator. The length still reports all 13, from
    // which a caller can size its next buffer.
    SQLCHAR small[6] = {};
    SQLSMALLINT length = 0;
    EXPECT_EQ(statement.getCursorName(small, sizeof small, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(reinterpret_cast<char*>(small), "order");
    EXPECT_EQ(length, 13);
    SQLWCHAR wide[6] = {};
    // The 6 is a count of characters, not bytes, so the cut falls at the same place as in the
    // narrow call.
    EXPECT_EQ(statement.getCursorNameW(wide, 6, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wide)), u"order");
    EXPECT_EQ(length, 13) << "the wide form counts characters";
    std::u16string other = u"Bestellungen";
    EXPECT_EQ(statement.setCursorNameW(reinterpret_cast<SQLWCHAR*>(other.data()), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(nameOf(statement), "Bestellungen");
}

TEST_F(StatementFixture, NoTwoStatementsShareANameInAnyCase)
{
    ServerStatement& a = add();
    ServerStatement& b = add();
    ASSERT_EQ(setName(a, "Orders"), SQL_SUCCESS);
    // The first spelling is the name as a holds it; the other two differ only in case and are
    // refused alike.
    for (const char* taken : {"Orders", "ORDERS", "orders"}) {
        SCOPED_TRACE(taken);
        EXPECT_EQ(setName(b, taken), SQL_ERROR);
        EXPECT_EQ(states(b), std::vector<std::string>{"3C000!"});
    }
    // The search for a duplicate has to pass over the statement being named, or a could not change
    // the case of its own name.
    EXPECT_EQ(setName(a, "ORDERS"), SQL_SUCCESS) << "a statement may rename itself";
    EXPECT_EQ(connection.findStatementByCursorName("orders"), &a);
    EXPECT_EQ(connection.findStatementByCursorName("other"), nullptr);
    // Freed, a statement gives its name up.
    EXPECT_EQ(a.freeStmt(SQL_DROP), SQL_SUCCESS);
    // The drop destroyed a, so its reference must not be used any more; only b and the connection
    // are asked from here on.
    EXPECT_EQ(setName(b, "orders"), SQL_SUCCESS);
    EXPECT_EQ(connection.findStatementByCursorName("ORDERS"), &b);
}

TEST_F(StatementFixture, CloseCursorNeedsAResultSet)
{
    ServerStatement& statement = add();
    EXPECT_EQ(statement.closeCursor(), SQL_ERROR);
    EXPECT_EQ(states(statement), std::vector<std::string>{"24000!"});
    statement.setCursorState(BaseCursorState::Executed);  // an INSERT: no columns
    EXPECT_EQ(statement.closeCursor(), SQL_ERROR);
    EXPECT_EQ(states(statement), std::vector<std::string>{"24000!"});

    // State and column count are set by hand to what an open result set looks like; the test
    // executes nothing.
    statement.setCursorState(BaseCursorState::CursorOpen);
    statement.resultColumnCount = 2;
    EXPECT_EQ(statement.closeCursor(), SQL_SUCCESS);
    EXPECT_EQ(statement.cursorState(), BaseCursorState::Allocated) << "a direct execution is gone";
    // The count goes back to 0 with the cursor, so nothing of the old result set is left to be
    // taken for a new one.
    EXPECT_EQ(statement.resultColumnCount, 0);
    // The same open cursor again, now on a prepared statement: only the kind differs, and it alone
    // changes the state after the close.
    statement.becomePrepared();
    statement.setCursorState(BaseCursorState::CursorOpen);
    statement.resultColumnCount = 2;
    EXPECT_EQ(statement.closeCursor(), SQL_SUCCESS);
    EXPECT_EQ(statement.cursorState(), BaseCursorState::Prepared) << "a prepared one stays prepared";
    EXPECT_EQ(statement.closeCursor(), SQL_ERROR) << "closed already";
}

TEST_F(StatementFixture, AStatementTheServerCannotReleaseGoesOnceTheSessionIsLost)
{
    // Without this flag sessionAlive() would be false, and the first drop would already be treated
    // as one on a lost session.
    connection.setFlags(kConnConnected);
    ServerStatement& statement = add();
    statement.releaseFails = true;
    EXPECT_EQ(statement.freeStmt(SQL_DROP), SQL_ERROR) << "a session that answers keeps it";
    EXPECT_EQ(states(statement), std::vector<std::string>{"08S01!"});
    // A drop asks for the final release. The failed drop left the statement alive, so it may still
    // be read here and dropped again below.
    EXPECT_TRUE(statement.lastFinal);
    ASSERT_EQ(connection.statementCount(), 1u);

    // releaseFails stays true: the server still cannot release the statement, and only the loss of
    // the session lets the drop succeed.
    connection.alive = false;
    EXPECT_EQ(statement.freeStmt(SQL_DROP), SQL_SUCCESS);
    // The statement is gone now, so the connection is asked instead of it.
    EXPECT_EQ(connection.statementCount(), 0u);
}

TEST_F(StatementFixture, ADisconnectOfALostSessionFreesStatementsItCannotRelease)
{
    connection.setFlags(kConnConnected);
    // Only the first statement refuses its release; the second would go without trouble.
    add().releaseFails = true;
    add();
    EXPECT_EQ(connection.disconnect(), SQL_ERROR);
    EXPECT_EQ(diagnosticStates(connection.diagnostics()), std::vector<std::string>{"08S01!"});
    // One refusal stops the whole disconnect, and the statement that could have been released is
    // kept too.
    EXPECT_EQ(connection.statementCount(), 2u);

    connection.alive = false;
    EXPECT_EQ(connection.disconnect(), SQL_SUCCESS_WITH_INFO);
    // With the session lost, the failed release is reported as a warning, followed by 01002, and
    // the disconnect goes through.
    EXPECT_EQ(diagnosticStates(connection.diagnostics()), (std::vector<std::string>{"08S01", "01002"}));
    EXPECT_FALSE(connection.isConnected());
    EXPECT_EQ(connection.statementCount(), 0u);
}

TEST_F(StatementFixture, ResetParamsDropsTheBindingsAndKeepsTheDescriptions)
{
    ServerStatement& statement = add();
    // Used twice, so that both halves of the test start from the same bindings. An ASSERT that
    // fails in here leaves only the lambda, not the test.
    auto bind = [&statement] {
        ASSERT_EQ(statement.apd().setRecordCount(2), 0);
        ASSERT_EQ(statement.ipd().setRecordCount(2), 0);
        // Static, because the descriptor keeps the address after the lambda has returned.
        static SQLLEN indicator = 0;
        statement.apd().record(1)->dataPtr = &indicator;
        statement.apd().record(1)->indicatorPtr = &indicator;
        statement.ipd().ipdRecord(2)->parameterTypeBound = SQL_PARAM_OUTPUT;
    };
    bind();
    EXPECT_EQ(statement.freeStmt(SQL_RESET_PARAMS), SQL_SUCCESS);
    EXPECT_EQ(statement.apd().count(), 0);
    EXPECT_EQ(statement.apd().record(0)->dataPtr, nullptr);
    EXPECT_EQ(statement.ipd().count(), 2) << "the descriptions stay";
    // The record stays but forgets the direction it was bound with: SQL_PARAM_OUTPUT goes back to
    // 0.
    EXPECT_EQ(statement.ipd().ipdRecord(2)->parameterTypeBound, 0);

    // Replaces the whole set of bits, then binds again, because the reset above emptied the
    // application's descriptor.
    connection.setWorkArounds2(kWorkAround2KeepParameters);
    bind();
    EXPECT_EQ(statement.freeStmt(SQL_RESET_PARAMS), SQL_SUCCESS);
    EXPECT_EQ(statement.apd().count(), 2) << "the work-around keeps the bindings";
}
