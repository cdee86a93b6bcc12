// The connection's life cycle over a driver with no server: what a disconnect clears and what it
// keeps, the open transaction that refuses it, the lost session that cannot refuse it, a shared
// connection, and SQLNativeSql into buffers and length targets of exactly the declared size
// (under AddressSanitizer a byte past them fails the test).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/basedesc.h"
#include "support/diagnostics_capture.h"
#include "support/fakes.h"

namespace {
// The tests write the state of a connection straight into its members, call one entry point and
// read the state back. connectAs plays the login, and the fixture's addHandles puts two statements
// and a descriptor on the connection's lists. The members alive and releaseFails play the server:
// one decides what sessionAlive answers, the other makes the release in the fake fail. disconnect
// weighs these against the open transaction and the share count, and the tests tell from
// releaseCalls whether the driver was reached. The registration of a shared connection lives in
// the library, so the test takes environmentLock around it.
class LifeConnection : public FakeConnection {
public:
    using FakeConnection::FakeConnection;
    // A handle without the connected flag reports a dead session whatever alive holds, so alive
    // matters only between connectAs and a completed disconnect.
    bool sessionAlive() override { return alive && isConnected(); }
    bool alive = true;

    // What a connect leaves behind.
    void connectAs(std::uint32_t workArounds)
    {
        // The values differ from the defaults on purpose, so that a member the disconnect leaves
        // alone shows up: a login timeout of 40 against 15, a rowset size of 20 against 1.
        setFlags(kConnConnected);
        setDataSourceName("T");
        options_.workArounds = workArounds;
        logonId_ = "user";
        password_ = "secret";
        dbmsName_ = "Fake DBMS";
        attributes_.loginTimeout = 40;
        attributes_.autocommit = SQL_AUTOCOMMIT_OFF;
        attributes_.statementDefaults.cursorType = SQL_CURSOR_STATIC;
        attributes_.statementDefaults.rowsetSize = 20;
        // The assignment drops the other option bits, so a disconnect has to bring kRetrieveData
        // back as well as take kMetadataId away.
        attributes_.statementDefaults.optionFlags = BaseStatementOptions::kMetadataId;
        flags2_ |= kConn2StaticToKeyset;
        setFlags(kConnAnsiApplication | kConnQuietMode);
        // This flag is set while no browse is under way. Clearing it imitates a connection in the
        // middle of one, and the disconnect has to set it again.
        clearFlags(kConnNoBrowseInProgress);
    }
};

struct Lifecycle : ::testing::Test {
    // Declared before the connection because members are destroyed in reverse order, and the
    // connection is built on this environment.
    BaseEnv environment{fakeDriver()};
    LifeConnection connection{environment};

    // A state ending in "!" is an error record and one without it a warning; the lost session
    // below shows 08S01 in both forms.
    std::vector<std::string> states() { return diagnosticStates(connection.diagnostics()); }
    // A failed ASSERT returns from this helper alone, and the calling test runs on.
    void addHandles()
    {
        // The connection's lists hold the handles from here on, as they hold an application's.
        ASSERT_NE(connection.allocateStatement().release(), nullptr);
        // release() takes the handle away from the temporary pointer, which would otherwise delete
        // it at the end of the statement.
        ASSERT_NE(connection.allocateStatement().release(), nullptr);
        ASSERT_NE(makeOrReport<BaseAXDWR>(connection, 0).release(), nullptr);
    }
};
}  // namespace

