// tests/informix/infattr_test.cpp
//
// The Informix connection's attributes: replay of what was set before the login, the
// isolation levels and attribute kInfAttrCursorStability against what reaches the server, the current catalog,
// and the widths every attribute is written with (exact-size heap buffers, so the address
// sanitizer sees a single byte too many).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/diagnostics_capture.h"
#include "support/inftestconn.h"

namespace {
// ODBC passes integer attribute values in the pointer argument itself, so the number is cast to a
// pointer and no storage is needed behind it.
SQLPOINTER integer(SQLULEN value) { return reinterpret_cast<SQLPOINTER>(value); }

// The connection starts without a login. Each test calls logIn itself at the point it needs, which
// lets it set attributes on either side of the login.
struct InformixAttributes : ::testing::Test {
    BaseEnv environment{installedDriver()};
    TestInfConnection connection{environment};

    SQLUINTEGER readInteger(SQLINTEGER attribute)
    {
        auto value = std::make_unique<unsigned char[]>(sizeof(SQLUINTEGER));
        // A buffer length of 0 is passed on purpose: for an integer attribute the fixed width of
        // the value counts, not the length the caller states.
        EXPECT_EQ(connection.getConnectAttr(attribute, value.get(), 0, nullptr), SQL_SUCCESS) << attribute;
        SQLUINTEGER number = 0;
        std::memcpy(&number, value.get(), sizeof number);
        return number;
    }
    SQLRETURN set(SQLINTEGER attribute, SQLULEN value)
    {
        return connection.setConnectAttr(attribute, integer(value), 0);
    }
};
}  // namespace

