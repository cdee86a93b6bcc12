// tests/framework/baseconnect_test.cpp
//
// The framework's connect sequence over a driver that logs in without a server: the completed
// connection string SQLDriverConnect hands back (and its work-around spellings), SQLBrowseConnect's
// requests, a failed browse level (its session ended at once) and a completed browse that leaves
// the connection as a driver connect would, SQLEndTran, which ends only a transaction the
// framework opened, and the Unicode twins of the connects (text converted both ways, cut in
// characters, negative lengths refused). Failover has tests of its own (basefailover_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/zovalueparser.h"
#include "resources/tzmessageids.h"
#include "support/diagnostics_capture.h"
#include "support/fakes.h"

namespace {
// LoggingInConnection fills in the steps of the connect sequence that a driver supplies, counts
// the logins and fails on request. A driver connect reads the options, then completeConnectString
// logs in and adds the database to the string that goes back to the caller. A browse asks for the
// keywords of this table first, so its tests call useKeywords before the first request. Client and
// WideClient lend the calls a buffer and keep the text that came back. Counters and flags last as
// long as the connection, which is why most cases build a new client.
constexpr BaseKeywordDescriptor kKeywords[] = {
    {.longKeyword = "Description", .optional = true},
    {.longKeyword = "HostName", .shortKeyword = "Host", .browseLevel = 1},
    {.longKeyword = "Mode", .controlKind = BaseKeywordControlKind::ComboList, .choices = "a,b", .browseLevel = 1},
    {.longKeyword = "Option", .shortKeyword = "Opt", .browseLevel = 1, .optional = true},
};

constexpr InfoEntry kDriverInfo[] = {infoU32(SQL_DEFAULT_TXN_ISOLATION, SQL_TXN_READ_COMMITTED)};
constexpr InfoTable kDriverInfoTable{.entries = kDriverInfo};

// Logs in as told and writes the database it used into the completed string.
class LoggingInConnection : public FakeConnection {
public:
    explicit LoggingInConnection(BaseEnv& environment) : FakeConnection(environment)
    {
        infoTables_ = &kDriverInfoTable;
    }

    // Takes the database under either spelling; like the other steps it reports failure with a
    // nonzero value. The name is kept in databaseName_, from where completeConnectString puts it
    // into the result.
    int readConnectOptions(ZoValueParser* parser) override
    {
        ++reads;
        BaseOptionValue value;
        if (getAttributeValue(parser, "DB", "Database", nullptr, value) != 0)
            return 1;
        databaseName_ = value.text;
        return 0;
    }
    // The attempt is counted before it can fail, so logins tells whether a call got this far at
    // all. The record is posted before the 1 is returned, since the number carries no reason.
    int connectToServer() override
    {
        ++logins;
        if (!loginFails)
            return 0;
        postError(kKindUnableToConnect);
        return 1;
    }
    int completeConnectString(SQLHWND, SQLUSMALLINT, ZoValueParser& output) override
    {
        // The login has to come first: if it fails, nothing may be added to a string that
        // describes a working connection.
        if (establishConnection() != 0)
            return 1;
        // Without a database no entry is added. Both spellings are passed on, and the result keeps
        // the one the application used, unless a work-around changes it.
        return databaseName_.empty() ? 0 : output.setValue("DB", databaseName_, "Database");
    }
    std::span<const BaseFailoverAttribute> failoverAttributes() const override
    {
        // Static because the span that is returned only points at the array, and the caller reads
        // it after this function has ended.
        static constexpr BaseFailoverAttribute kServer[] = {{"HostName", "HOST", "", false}};
        return withFailover ? std::span<const BaseFailoverAttribute>(kServer)
                            : std::span<const BaseFailoverAttribute>();
    }
    // Calls the framework's own version directly, so the transaction test runs the real path down
    // to commitOrRollback.
    int endTransaction(SQLSMALLINT type) override { return BaseConnection::endTransaction(type); }
    // The type is noted before the outcome is decided, so a failed attempt appears in completions
    // too.
    int commitOrRollback(SQLSMALLINT type) override
    {
        completions.push_back(type);
        if (!commitFails)
            return 0;
        postError(kKindGeneralError);
        return 1;
    }
    // Has to run before the first browse. The password is asked for at level 1, together with the
    // keywords of that level, and the quote character is the one the completed browse is later
    // checked for.
    void useKeywords()
    {
        keywords_ = kKeywords;
        passwordBrowse_ = {.enabled = true, .required = true, .level = 1};
        quoteChars_[0] = '\'';
    }