TEST_F(Lifecycle, DisconnectRestoresTheDefaultsAndDeletesTheHandles)
{
    // Set apart from connectAs because it belongs to the handle and not to the session; a reset
    // that covered it would fail the check further down.
    connection.setThreadModel(BaseThreadModel::ThreadPerDriver);
    connection.connectAs(0x104);
    addHandles();
    ASSERT_EQ(connection.disconnect(), SQL_SUCCESS);
    EXPECT_EQ(connection.releaseCalls, 1);
    EXPECT_EQ(connection.statementCount(), 0u);
    EXPECT_EQ(connection.descriptorCount(), 0u);
    EXPECT_FALSE(connection.isConnected());
    // One comparison checks both directions: the first two flags must be cleared and the third
    // set, so the masked value equals the third alone.
    EXPECT_EQ(connection.flags() & (kConnAnsiApplication | kConnQuietMode | kConnNoBrowseInProgress),
              kConnNoBrowseInProgress);
    EXPECT_FALSE(connection.flags2() & kConn2StaticToKeyset);
    EXPECT_EQ(connection.workArounds(), 0u);
    EXPECT_TRUE(connection.dataSourceName().empty() && connection.logonId().empty() && connection.dbmsName().empty());
    const BaseConnectionAttributes& a = connection.attributes();
    EXPECT_EQ(a.loginTimeout, 15);
    EXPECT_EQ(a.autocommit, static_cast<std::uint32_t>(SQL_AUTOCOMMIT_ON));
    EXPECT_EQ(a.statementDefaults.cursorType, static_cast<std::uint32_t>(SQL_CURSOR_FORWARD_ONLY));
    EXPECT_EQ(a.statementDefaults.rowsetSize, 1u);
    EXPECT_EQ(a.statementDefaults.optionFlags, static_cast<std::uint32_t>(BaseStatementOptions::kRetrieveData));
    EXPECT_EQ(connection.narrowEncoding(), ZoTextEncoding::Utf8);
    EXPECT_EQ(connection.threadModel(), BaseThreadModel::ThreadPerDriver) << "the model survives a disconnect";
    // Zero is SQL_AUTOCOMMIT_OFF, so a read that reported success without writing would fail the
    // comparison.
    SQLUINTEGER value = 0;
    EXPECT_EQ(connection.getConnectAttr(SQL_ATTR_AUTOCOMMIT, &value, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(value, static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_ON)) << "the default again";
    EXPECT_EQ(connection.getConnectAttr(SQL_ATTR_TXN_ISOLATION, &value, 0, nullptr), SQL_NO_DATA)
        << "the isolation came from the session";

    // A handle that is not connected has nothing to disconnect.
    EXPECT_EQ(connection.disconnect(), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"08003!"});
    // Still 1: the refused call returns before it reaches the driver's release.
    EXPECT_EQ(connection.releaseCalls, 1);
}