TEST_F(InformixAttributes, AutocommitAndIsolationSetBeforeTheLoginAreReplayedAfterIt)
{
    ASSERT_EQ(set(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    ASSERT_EQ(set(SQL_ATTR_TXN_ISOLATION, SQL_TXN_READ_UNCOMMITTED), SQL_SUCCESS);
    ASSERT_EQ(set(SQL_ATTR_TXN_ISOLATION, SQL_TXN_SERIALIZABLE), SQL_SUCCESS);
    // The buffer holds one entry per attribute, so three calls leave two: autocommit off, and
    // serializable in place of read uncommitted.
    EXPECT_EQ(connection.bufferedAttributes().size(), 2u) << "the second isolation replaces the first";
    EXPECT_TRUE(connection.sentLevels.empty()) << "nothing reaches a server before the login";

    DiagnosticsCapture capture;
    // Calling the replay too early must not use up the entries, because the call after the login
    // still has to find them.
    connection.applyBufferedAttributes();  // before the login: neither belongs to this phase
    EXPECT_TRUE(connection.sentLevels.empty());
    connection.logIn({9, 40});
    ASSERT_EQ(connection.cacheInfoAnswers(), 0);
    connection.applyBufferedAttributes();
    EXPECT_TRUE(diagnosticStates(capture.list()).empty()) << "a successful replay leaves no marker";
    // SQL_TXN_SERIALIZABLE maps to the Informix level RepeatableRead. A list of exactly one level
    // also shows that the replaced read uncommitted was not sent.
    EXPECT_EQ(connection.sentLevels, std::vector<InfIsolation>{InfIsolation::RepeatableRead});
    EXPECT_EQ(connection.isolationLevel(), InfIsolation::RepeatableRead);
    EXPECT_EQ(readInteger(SQL_ATTR_AUTOCOMMIT), static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_OFF));
    EXPECT_EQ(readInteger(SQL_ATTR_TXN_ISOLATION), static_cast<SQLUINTEGER>(SQL_TXN_SERIALIZABLE));
    EXPECT_EQ(connection.bufferedAttributes().size(), 2u) << "kept for the next login of the handle";
}

// The replay once refused the login timeout with IM006 and HYC00, ahead of the connect's own error.
TEST_F(InformixAttributes, LoginTimeoutIsTakenBeforeTheLoginQuietlyAndRefusedAfterIt)
{
    ASSERT_EQ(set(SQL_ATTR_LOGIN_TIMEOUT, 30), SQL_SUCCESS);
    ASSERT_EQ(set(SQL_ATTR_CONNECTION_TIMEOUT, 7), SQL_SUCCESS);
    {
        DiagnosticsCapture capture;
        // Without a login this replay takes the login timeout and records nothing. The inner block
        // limits the capture to this one call.
        connection.applyBufferedAttributes();
        EXPECT_EQ(diagnosticStates(capture.list()), std::vector<std::string>{});
    }
    // The timeout has to be in the attributes before logIn runs, since a login timeout is of use
    // only while connecting.
    EXPECT_EQ(connection.attributes().loginTimeout, 30);
    connection.logIn({9, 40});
    connection.applyBufferedAttributes();
    EXPECT_EQ(readInteger(SQL_ATTR_CONNECTION_TIMEOUT), 7u);
    // HY011 means that the attribute cannot be set now: once the login is done, the timeout has
    // nothing left to govern. The connection timeout set beside it stays readable.
    EXPECT_EQ(set(SQL_ATTR_LOGIN_TIMEOUT, 30), SQL_ERROR);
    EXPECT_EQ(diagnosticStates(connection.diagnostics()), std::vector<std::string>{"HY011!"});
}

TEST_F(InformixAttributes, IsolationChangesReachTheServerOnlyWhenTheLevelChanges)
{
    connection.logIn({9, 40});
    EXPECT_EQ(set(SQL_ATTR_TXN_ISOLATION, SQL_TXN_READ_COMMITTED), SQL_SUCCESS);
    EXPECT_TRUE(connection.sentLevels.empty()) << "committed read is already in force";
    EXPECT_EQ(set(SQL_ATTR_TXN_ISOLATION, SQL_TXN_READ_UNCOMMITTED), SQL_SUCCESS);
    // The repeated level succeeds without a second message, so sentLevels holds a single DirtyRead
    // after the two calls.
    EXPECT_EQ(set(SQL_ATTR_TXN_ISOLATION, SQL_TXN_READ_UNCOMMITTED), SQL_SUCCESS);
    EXPECT_EQ(connection.sentLevels, std::vector<InfIsolation>{InfIsolation::DirtyRead});
    // Informix's RepeatableRead is reached through SQL_TXN_SERIALIZABLE, as the replay test shows.
    // The ODBC level with the similar name is refused with HYC00 and sends nothing.
    EXPECT_EQ(set(SQL_ATTR_TXN_ISOLATION, SQL_TXN_REPEATABLE_READ), SQL_ERROR) << "not offered";
    EXPECT_EQ(diagnosticStates(connection.diagnostics()), std::vector<std::string>{"HYC00!"});

    // From here the test connection fails each isolation change. The stored level may move only
    // after the server has accepted the new one, otherwise the attribute would report a level that
    // is not in force.
    connection.refuseIsolation = true;
    EXPECT_EQ(set(SQL_ATTR_TXN_ISOLATION, SQL_TXN_SERIALIZABLE), SQL_ERROR);
    EXPECT_EQ(connection.isolationLevel(), InfIsolation::DirtyRead) << "a refused change leaves the level";
    EXPECT_EQ(readInteger(SQL_ATTR_TXN_ISOLATION), static_cast<SQLUINTEGER>(SQL_TXN_READ_UNCOMMITTED));
}

TEST_F(InformixAttributes, CursorStabilityIsSentAsCursorStability)
{
    connection.logIn({9, 40});
    // From committed read, 1 raises the level to cursor stability and 0 brings it back to
    // committed read, so two levels are sent in that order.
    EXPECT_EQ(set(kInfAttrCursorStability, 1), SQL_SUCCESS);
    EXPECT_EQ(readInteger(kInfAttrCursorStability), 1u);
    EXPECT_EQ(set(kInfAttrCursorStability, 0), SQL_SUCCESS);
    EXPECT_EQ(readInteger(kInfAttrCursorStability), 0u);
    EXPECT_EQ(connection.sentLevels,
              (std::vector<InfIsolation>{InfIsolation::CursorStability, InfIsolation::CommittedRead}));

    // The second argument makes this login start at repeatable read instead of committed read.
    connection.logIn({9, 40}, true);  // repeatable read: kInfAttrCursorStability does not apply
    // The two levels sent above are dropped, so that the empty list below speaks for the next call
    // alone.
    connection.sentLevels.clear();
    // At repeatable read the call still returns success, yet it sends nothing and the attribute
    // goes on reading 0. A caller learns whether it took effect only by reading it back.
    EXPECT_EQ(set(kInfAttrCursorStability, 1), SQL_SUCCESS);
    EXPECT_TRUE(connection.sentLevels.empty());
    EXPECT_EQ(readInteger(kInfAttrCursorStability), 0u);
    EXPECT_EQ(readInteger(SQL_ATTR_CONNECTION_DEAD), static_cast<SQLUINTEGER>(SQL_CD_FALSE));
}

TEST_F(InformixAttributes, CurrentCatalog)
{
    // Before the login there is no catalog to report. The outer call answers SQL_NO_DATA, while
    // getConnectionOption below returns 1 and records 08003, connection not open.
    EXPECT_EQ(connection.getConnectAttr(SQL_ATTR_CURRENT_CATALOG, nullptr, 0, nullptr), SQL_NO_DATA);
    {
        DiagnosticsCapture capture;
        char buffer[8];
        EXPECT_EQ(connection.getConnectionOption(SQL_ATTR_CURRENT_CATALOG, buffer, sizeof buffer, nullptr), 1);
        EXPECT_EQ(diagnosticStates(capture.list()), std::vector<std::string>{"08003!"});
    }
    connection.logIn({9, 40});
    struct Case {
        SQLINTEGER bufferLength;
        SQLRETURN rc;
        const char* text;
    };
    // The text "stores" needs 7 bytes with its terminator. 7 holds it whole, 4 holds "sto" and the
    // terminator, 1 holds the terminator alone, and 0 leaves room for nothing, so its text is not
    // compared.
    for (const Case& c : {Case{0, SQL_SUCCESS_WITH_INFO, nullptr}, Case{1, SQL_SUCCESS_WITH_INFO, ""},
                          Case{4, SQL_SUCCESS_WITH_INFO, "sto"}, Case{7, SQL_SUCCESS, "stores"}}) {
        SCOPED_TRACE(c.bufferLength);
        // One byte more than the application owns, to see that nothing lands there.
        auto buffer = std::make_unique<char[]>(static_cast<std::size_t>(c.bufferLength) + 1);
        std::memset(buffer.get(), 'X', static_cast<std::size_t>(c.bufferLength) + 1);
        SQLINTEGER length = 0;
        EXPECT_EQ(connection.getConnectAttr(SQL_ATTR_CURRENT_CATALOG, buffer.get(), c.bufferLength, &length), c.rc);
        // The length is that of the whole name without its terminator, also when the copy was cut,
        // so that the caller can size a second buffer from it.
        EXPECT_EQ(length, 6);
        if (c.text) {
            EXPECT_STREQ(buffer.get(), c.text);
        }
        EXPECT_EQ(buffer[static_cast<std::size_t>(c.bufferLength)], 'X');
    }

    ASSERT_EQ(connection.setConnectAttr(SQL_ATTR_CURRENT_CATALOG, const_cast<char*>("sales"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(connection.databaseName(), "sales");
}

TEST_F(InformixAttributes, TheUnicodeFormsConvertTheCatalogName)
{
    connection.logIn({9, 40});
    const std::u16string name = u"störes€";
    // Lengths in the wide calls count bytes: 7 UTF-16 units make 14.
    ASSERT_EQ(connection.setConnectAttrW(SQL_ATTR_CURRENT_CATALOG, const_cast<char16_t*>(name.c_str()),
                                         static_cast<SQLINTEGER>(2 * name.size())),
              SQL_SUCCESS);
    // The name is kept as UTF-8, where the o with diaeresis takes two bytes and the euro sign
    // three, 10 bytes in all.
    EXPECT_EQ(connection.databaseName(), "st\xC3\xB6res\xE2\x82\xAC");

    // Eight units are exactly the 7 of the name and the terminator.
    char16_t exact[8];
    SQLINTEGER length = 0;
    EXPECT_EQ(connection.getConnectAttrW(SQL_ATTR_CURRENT_CATALOG, exact, sizeof exact, &length), SQL_SUCCESS)
        << "a buffer that holds the UTF-16 text holds it, whatever its UTF-8 length";
    EXPECT_EQ(std::u16string(exact), name);
    EXPECT_EQ(length, 14);
    // One unit fewer leaves room for 6 characters and the terminator, so the euro sign is dropped.
    // The length stays 14, that of the full text.
    char16_t shorter[7];
    EXPECT_EQ(connection.getConnectAttrW(SQL_ATTR_CURRENT_CATALOG, shorter, sizeof shorter, &length),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(std::u16string(shorter), u"störes");
    EXPECT_EQ(length, 14);

    EXPECT_EQ(connection.setConnectAttrW(SQL_ATTR_CURRENT_CATALOG, const_cast<char16_t*>(u"sales"), SQL_NTS),
              SQL_SUCCESS);
    EXPECT_EQ(connection.databaseName(), "sales");
    EXPECT_EQ(connection.setConnectAttrW(SQL_ATTR_CURRENT_CATALOG, const_cast<char16_t*>(u"xy"), 0), SQL_SUCCESS)
        << "a length of 0 is the empty text, not the bytes taken as narrow text";
    EXPECT_EQ(connection.databaseName(), "");
    // The name is set once more so that the two failing calls after it have a value they could
    // damage. The last check finds it unchanged.
    ASSERT_EQ(connection.setConnectAttrW(SQL_ATTR_CURRENT_CATALOG, const_cast<char16_t*>(name.c_str()), SQL_NTS),
              SQL_SUCCESS);
    EXPECT_EQ(connection.setConnectAttrW(SQL_ATTR_CURRENT_CATALOG, nullptr, SQL_NTS), SQL_ERROR);
    EXPECT_EQ(diagnosticStates(connection.diagnostics()), std::vector<std::string>{"HY009!"});
    // Three bytes hold one and a half UTF-16 units, so the length is refused instead of being
    // rounded.
    EXPECT_EQ(connection.setConnectAttrW(SQL_ATTR_CURRENT_CATALOG, const_cast<char16_t*>(name.c_str()), 3), SQL_ERROR)
        << "an odd byte count is no UTF-16 text";
    EXPECT_EQ(connection.databaseName(), "st\xC3\xB6res\xE2\x82\xAC");
}

TEST_F(InformixAttributes, IntegerAttributesWriteFourBytesAndPointersWholePointers)
{
    connection.logIn({9, 40});
    for (SQLINTEGER attribute : {SQL_ATTR_ACCESS_MODE, SQL_ATTR_AUTOCOMMIT, SQL_ATTR_TXN_ISOLATION,
                                 SQL_ATTR_PACKET_SIZE, SQL_ATTR_TRANSLATE_OPTION, SQL_ATTR_CONNECTION_DEAD,
                                 kInfAttrCursorStability, kAttrModifySql, kAttrPrivateSwitch}) {
        SCOPED_TRACE(attribute);
        auto value = std::make_unique<unsigned char[]>(4);  // exactly an SQLUINTEGER
        SQLINTEGER length = 0;
        // The call claims 8 bytes where only 4 exist. The write must follow the attribute's own
        // width, since trusting the stated length would run past the buffer.
        EXPECT_EQ(connection.getConnectAttr(attribute, value.get(), 8, &length), SQL_SUCCESS);
        EXPECT_EQ(length, 4);
    }
    int window = 0;
    ASSERT_EQ(connection.setConnectAttr(SQL_ATTR_QUIET_MODE, &window, 0), SQL_SUCCESS);
    SQLPOINTER answer = nullptr;
    // All bits are set first, so that a write of only 4 bytes would leave the upper half wrong and
    // fail the comparison.
    std::memset(&answer, 0xFF, sizeof answer);
    EXPECT_EQ(connection.getConnectAttr(SQL_ATTR_QUIET_MODE, &answer, sizeof answer, nullptr), SQL_SUCCESS);
    EXPECT_EQ(answer, &window) << "all 8 bytes of the pointer";
    // A null window handle is what asks ODBC for silence. This handle is not null, so the quiet
    // flag stays clear.
    EXPECT_FALSE(connection.flags() & kConnQuietMode);
}
