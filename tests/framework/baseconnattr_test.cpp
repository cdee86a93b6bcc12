// tests/framework/baseconnattr_test.cpp
//
// The framework's connection attributes over a driver with no server: when an attribute may be
// set, what the replay around the login does with the ones it cannot apply, the statement
// options set on the connection (clamped to their limits, downgraded to what the driver offers,
// handed to the statements that exist), the commit that switching autocommit on makes, and the
// wide forms' text attributes in bytes of UTF-16.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "resources/tzmessageids.h"
#include "support/diagnostics_capture.h"
#include "support/fakes.h"

namespace {
// The tests set an attribute and compare the return code, the diagnostic states and the value that
// reads back. Without the connected flag many values are kept in a buffer, and
// applyBufferedAttributes replays them later, with its records read from an open
// DiagnosticsCapture. With the flag set they are judged at once against the connection's info
// table and cursor capabilities, and statement options also go to the existing statements, where
// RecordingStatement notes them. A number travels as the pointer argument itself: integer(4096) is
// a pointer whose value is 4096, and there is nothing behind it to read.
SQLPOINTER integer(SQLULEN value) { return reinterpret_cast<SQLPOINTER>(value); }

// Scroll options keyset and static, concurrency read-only and values, transactions.
constexpr InfoEntry kDriverEntries[] = {
    infoU32(SQL_SCROLL_CONCURRENCY, SQL_SCCO_READ_ONLY | SQL_SCCO_OPT_VALUES),
    infoU32(SQL_SCROLL_OPTIONS, SQL_SO_FORWARD_ONLY | SQL_SO_KEYSET_DRIVEN | SQL_SO_STATIC),
    infoU16(SQL_TXN_CAPABLE, SQL_TC_ALL),
    infoU32(SQL_TXN_ISOLATION_OPTION, SQL_TXN_READ_COMMITTED | SQL_TXN_SERIALIZABLE),
};
constexpr InfoTable kDriverTable{.entries = kDriverEntries};

class AttrConnection : public FakeConnection {
public:
    // The address of the table is stored, here and in setTables, so a table has to exist for as
    // long as the connection may look something up in it.
    explicit AttrConnection(BaseEnv& environment) : FakeConnection(environment) { infoTables_ = &kDriverTable; }
    void setTables(const InfoTable* tables) { infoTables_ = tables; }
    void setCapabilities(BaseCursorWord word, std::uint32_t bits)
    {
        // The enumerator is the index of the word, and the assignment replaces its bits: a
        // capability not named in the call is gone.
        cursorCapabilities_[static_cast<int>(word)] = bits;
    }
    // Answers from alive without looking at the connected flag, so a test can have a connected
    // handle whose session is lost.
    bool sessionAlive() override { return alive; }
    bool alive = true;
};

class RecordingStatement : public FakeStatement {
public:
    using FakeStatement::FakeStatement;
    // Notes what the connection hands on and reports success with 0. The value is kept as a
    // number, the way back from integer(), so it can be compared with what the connection should
    // have stored.
    int setStmtAttrCore(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) override
    {
        received.emplace_back(attribute, reinterpret_cast<SQLULEN>(value));
        return 0;
    }
    std::vector<std::pair<SQLINTEGER, SQLULEN>> received;
};

struct ConnectionAttributes : ::testing::Test {
    BaseEnv environment{fakeDriver()};
    AttrConnection connection{environment};

    SQLRETURN set(SQLINTEGER attribute, SQLULEN value)
    {
        // The length is 0 because a number is complete in the pointer argument; text attributes go
        // through setConnectAttr directly.
        return connection.setConnectAttr(attribute, integer(value), 0);
    }
    // Shows the records of the last attribute call, so it has to be read before the next one.
    std::vector<std::string> diagnostics() { return diagnosticStates(connection.diagnostics()); }
    // Sets the flag and nothing more. The buffered attributes stay where they are until a test
    // calls applyBufferedAttributes.
    void connect() { connection.setFlags(kConnConnected); }
};
}  // namespace