    int reads = 0;
    int logins = 0;
    bool loginFails = false;
    bool commitFails = false;
    bool withFailover = true;
    std::vector<SQLSMALLINT> completions;
};

struct Client {
    BaseEnv environment{fakeDriver()};
    LoggingInConnection connection{environment};
    std::string out;

    // The buffer starts as zeros, so out is an empty string when a call writes nothing into it.
    // SQL_DRIVER_NOPROMPT and the null window keep the connect free of dialogs.
    SQLRETURN driverConnect(const std::string& text)
    {
        char buffer[512] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN rc =
            connection.driverConnect(nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS,
                                     reinterpret_cast<SQLCHAR*>(buffer), sizeof buffer, &length, SQL_DRIVER_NOPROMPT);
        out = buffer;
        return rc;
    }
    SQLRETURN browse(const std::string& text)
    {
        char buffer[512] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN rc =
            connection.browseConnect(reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS,
                                     reinterpret_cast<SQLCHAR*>(buffer), sizeof buffer, &length);
        out = buffer;
        return rc;
    }
    std::vector<std::string> states() { return diagnosticStates(connection.diagnostics()); }
};
}  // namespace

TEST(DriverConnect, TheCompletedStringReadsBackAsItWasUsed)
{
    // The braces around Fake are not needed and go, while those of {a;b} stay because of the
    // semicolon. WA=2048 turns DB into DATABASE, and WA2=32 adds the DSN at the end. The unknown
    // keyword is returned as it came and costs just a warning.
    const struct {
        const char* in;
        const char* out;
        std::vector<std::string> states;
    } cases[] = {
        {"DRIVER={Fake};DB=d;UID=u;PWD={a;b}", "DRIVER=Fake;DB=d;UID=u;PWD={a;b}", {}},
        {"DRIVER={Fake};Database=d;LogonID=u;Password=p", "DRIVER=Fake;Database=d;LogonID=u;Password=p", {}},
        {"DRIVER={Fake};WA=2048;DB=d;UID=u", "DRIVER=Fake;WA=2048;DATABASE=d;UID=u", {}},
        {"DRIVER={Fake};WA2=32;UID=u;PWD=p", "DRIVER=Fake;WA2=32;UID=u;PWD=p;DSN=Default", {}},
        {"DRIVER={Fake};SAVEFILE=f.dsn;DB=d", "DRIVER=Fake;SAVEFILE=f.dsn;DB=d", {}},
        {"DRIVER={Fake};Bogus=1;DB=d", "DRIVER=Fake;Bogus=1;DB=d", {"01S00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // A new client for each string, so no case starts on the connection of the one before.
        Client client;
        EXPECT_EQ(client.driverConnect(c.in), c.states.empty() ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(client.out, c.out);
        EXPECT_EQ(client.states(), c.states);
        EXPECT_TRUE(client.connection.isConnected());
        EXPECT_EQ(client.connection.dbmsName(), "Fake") << "the answers are cached once logged in";
        EXPECT_EQ(client.connection.escapeClass('?'), 2);
    }
}

TEST(DriverConnect, AFailedLoginLeavesTheHandleAsItWas)
{
    Client client;
    client.connection.loginFails = true;
    EXPECT_EQ(client.driverConnect("DRIVER={Fake};DB=d;UID=u;PWD=p"), SQL_ERROR);
    EXPECT_EQ(client.states(), std::vector<std::string>{"08001!"});
    EXPECT_FALSE(client.connection.isConnected());
    // A login that fails still releases what it may have begun, and the user read from the string
    // is cleared again.
    EXPECT_EQ(client.connection.releaseCalls, 1);
    EXPECT_TRUE(client.connection.logonId().empty());
    client.connection.loginFails = false;
    // The same handle connects at the second try, so nothing of the first attempt stands in the
    // way.
    EXPECT_EQ(client.driverConnect("DRIVER={Fake};DB=d"), SQL_SUCCESS);
}

TEST(BrowseConnect, AsksForEachLevelAndEndsConnected)
{
    Client client;
    client.connection.useKeywords();
    EXPECT_EQ(client.browse("DSN=x"), SQL_NEED_DATA) << "a DSN alone never connects";
    // The short name stands before the colon, choices stand in braces, and an asterisk marks what
    // may be left out. Description has no browse level in the table and is not asked for; the
    // password comes from passwordBrowse_.
    EXPECT_EQ(client.out, "Host:HostName=?;Mode={a,b};*Opt:Option=?;PWD:Password=?;");
    EXPECT_EQ(client.connection.logins, 0);

    // Nothing of a level given yet: it is asked for again, what was given is kept.
    EXPECT_EQ(client.browse("HostName=h"), SQL_NEED_DATA);
    EXPECT_EQ(client.out, "Mode={a,b};*Opt:Option=?;PWD:Password=?;");

    // A failed login keeps the level; its records turn into warnings, its session goes now.
    client.connection.loginFails = true;
    EXPECT_EQ(client.browse("Mode=a;PWD=p"), SQL_NEED_DATA);
    EXPECT_EQ(client.states(), std::vector<std::string>{"08001"});
    EXPECT_EQ(client.connection.releaseCalls, 1);
    EXPECT_FALSE(client.connection.isConnected());
    // Mode and the password are asked for again although they came with the failed attempt;
    // HostName, from the request before, is still kept.
    EXPECT_EQ(client.out, "Mode={a,b};*Opt:Option=?;PWD:Password=?;");

    client.connection.loginFails = false;
    EXPECT_EQ(client.browse("Mode=a;PWD=p;DB=d"), SQL_SUCCESS);
    // The host was given three calls earlier and comes back under its short name. DB was not asked
    // for, but readConnectOptions takes it all the same, and the optional keyword that was not
    // given is left out.
    EXPECT_EQ(client.out, "Host=h;Mode=a;PWD=p;DB=d;DSN=Default;");
    EXPECT_TRUE(client.connection.isConnected());
    EXPECT_EQ(client.connection.databaseName(), "d");
    EXPECT_EQ(client.connection.dbmsName(), "Fake") << "a completed browse caches the answers";
    EXPECT_EQ(client.connection.escapeClass('\''), 1);
    EXPECT_EQ(client.connection.flags() & kConnNoBrowseInProgress, kConnNoBrowseInProgress);
}

TEST(EndTran, EndsOnlyATransactionTheFrameworkOpened)
{
    Client client;
    ASSERT_EQ(client.driverConnect("DRIVER={Fake};DB=d"), SQL_SUCCESS);
    LoggingInConnection& connection = client.connection;
    // Autocommit is still on, so there is nothing to end, and the call succeeds without the
    // driver.
    EXPECT_EQ(connection.endTran(SQL_COMMIT), SQL_SUCCESS);
    ASSERT_EQ(connection.setConnectAttr(SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
              SQL_SUCCESS);
    EXPECT_EQ(connection.endTran(SQL_COMMIT), SQL_SUCCESS) << "none is open yet";
    EXPECT_TRUE(connection.completions.empty());

    // No statement runs in this test, so the flag is set by hand to open the transaction.
    connection.setFlags(kConnTransactionOpen);
    connection.commitFails = true;
    EXPECT_EQ(connection.endTran(SQL_ROLLBACK), SQL_ERROR);
    EXPECT_TRUE(connection.flags() & kConnTransactionOpen) << "a failed end leaves it open";
    connection.commitFails = false;
    EXPECT_EQ(connection.endTran(SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_FALSE(connection.flags() & kConnTransactionOpen);
    // The failed rollback and its repetition both reached the driver; the two commits made before
    // a transaction was open did not.
    EXPECT_EQ(connection.completions, (std::vector<SQLSMALLINT>{SQL_ROLLBACK, SQL_ROLLBACK}));
}

// ---- The Unicode twins of the connects

namespace {
// The pointer leads into the string it was given. A temporary lives until the end of the full
// expression, which is long enough for the calls below.
SQLWCHAR* wide(const std::u16string& text) { return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.c_str())); }

struct WideClient : Client {
    std::u16string wideOut;
    // No length a call would report, so one that was not written stands out.
    SQLSMALLINT length = -99;

    SQLRETURN driverConnectW(const std::u16string& text, SQLSMALLINT bufferLength, SQLSMALLINT inLength = SQL_NTS)
    {
        // 64 units of Z and a fixed NUL behind them: a result without its own terminator runs on
        // into the Zs and fails the comparison, but reading ends inside the vector. bufferLength
        // may be at most 64.
        std::vector<char16_t> buffer(65, u'Z');
        buffer.back() = u'\0';
        const SQLRETURN rc =
            connection.driverConnectW(nullptr, wide(text), inLength, reinterpret_cast<SQLWCHAR*>(buffer.data()),
                                      bufferLength, &length, SQL_DRIVER_NOPROMPT);
        wideOut = buffer.data();
        return rc;
    }
    SQLRETURN browseW(const std::u16string& text, SQLSMALLINT bufferLength)
    {
        // Zeros from the start, so this helper does not show a missing terminator; bufferLength
        // may be at most 128.
        std::vector<char16_t> buffer(128, u'\0');
        const SQLRETURN rc = connection.browseConnectW(wide(text), SQL_NTS, reinterpret_cast<SQLWCHAR*>(buffer.data()),
                                                       bufferLength, &length);
        wideOut = buffer.data();
        return rc;
    }
};
}  // namespace

// The completed string comes back in UTF-16 counted in characters: the buffer the application
// sized in characters decides the cut, which is terminated and never splits the pair of U+1D11E.
TEST(DriverConnectW, TheCompletedStringIsCutInCharactersOfTheWideBuffer)
{
    const std::u16string in = u"DRIVER={Fake};DB=dä𝄞;UID=u";
    const std::u16string whole = u"DRIVER=Fake;DB=dä𝄞;UID=u";  // 25 units
    // 26 units take the 25 and the terminator. 25 leave room for 24, so the last u goes, and 20
    // leave room for 19, which end right behind the pair.
    const struct {
        SQLSMALLINT bufferLength;
        std::u16string written;
    } cases[] = {
        {64, whole},
        {26, whole},
        {25, u"DRIVER=Fake;DB=dä𝄞;UID="},
        {20, u"DRIVER=Fake;DB=dä𝄞"},
        {19, u"DRIVER=Fake;DB=dä"},  // room for 18 units would end on the pair's first half
        {1, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bufferLength);
        WideClient client;
        const bool fits = c.written == whole;
        EXPECT_EQ(client.driverConnectW(in, c.bufferLength), fits ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(client.wideOut, c.written);
        EXPECT_EQ(client.length, 25) << "the whole length in characters";
        EXPECT_EQ(client.states(), fits ? std::vector<std::string>{} : std::vector<std::string>{"01004"});
        // The cut concerns the returned text alone; the login is done and stays.
        EXPECT_TRUE(client.connection.isConnected());
        // The name comes from the input, so a short output buffer does not shorten it: one byte,
        // then two, then four.
        EXPECT_EQ(client.connection.databaseName(), "d\xC3\xA4\xF0\x9D\x84\x9E") << "in the narrow encoding";
    }
    // A counted string ends where its count of units says; no buffer asks for the length alone.
    WideClient client;
    SQLSMALLINT length = 0;
    // The first 19 units end behind "DB=ab", so the user is not read. The completed string loses
    // the two braces and has 17, and a missing buffer does not count as a cut.
    EXPECT_EQ(client.connection.driverConnectW(nullptr, wide(u"DRIVER={Fake};DB=ab;UID=u"), 19, nullptr, 0, &length,
                                               SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS);
    EXPECT_EQ(client.connection.databaseName(), "ab");
    EXPECT_EQ(length, 17);
}

// A negative length other than SQL_NTS would be read as a huge count of units: refused before
// anything is converted or logged in.
TEST(DriverConnectW, NegativeLengthsAreRefused)
{
    const std::u16string in = u"DRIVER={Fake};DB=d";
    // Each pair has one bad length beside a good one: twice that of the input, then that of the
    // output buffer.
    for (const auto& [inLength, bufferLength] :
         {std::pair<SQLSMALLINT, SQLSMALLINT>{-5, 64}, {-1, 64}, {SQL_NTS, -1}}) {
        SCOPED_TRACE(testing::Message() << inLength << " " << bufferLength);
        WideClient client;
        EXPECT_EQ(client.driverConnectW(in, bufferLength, inLength), SQL_ERROR);
        EXPECT_EQ(client.states(), std::vector<std::string>{"HY090!"});
        EXPECT_EQ(client.connection.logins, 0);
    }
    WideClient client;
    SQLSMALLINT length = 0;
    // The bad length belongs to the user name here, so each name's length needs the check and not
    // just the first.
    EXPECT_EQ(client.connection.connectW(wide(u"x"), SQL_NTS, wide(u"u"), -7, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(client.states(), std::vector<std::string>{"HY090!"});
    EXPECT_EQ(client.connection.browseConnectW(wide(u"DSN=x"), -2, nullptr, 0, &length), SQL_ERROR);
    EXPECT_EQ(client.states(), std::vector<std::string>{"HY090!"});
    EXPECT_EQ(client.connection.logins, 0);
}

TEST(ConnectW, NamesAreConvertedByTheirCountOfUnits)
{
    WideClient client;
    const std::u16string user = u"jü𝄞rgen";
    // 4 units are the j, the u with its dots and both halves of the pair, so "rgen" is left out
    // and the name takes seven bytes in UTF-8.
    EXPECT_EQ(client.connection.connectW(wide(u"x"), SQL_NTS, wide(user), 4, wide(u"pw"), SQL_NTS), SQL_SUCCESS);
    EXPECT_TRUE(client.connection.isConnected());
    EXPECT_EQ(client.connection.logonId(), "j\xC3\xBC\xF0\x9D\x84\x9E");
}

// Each level's request is converted as the completed string is; the browse goes on across the twin.
TEST(BrowseConnectW, RequestsAndTheCompletedStringComeBackWide)
{
    WideClient client;
    client.connection.useKeywords();
    EXPECT_EQ(client.browseW(u"DSN=x", 128), SQL_NEED_DATA);
    EXPECT_EQ(client.wideOut, u"Host:HostName=?;Mode={a,b};*Opt:Option=?;PWD:Password=?;");
    EXPECT_EQ(client.length, 56);
    // Six units take "Mode=" and the terminator. The cut adds 01004, but the return value stays
    // SQL_NEED_DATA, and the host is accepted although its answer did not fit.
    EXPECT_EQ(client.browseW(u"HostName=hé", 6), SQL_NEED_DATA);
    EXPECT_EQ(client.wideOut, u"Mode=");
    EXPECT_EQ(client.states(), std::vector<std::string>{"01004"});
    EXPECT_EQ(client.browseW(u"Mode=a;PWD=p", 128), SQL_SUCCESS);
    EXPECT_EQ(client.wideOut, u"Host=hé;Mode=a;PWD=p;DSN=Default;");
    // The accented letter counts as one unit here, though it takes two bytes in UTF-8: 8 for the
    // host, 7 for the mode, 6 for the password and 12 for the DSN.
    EXPECT_EQ(client.length, 33);
    EXPECT_TRUE(client.connection.isConnected());
}