TEST_F(Lifecycle, AnOpenTransactionRefusesUnlessTheSessionIsGone)
{
    connection.connectAs(0);
    addHandles();
    // No statement runs here; the flag alone makes the transaction count as open.
    connection.setFlags(kConnTransactionOpen);
    EXPECT_EQ(connection.disconnect(), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"25000!"});
    // The refusal comes before anything is torn down, so the connected flag, both statements and
    // the release count are as they were.
    EXPECT_TRUE(connection.isConnected());
    EXPECT_EQ(connection.statementCount(), 2u);
    EXPECT_EQ(connection.releaseCalls, 0);

    // The pool asks whether the connection is dead; then the transaction is gone with it.
    SQLUINTEGER dead = 0;
    ASSERT_EQ(connection.getConnectAttr(SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(dead, static_cast<SQLUINTEGER>(SQL_CD_FALSE));
    // The transaction flag is still set here. What changes is the session's answer, and with it
    // the outcome of the same disconnect.
    connection.alive = false;
    ASSERT_EQ(connection.getConnectAttr(SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(dead, static_cast<SQLUINTEGER>(SQL_CD_TRUE));
    EXPECT_EQ(connection.disconnect(), SQL_SUCCESS);
    EXPECT_FALSE(connection.isConnected());
    EXPECT_FALSE(connection.flags() & kConnTransactionOpen) << "the next disconnect must not be refused";
    EXPECT_EQ(connection.statementCount(), 0u);
}

TEST_F(Lifecycle, ALostSessionStillDisconnectsWithAWarning)
{
    connection.connectAs(0);
    addHandles();
    // The release fails while the session still answers, so the failure is first tried without the
    // loss.
    connection.releaseFails = true;
    EXPECT_EQ(connection.disconnect(), SQL_ERROR) << "a session that answers keeps the connection";
    EXPECT_EQ(states(), std::vector<std::string>{"08S01!"});
    EXPECT_TRUE(connection.isConnected());
    // The statements are still there, so the failure of the release is noticed before the handles
    // are deleted.
    EXPECT_EQ(connection.statementCount(), 2u);

    // releaseFails stays set: the same failure now meets a dead session, and there is no
    // connection left to keep. Its 08S01 becomes a warning, joined by 01002.
    connection.alive = false;
    EXPECT_EQ(connection.disconnect(), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(states(), (std::vector<std::string>{"08S01", "01002"})) << "both warnings now";
    EXPECT_FALSE(connection.isConnected());
    EXPECT_EQ(connection.statementCount(), 0u);
    EXPECT_EQ(connection.descriptorCount(), 0u);
}

TEST_F(Lifecycle, ASharedConnectionStaysOpenAndItsRegistrationEndsWithTheSession)
{
    connection.connectAs(0x104);
    BaseLibrary& library = baseLibrary();
    {
        // The registration and the count are written under one lock, and the braces end it before
        // disconnect is called.
        ZoLockGuard guard(library.environmentLock);
        library.sharedConnection = &connection;
        connection.shareCount = 1;
    }
    // With one share left the call reports success, yet the session stays open and the driver's
    // release is not called.
    EXPECT_EQ(connection.disconnect(), SQL_SUCCESS);
    EXPECT_TRUE(connection.isConnected());
    EXPECT_EQ(connection.releaseCalls, 0);
    {
        ZoLockGuard guard(library.environmentLock);
        // The test takes back the share but leaves the registration in place, so clearing that
        // pointer is up to the disconnect.
        connection.shareCount = 0;
    }
    EXPECT_EQ(connection.disconnect(), SQL_SUCCESS);
    EXPECT_FALSE(connection.isConnected());
    ZoLockGuard guard(library.environmentLock);
    EXPECT_EQ(library.sharedConnection, nullptr) << "no later allocation gets a connection without a session";
}

TEST_F(Lifecycle, NativeSqlCopiesTheTextByTheOutputRules)
{
    // The escape clause has to come back as it is written, since the expected outputs are prefixes
    // of this same text.
    const std::string text = "select {fn ucase(name)} from t";
    const SQLINTEGER size = static_cast<SQLINTEGER>(text.size());
    SQLCHAR* in = reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.data()));
    EXPECT_EQ(connection.nativeSql(in, SQL_NTS, nullptr, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"08003!"});
    connection.connectAs(0);
    EXPECT_EQ(connection.nativeSql(nullptr, SQL_NTS, nullptr, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"HY009!"});
    // A negative length other than SQL_NTS, which is -3, is no count.
    EXPECT_EQ(connection.nativeSql(in, -5, nullptr, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"HY090!"});

    // For the 30 characters of the text, a buffer of 31 takes them and the terminator, 30 takes 29
    // and the terminator, 1 takes the terminator alone, and 0 takes nothing.
    const struct {
        SQLINTEGER bufferLength;
        SQLRETURN rc;
        std::size_t copied;
    } cases[] = {{size + 1, SQL_SUCCESS, text.size()},
                 {size, SQL_SUCCESS_WITH_INFO, text.size() - 1},
                 {1, SQL_SUCCESS_WITH_INFO, 0},
                 {0, SQL_SUCCESS_WITH_INFO, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bufferLength);
        // The input has no NUL after its counted bytes either.
        auto input = std::make_unique<SQLCHAR[]>(text.size());
        std::memcpy(input.get(), text.data(), text.size());
        auto narrow = std::make_unique<SQLCHAR[]>(static_cast<std::size_t>(c.bufferLength));
        // A heap object of its own, so that a write wider than SQLINTEGER leaves the allocation;
        // the -1 would show a length that was not written.
        auto length = std::make_unique<SQLINTEGER>(-1);
        EXPECT_EQ(connection.nativeSql(input.get(), size, narrow.get(), c.bufferLength, length.get()), c.rc);
        EXPECT_EQ(*length, size);
        // A buffer of no length gets no terminator either, so building a string from it would read
        // outside the allocation.
        if (c.bufferLength > 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(narrow.get())), text.substr(0, c.copied));
        }

        // One unit for each char is right because the text is plain ASCII.
        std::u16string wideText(text.begin(), text.end());
        auto wideInput = std::make_unique<SQLWCHAR[]>(wideText.size());
        std::memcpy(wideInput.get(), wideText.data(), wideText.size() * 2);
        auto wide = std::make_unique<SQLWCHAR[]>(static_cast<std::size_t>(c.bufferLength));
        auto units = std::make_unique<SQLINTEGER>(-1);
        EXPECT_EQ(connection.nativeSqlW(wideInput.get(), size, wide.get(), c.bufferLength, units.get()), c.rc);
        EXPECT_EQ(*units, size) << "the wide form counts units";
        if (c.bufferLength > 0) {
            EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wide.get())), wideText.substr(0, c.copied));
        }
    }
    // A text longer than the first scratch buffer of the wide form, with a character outside
    // the basic plane that the buffer must not split.
    std::u16string longText(300, u'x');
    longText += u"\U0001F600";
    // 302 units leave room for 301 and the terminator. The 301st would be the first half of the
    // pair, so the text ends after the 300 x.
    auto wide = std::make_unique<SQLWCHAR[]>(302);
    auto units = std::make_unique<SQLINTEGER>(-1);
    EXPECT_EQ(
        connection.nativeSqlW(reinterpret_cast<SQLWCHAR*>(longText.data()), SQL_NTS, wide.get(), 302, units.get()),
        SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(*units, 302);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wide.get())), std::u16string(300, u'x'));
    EXPECT_EQ(states(), std::vector<std::string>{"01004"}) << "one warning, none left from the scratch calls";
}