TEST_F(ConnectionAttributes, WhatMaySetBeforeAndAfterTheLogin)
{
    // Refused here without a connection and accepted further down with one, the reverse of the
    // packet size.
    EXPECT_EQ(set(SQL_ATTR_TRANSLATE_OPTION, 1), SQL_ERROR);
    EXPECT_EQ(diagnostics(), std::vector<std::string>{"HY011!"});
    EXPECT_EQ(set(SQL_ATTR_PACKET_SIZE, 4096), SQL_SUCCESS);
    EXPECT_EQ(set(SQL_ATTR_PACKET_SIZE, 8192), SQL_SUCCESS);
    EXPECT_EQ(set(5000, 1), SQL_SUCCESS) << "judged when it is applied";
    // Three successful calls leave two entries, because the second packet size took the place of
    // the first.
    ASSERT_EQ(connection.bufferedAttributes().size(), 2u);
    EXPECT_EQ(connection.bufferedAttributes()[0].value, integer(8192)) << "only the last value is kept";

    {
        // Without a connection the replay cannot judge attribute 5000 yet. It must stay silent and
        // keep the entry, or the replay after the connect would have nothing to report.
        DiagnosticsCapture capture;
        connection.applyBufferedAttributes();
        EXPECT_TRUE(diagnosticStates(capture.list()).empty());
    }
    connect();
    {
        // IM006 leads as the marker of a set that failed during the connect, and HYC00 gives the
        // reason. Neither is an error record, so an attribute the driver lacks does not spoil the
        // login.
        DiagnosticsCapture capture;
        connection.applyBufferedAttributes();
        EXPECT_EQ(diagnosticStates(capture.list()), (std::vector<std::string>{"IM006", "HYC00"}));
    }
    EXPECT_EQ(connection.bufferedAttributes().size(), 1u);
    SQLUINTEGER packet = 0;
    EXPECT_EQ(connection.getConnectAttr(SQL_ATTR_PACKET_SIZE, &packet, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(packet, 8192u);

    // The size that could be changed freely before the login is fixed now, so even a smaller one
    // is refused.
    EXPECT_EQ(set(SQL_ATTR_PACKET_SIZE, 512), SQL_ERROR);
    EXPECT_EQ(diagnostics(), std::vector<std::string>{"HY011!"});
    EXPECT_EQ(set(SQL_ATTR_TRANSLATE_OPTION, 7), SQL_SUCCESS);
    EXPECT_EQ(connection.setConnectAttr(SQL_ATTR_TRANSLATE_LIB, const_cast<char*>("libtr.so"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(diagnostics(), std::vector<std::string>{"IM009!"});
    EXPECT_EQ(set(SQL_ATTR_ROW_BIND_TYPE, 16), SQL_ERROR) << "a binding belongs to one statement";
    EXPECT_EQ(diagnostics(), std::vector<std::string>{"HY092!"});
    EXPECT_EQ(set(SQL_ATTR_CONNECTION_DEAD, 0), SQL_ERROR);
    EXPECT_EQ(set(SQL_ATTR_ENLIST_IN_DTC, 1), SQL_ERROR);
    EXPECT_EQ(diagnostics(), std::vector<std::string>{"HYC00!"});
}

TEST_F(ConnectionAttributes, BeforeTheConnectAnAttributeReadsAsSetOrAsItsDefault)
{
    auto read = [this](SQLINTEGER attribute, SQLRETURN expected) {
        // A start value that none of the attributes would give, so the checks for SQL_NO_DATA can
        // also show that the caller's variable is left alone.
        SQLUINTEGER value = 12345;
        EXPECT_EQ(connection.getConnectAttr(attribute, &value, 0, nullptr), expected) << attribute;
        return value;
    };
    // Defaults; the isolation, the catalog and the packet size come from a session or the application.
    EXPECT_EQ(read(SQL_ATTR_AUTOCOMMIT, SQL_SUCCESS), static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_ON));
    EXPECT_EQ(read(SQL_ATTR_ACCESS_MODE, SQL_SUCCESS), static_cast<SQLUINTEGER>(SQL_MODE_READ_WRITE));
    // None of these has a default to fall back on. The unknown number 5000 is treated the same way
    // and is no error here.
    for (SQLINTEGER attribute : {SQL_ATTR_TXN_ISOLATION, SQL_ATTR_CURRENT_CATALOG, SQL_ATTR_PACKET_SIZE,
                                 SQL_ATTR_CONNECTION_DEAD, SQLINTEGER{5000}})
        EXPECT_EQ(read(attribute, SQL_NO_DATA), 12345u);
    // SQL_NO_DATA is an answer and not a failure, so it leaves no record.
    EXPECT_TRUE(diagnostics().empty());

    // What the application set, as the connect will store it.
    ASSERT_EQ(set(SQL_ATTR_AUTOCOMMIT, 7), SQL_SUCCESS);
    ASSERT_EQ(set(SQL_ATTR_PACKET_SIZE, 4096), SQL_SUCCESS);
    ASSERT_EQ(set(SQL_ATTR_TXN_ISOLATION, SQL_TXN_SERIALIZABLE), SQL_SUCCESS);
    ASSERT_EQ(connection.setConnectAttr(SQL_ATTR_CURRENT_CATALOG, const_cast<char*>("stores"), SQL_NTS), SQL_SUCCESS);
    // The 7 set above reads back as 1, SQL_AUTOCOMMIT_ON: the read gives the value the connect
    // would store and not the raw number from the buffer.
    EXPECT_EQ(read(SQL_ATTR_AUTOCOMMIT, SQL_SUCCESS), static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_ON));
    EXPECT_EQ(read(SQL_ATTR_PACKET_SIZE, SQL_SUCCESS), 4096u);
    EXPECT_EQ(read(SQL_ATTR_TXN_ISOLATION, SQL_SUCCESS), static_cast<SQLUINTEGER>(SQL_TXN_SERIALIZABLE));
    // Four bytes hold "sto" and the terminator. The length is still the 6 of "stores", which tells
    // the caller that 7 bytes would have been enough.
    char catalog[4] = {};
    SQLINTEGER length = 0;
    EXPECT_EQ(connection.getConnectAttr(SQL_ATTR_CURRENT_CATALOG, catalog, sizeof catalog, &length),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(catalog, "sto");
    EXPECT_EQ(length, 6);
    EXPECT_EQ(diagnostics(), std::vector<std::string>{"01004"});

    // An attribute this driver does not offer fails alike before and after the connect.
    ASSERT_EQ(set(SQL_ATTR_LOGIN_TIMEOUT, 5), SQL_SUCCESS);
    // The set before the connect succeeds because the value is merely kept. The read asks whether
    // the driver offers the attribute, and that answer must not depend on the connected flag.
    for (bool connected : {false, true}) {
        if (connected)
            connect();
        read(SQL_ATTR_LOGIN_TIMEOUT, SQL_ERROR);
        EXPECT_EQ(diagnostics(), std::vector<std::string>{"HYC00!"}) << connected;
    }
}

TEST_F(ConnectionAttributes, AnsiApplicationIsRefusedButRecorded)
{
    EXPECT_EQ(set(SQL_ATTR_ANSI_APP, SQL_AA_TRUE), SQL_ERROR);
    EXPECT_EQ(diagnostics(), std::vector<std::string>{"HYC00!"});
    // The call fails, but what the application said is recorded first, both as a flag of the
    // connection and in its attributes.
    EXPECT_TRUE(connection.flags() & kConnAnsiApplication);
    EXPECT_TRUE(connection.attributes().ansiApplication);
    // Answered on the spot even without a connection, so the replay has nothing to repeat.
    EXPECT_TRUE(connection.bufferedAttributes().empty());
    connection.setWorkArounds(0x1000000);  // the switch stays on whatever the application says
    // With this work-around the two records part: the flag follows the application to false, while
    // the attribute stays true.
    EXPECT_EQ(set(SQL_ATTR_ANSI_APP, SQL_AA_FALSE), SQL_ERROR);
    EXPECT_FALSE(connection.flags() & kConnAnsiApplication);
    EXPECT_TRUE(connection.attributes().ansiApplication);
}

TEST_F(ConnectionAttributes, AReplayWarningKeepsItsMarker)
{
    RecordingStatement statement{connection};
    // Taken without a word before the connect. The driver's table, which offers read-only and
    // values but no locks, is consulted in the replay, and there the value becomes
    // SQL_CONCUR_VALUES.
    ASSERT_EQ(set(SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK), SQL_SUCCESS);
    connect();
    // Has to be open before the replay starts, since the records are read from its list.
    DiagnosticsCapture capture;
    connection.applyBufferedAttributes();
    EXPECT_EQ(diagnosticStates(capture.list()), (std::vector<std::string>{"IM006", "01S02"}))
        << "the value was changed, so the marker stays in front of the warning";
    EXPECT_EQ(connection.attributes().statementDefaults.concurrency, static_cast<std::uint32_t>(SQL_CONCUR_VALUES));
}

TEST_F(ConnectionAttributes, StatementOptionsAreClampedDowngradedAndHandedOn)
{
    connect();
    connection.setCapabilities(BaseCursorWord::Keyset, kCapPosUpdate);  // scrollable, no bookmarks
    RecordingStatement statement{connection};
    const BaseStatementOptions& defaults = connection.attributes().statementDefaults;
    // The value in stored is what the statement must receive. An empty list of diagnostics stands
    // for SQL_SUCCESS, a filled one for SQL_SUCCESS_WITH_INFO.
    struct Case {
        SQLINTEGER option;
        SQLULEN value;
        SQLULEN stored;
        std::vector<std::string> diagnostics;
    };
    // The rows share one connection, so their order matters. Lock and row version both become
    // values, the one updating kind in the table, and dynamic becomes keyset, since the scroll
    // options do not list dynamic. By the bookmark row the cursor is static, for which no bookmark
    // capability has been set yet, so bookmarks are turned off.
    const Case cases[] = {
        {SQL_ROWSET_SIZE, 20000, 10000, {"01S02"}},
        {SQL_ATTR_MAX_LENGTH, (SQLULEN{1} << 32) + 5, (SQLULEN{1} << 32) + 5, {}},  // no limit: kept whole
        {SQL_ATTR_MAX_ROWS, 1000, 1000, {}},
        {SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK, SQL_CONCUR_VALUES, {"01S02"}},
        {SQL_ATTR_CONCURRENCY, SQL_CONCUR_ROWVER, SQL_CONCUR_VALUES, {"01S02"}},
        {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_DYNAMIC, SQL_CURSOR_KEYSET_DRIVEN, {"01S02"}},
        {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC, SQL_CURSOR_STATIC, {}},
        {SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE, SQL_UB_OFF, {"01S02"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.option << " = " << c.value);
        // Emptied for each row, so that a single entry proves the option was handed on once, and
        // already in its adjusted form.
        statement.received.clear();
        EXPECT_EQ(set(c.option, c.value), c.diagnostics.empty() ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(diagnostics(), c.diagnostics);
        ASSERT_EQ(statement.received.size(), 1u);
        EXPECT_EQ(statement.received[0], std::make_pair(c.option, c.stored));
    }
    // The connection keeps the adjusted values too: 10000 and not the 20000 that was asked for.
    EXPECT_EQ(defaults.rowsetSize, 10000u);
    EXPECT_EQ(defaults.maxLength, (SQLULEN{1} << 32) + 5);
    EXPECT_EQ(defaults.concurrency, static_cast<std::uint32_t>(SQL_CONCUR_VALUES));
    EXPECT_EQ(defaults.cursorType, static_cast<std::uint32_t>(SQL_CURSOR_STATIC));
    EXPECT_TRUE(defaults.optionFlags & BaseStatementOptions::kCursorChanged);

    // With bookmarks on the static cursor they are kept; the bookmark pointer stays whole.
    connection.setCapabilities(BaseCursorWord::Static, kCapBookmarkByFramework);
    // The request that ended as SQL_UB_OFF in the table succeeds now, because the current cursor
    // is static and its word has a bookmark capability.
    EXPECT_EQ(set(SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE), SQL_SUCCESS);
    EXPECT_EQ(defaults.useBookmarks, static_cast<std::uint32_t>(SQL_UB_VARIABLE));
    EXPECT_EQ(set(SQL_ATTR_USE_BOOKMARKS, 9), SQL_SUCCESS_WITH_INFO) << "no such kind: the current one stays";
    EXPECT_EQ(defaults.useBookmarks, static_cast<std::uint32_t>(SQL_UB_VARIABLE));
    SQLLEN bookmark = 0;
    EXPECT_EQ(connection.setConnectAttr(SQL_ATTR_FETCH_BOOKMARK_PTR, &bookmark, 0), SQL_SUCCESS);
    EXPECT_EQ(defaults.fetchBookmarkPtr, &bookmark);

    EXPECT_EQ(set(SQL_ATTR_QUERY_TIMEOUT, 5), SQL_ERROR) << "this driver has no query timeout";
    EXPECT_EQ(diagnostics(), std::vector<std::string>{"HYC00!"});
}

TEST_F(ConnectionAttributes, AutocommitAndIsolationNeedTheirChecks)
{
    connect();
    connection.setFlags(kConnTransactionOpen);
    EXPECT_EQ(set(SQL_ATTR_TXN_ISOLATION, SQL_TXN_SERIALIZABLE), SQL_ERROR) << "inside a transaction";
    EXPECT_EQ(diagnostics(), std::vector<std::string>{"HY011!"});
    // Switching autocommit off ends nothing, even with a transaction open, so the driver is not
    // called.
    EXPECT_EQ(set(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    EXPECT_EQ(connection.endCalls, 0);
    // The commit was not asked for by name, so the success carries a message that tells the
    // application about it.
    EXPECT_EQ(set(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(connection.endCalls, 1) << "the open transaction is committed first";
    EXPECT_EQ(connection.diagnostics().at(0)->messageId(), kMsgAutocommitCommitted);
    // Had the flag stayed set, the isolation levels below would be refused for the open
    // transaction and not for their own values.
    EXPECT_FALSE(connection.flags() & kConnTransactionOpen);

    EXPECT_EQ(set(SQL_ATTR_TXN_ISOLATION, SQL_TXN_READ_UNCOMMITTED), SQL_ERROR) << "not offered";
    // Each of the two levels is offered, so a plain test against the offered bits would let the
    // pair through; the value has to be one level.
    EXPECT_EQ(set(SQL_ATTR_TXN_ISOLATION, SQL_TXN_READ_COMMITTED | SQL_TXN_SERIALIZABLE), SQL_ERROR) << "one level";
    EXPECT_EQ(set(SQL_ATTR_TXN_ISOLATION, SQL_TXN_SERIALIZABLE), SQL_SUCCESS);
    EXPECT_EQ(connection.attributes().isolation, SQL_TXN_SERIALIZABLE);

    static constexpr InfoEntry none[] = {infoU16(SQL_TXN_CAPABLE, SQL_TC_NONE)};
    const InfoTable noTransactions{.entries = none};
    // The table is exchanged on a connected handle, and the next set already follows it. Without
    // transactions there is no manual commit to switch to.
    connection.setTables(&noTransactions);
    EXPECT_EQ(set(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_ERROR);
    EXPECT_EQ(diagnostics(), std::vector<std::string>{"HYC00!"});
}

TEST_F(ConnectionAttributes, ConnectionDeadAnswersTheSession)
{
    connect();
    // Neither of the two answers, so the first check needs a value written by the call.
    SQLUINTEGER dead = 7;
    EXPECT_EQ(connection.getConnectAttr(SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(dead, static_cast<SQLUINTEGER>(SQL_CD_FALSE));
    // The connected flag stays set; the attribute reports what the session says and not what the
    // flag says.
    connection.alive = false;
    EXPECT_EQ(connection.getConnectAttr(SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(dead, static_cast<SQLUINTEGER>(SQL_CD_TRUE));
}

// The wide forms count text attributes in bytes of UTF-16: a value goes in converted whole and
// comes back cut on whole units, terminated, never splitting the pair of U+1D11E, with its
// whole length. Numbers and pointers, with SQL_IS_UINTEGER and the like, pass as they are.
TEST_F(ConnectionAttributes, WideTextAttributesCountBytesOfUtf16)
{
    // The length is passed on as given, in bytes or as SQL_NTS, so that odd and negative ones
    // reach the call.
    auto setW = [this](const char16_t* text, SQLINTEGER length) {
        return connection.setConnectAttrW(SQL_ATTR_CURRENT_CATALOG, const_cast<char16_t*>(text), length);
    };
    // Reads the stored value through the narrow form, where it shows as UTF-8; the longest value
    // here takes 8 of the 32 bytes.
    auto narrow = [this] {
        char catalog[32] = {};
        EXPECT_EQ(connection.getConnectAttr(SQL_ATTR_CURRENT_CATALOG, catalog, sizeof catalog, nullptr), SQL_SUCCESS);
        return std::string(catalog);
    };
    // The a with its two dots becomes two bytes of UTF-8 and the pair one sequence of four, so
    // five units end up as eight bytes.
    EXPECT_EQ(setW(u"st\u00e4\U0001D11E", SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(narrow(), "st\xC3\xA4\xF0\x9D\x84\x9E");
    EXPECT_EQ(setW(u"st\u00e4\U0001D11E", 6), SQL_SUCCESS) << "6 bytes: three units";
    EXPECT_EQ(narrow(), "st\xC3\xA4");
    // 5 bytes would end inside a unit, -1 is not SQL_NTS, and SQL_IS_UINTEGER announces a number
    // where a text is needed.
    for (SQLINTEGER length : {5, -1, SQLINTEGER{SQL_IS_UINTEGER}}) {
        EXPECT_EQ(setW(u"st", length), SQL_ERROR) << length;
        EXPECT_EQ(diagnostics(), std::vector<std::string>{"HY090!"});
    }
    EXPECT_EQ(setW(nullptr, SQL_NTS), SQL_ERROR);
    EXPECT_EQ(diagnostics(), std::vector<std::string>{"HY009!"});

    ASSERT_EQ(setW(u"st\u00e4\U0001D11E", SQL_NTS), SQL_SUCCESS);  // 5 units, 10 bytes
    // 12 bytes take the five units and the terminator. 11 bytes are five whole units, four beside
    // the terminator, and the fourth would be half of the pair, so three are written. 9 bytes
    // leave exactly those three, and 3 bytes hold one unit, the terminator.
    const struct {
        SQLINTEGER bufferLength;
        std::u16string written;
    } cases[] = {{12, u"st\u00e4\U0001D11E"}, {11, u"st\u00e4"}, {9, u"st\u00e4"}, {3, u""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bufferLength);
        // One byte more than the call is told of; its X must survive, or the call wrote past the
        // declared size.
        std::vector<char> buffer(static_cast<std::size_t>(c.bufferLength) + 1, 'X');
        SQLINTEGER length = 0;
        const bool whole = c.bufferLength >= 12;
        EXPECT_EQ(connection.getConnectAttrW(SQL_ATTR_CURRENT_CATALOG, buffer.data(), c.bufferLength, &length),
                  whole ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(length, 10);
        // One unit longer than the expected text, so the terminator is compared as well. The copy
        // takes at most 12 bytes and stays inside the buffer in each case.
        std::u16string got(c.written.size() + 1, u'Z');
        std::memcpy(got.data(), buffer.data(), 2 * got.size());
        EXPECT_EQ(got, c.written + u'\0') << "terminated";
        EXPECT_EQ(buffer.back(), 'X');
        EXPECT_EQ(diagnostics(), whole ? std::vector<std::string>{} : std::vector<std::string>{"01004"});
    }
    // A negative buffer length is refused for a text even when there is no buffer to fill.
    EXPECT_EQ(connection.getConnectAttrW(SQL_ATTR_CURRENT_CATALOG, nullptr, -1, nullptr), SQL_ERROR);
    EXPECT_EQ(diagnostics(), std::vector<std::string>{"HY090!"});

    // For a number this constant is a mark of its type and not a length, so what was refused for
    // the catalog passes here.
    EXPECT_EQ(connection.setConnectAttrW(SQL_ATTR_PACKET_SIZE, integer(8192), SQL_IS_UINTEGER), SQL_SUCCESS);
    SQLUINTEGER packetSize = 0;
    EXPECT_EQ(connection.getConnectAttrW(SQL_ATTR_PACKET_SIZE, &packetSize, SQL_IS_UINTEGER, nullptr), SQL_SUCCESS);
    EXPECT_EQ(packetSize, 8192u);
}
