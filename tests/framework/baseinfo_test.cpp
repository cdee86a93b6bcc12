// tests/framework/baseinfo_test.cpp
//
// SQLGetInfo and SQLGetFunctions of the framework over a driver whose tables the test
// chooses: the answers derived from other answers, the row kinds, the work-arounds and cursor
// capabilities that adjust answers, the output rules (numbers at their width whatever the
// buffer says, texts cut with 01004 and their full length), and the function bitmap against
// the function table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "resources/tzmessageids.h"
#include "support/diagnostics_capture.h"
#include "support/fakes.h"

namespace {
// The list ends at the null entry. The items carry their own commas, so joining them with nothing
// in between gives the "one,two,three" expected below.
const char* const kListItems[] = {"one,", "two,", "three", nullptr};

// A connection whose inputs to SQLGetInfo a test can set one by one. The setters write the base
// class's fields directly, and getDriverInfo answers from a map, so a test decides both what the
// tables say and what the driver says.
class InfoConnection : public FakeConnection {
public:
    using FakeConnection::FakeConnection;
    // Only the pointer is kept, so a table must outlive every later query on the connection. The
    // tests declare theirs as locals that live to the end of the test body.
    void setTables(const InfoTable* tables) { infoTables_ = tables; }
    void setWorkArounds2(std::uint32_t bits) { options_.workArounds2 = bits; }
    void setEnlistState(int state) { enlistState_ = state; }
    // Adds bits to those already set, unlike the neighbouring setters, which replace the whole
    // value.
    void setFlags2(std::uint32_t bits) { flags2_ |= bits; }
    void setCapabilities(BaseCursorWord word, std::uint32_t bits)
    {
        cursorCapabilities_[static_cast<int>(word)] = bits;
    }
    void setPrivateSwitch(std::uint32_t on) { attributes_.privateSwitch = on; }

    // Stands in for the driver when a table row defers to it. A failure posts its own error and
    // returns non-zero. A type without an entry returns 0 with a default InfoAnswer, which means
    // "no answer" and leaves the framework to fall back or to report HY096.
    int getDriverInfo(SQLUSMALLINT infoType, InfoAnswer& answer) override
    {
        if (infoType == failingType) {
            postError(kKindGeneralError);
            return 1;
        }
        auto it = driverAnswers.find(infoType);
        answer = it == driverAnswers.end() ? InfoAnswer{} : it->second;
        return 0;
    }
    std::map<SQLUSMALLINT, InfoAnswer> driverAnswers;
    SQLUSMALLINT failingType = 0;
};

// The environment is declared before the connection because the connection is built from it.
// Members are destroyed in reverse order, so the connection also goes first.
struct BaseInfo : ::testing::Test {
    BaseEnv environment{fakeDriver()};
    InfoConnection connection{environment};

    std::string text(SQLUSMALLINT type)
    {
        // Zeroed, so a call that fails still returns an empty string after the expectation has
        // been recorded. Answers of up to 127 characters fit without a cut.
        char buffer[128] = {};
        EXPECT_EQ(connection.getInfo(type, buffer, sizeof buffer, nullptr), SQL_SUCCESS) << type;
        return buffer;
    }
    // The answer and the width SQLGetInfo wrote it with.
    std::pair<std::uint32_t, SQLSMALLINT> number(SQLUSMALLINT type)
    {
        // Eight zeroed bytes hold either width. The copy always takes four bytes and the reported
        // length decides how many count: on a little-endian machine a 16-bit 30 arrives as 1E 00,
        // is masked with 0xFFFF and returned as {30, 2}.
        unsigned char buffer[8] = {};
        SQLSMALLINT length = 0;
        EXPECT_EQ(connection.getInfo(type, buffer, sizeof buffer, &length), SQL_SUCCESS) << type;
        std::uint32_t value = 0;
        std::memcpy(&value, buffer, 4);
        return {length == 2 ? value & 0xFFFF : value, length};
    }
    // The framework table's own answer, which the derived answers start from.
    static std::uint32_t tableAnswer(SQLUSMALLINT type)
    {
        // Reads the row directly, past the connection and its adjustments, so a test can state an
        // expected value as "the table's answer plus these bits". A missing row fails the test and
        // yields 0 instead of dereferencing null.
        const InfoEntry* entry = findInfoEntry(baseInfoTable(), type);
        EXPECT_NE(entry, nullptr) << type;
        return entry ? entry->number : 0;
    }
};

// A quote character of one blank is how ODBC says that quoted identifiers are not supported. The
// rows stand in ascending order of information type, here 29, 32, 34, 38; keep that order when
// adding one.
constexpr InfoEntry kNoCatalogs[] = {
    infoText(SQL_IDENTIFIER_QUOTE_CHAR, " "),
    infoU16(SQL_MAX_SCHEMA_NAME_LEN, 0),
    infoU16(SQL_MAX_CATALOG_NAME_LEN, 0),
    infoText(SQL_OUTER_JOINS, "N"),
};
// There is no SQL_OUTER_JOINS row here, so the left outer join expected with this table comes from
// the answer that applies when the table is silent.
constexpr InfoEntry kWithCatalogs[] = {
    infoText(SQL_IDENTIFIER_QUOTE_CHAR, "\""),
    infoU16(SQL_MAX_SCHEMA_NAME_LEN, 30),
    infoU16(SQL_MAX_PROCEDURE_NAME_LEN, 64),
    infoU16(SQL_MAX_CATALOG_NAME_LEN, 40),
};
}  // namespace

TEST_F(BaseInfo, AnswersDerivedFromTheNameLengths)
{
    const InfoTable none{.entries = kNoCatalogs};
    connection.setTables(&none);
    // None of these types has a row in the table. Their empty texts follow from the zero catalog
    // and schema lengths and from the absence of a procedure name length.
    for (SQLUSMALLINT type : {SQL_CATALOG_TERM, SQL_CATALOG_NAME_SEPARATOR, SQL_SCHEMA_TERM, SQL_PROCEDURE_TERM})
        EXPECT_EQ(text(type), "") << type;
    EXPECT_EQ(text(SQL_CATALOG_NAME), "N");
    EXPECT_EQ(text(SQL_PROCEDURES), "N");
    EXPECT_EQ(text(SQL_ACCESSIBLE_PROCEDURES), "N");
    // The literals are typed to match the pair that number() returns, since comparing pairs of
    // different element types may not compile. The second element checks the width, 4 bytes for a
    // bitmask and 2 for a 16-bit value.
    EXPECT_EQ(number(SQL_CATALOG_USAGE), std::make_pair(0u, SQLSMALLINT{4}));
    EXPECT_EQ(number(SQL_CATALOG_LOCATION), std::make_pair(0u, SQLSMALLINT{2}));
    EXPECT_EQ(number(SQL_SCHEMA_USAGE), std::make_pair(0u, SQLSMALLINT{4}));
    EXPECT_EQ(number(SQL_QUOTED_IDENTIFIER_CASE),
              std::make_pair(static_cast<std::uint32_t>(SQL_IC_UPPER), SQLSMALLINT{2}))
        << "without a quote character, the case of plain names";
    EXPECT_EQ(number(SQL_OJ_CAPABILITIES), std::make_pair(0u, SQLSMALLINT{4}));
    EXPECT_EQ(number(SQL_SQL92_RELATIONAL_JOIN_OPERATORS),
              std::make_pair(static_cast<std::uint32_t>(SQL_SRJO_INNER_JOIN), SQLSMALLINT{4}))
        << "no outer joins in either form";
    EXPECT_EQ(number(SQL_MAX_USER_NAME_LEN), std::make_pair(0u, SQLSMALLINT{2}));

    // The same connection gets a second table, and the same types must now answer differently, so
    // nothing from the first round may linger.
    const InfoTable some{.entries = kWithCatalogs};
    connection.setTables(&some);
    // The terms are texts looked up by message id. The catalog and procedure lengths are now
    // non-zero, so the lookup shows through instead of the empty string.
    connection.driverStrings[kMsgCatalogTerm] = "Database";
    connection.driverStrings[kMsgProcedureTerm] = "Procedure";
    EXPECT_EQ(text(SQL_CATALOG_TERM), "Database");
    EXPECT_EQ(text(SQL_CATALOG_NAME), "Y");
    EXPECT_EQ(text(SQL_PROCEDURE_TERM), "Procedure");
    EXPECT_EQ(
        number(SQL_SQL92_RELATIONAL_JOIN_OPERATORS),
        std::make_pair(static_cast<std::uint32_t>(SQL_SRJO_INNER_JOIN | SQL_SRJO_LEFT_OUTER_JOIN), SQLSMALLINT{4}));
    EXPECT_EQ(number(SQL_QUOTED_IDENTIFIER_CASE),
              std::make_pair(static_cast<std::uint32_t>(SQL_IC_SENSITIVE), SQLSMALLINT{2}));
    EXPECT_EQ(number(SQL_MAX_USER_NAME_LEN), std::make_pair(30u, SQLSMALLINT{2})) << "the schema name length";
    // The flag overrides the row: the table says 40, the answer becomes 254.
    connection.setFlags(kConnUseLongQualifiers);
    EXPECT_EQ(number(SQL_MAX_CATALOG_NAME_LEN), std::make_pair(254u, SQLSMALLINT{2}));
}

TEST_F(BaseInfo, RowKindsAndTypesNothingAnswers)
{
    // Type 5001 has a row that defers to the driver, but the driver map has no entry for it. Type
    // 5000, asked further down, has no row at all.
    static constexpr InfoEntry entries[] = {
        infoAskDriver(SQL_DBMS_VER),
        infoAskDriver(SQL_USER_NAME),
        {.infoType = SQL_KEYWORDS, .kind = InfoValueKind::StringList, .list = kListItems},
        infoAskDriver(5001),
    };
    const InfoTable table{.entries = entries};
    connection.setTables(&table);
    // The driver hands back a message id instead of a text, and the framework still has to resolve
    // it, here to "Fake".
    connection.driverAnswers[SQL_DBMS_VER] = {InfoValueKind::ResourceString, kMsgDbmsName, {}};
    EXPECT_EQ(text(SQL_DBMS_VER), "Fake") << "a driver's answer goes on as the kind it gave";
    EXPECT_EQ(text(SQL_KEYWORDS), "one,two,three");
    // The table lists only SQL_KEYWORDS. The alias number must lead to the same row, and the next
    // line checks the same for the file usage alias.
    EXPECT_EQ(text(kInfoKeywordsAlias), "one,two,three");
    EXPECT_EQ(number(kInfoFileUsageAlias), number(SQL_FILE_USAGE));
    EXPECT_EQ(text(SQL_USER_NAME), "") << "without a driver answer, the logon id";

    char buffer[16];
    // Both ways of having no answer end alike, with a single HY096. The second pass also shows
    // that the record of the first call is gone by then.
    for (SQLUSMALLINT type : {SQLUSMALLINT{5000}, SQLUSMALLINT{5001}}) {
        EXPECT_EQ(connection.getInfo(type, buffer, sizeof buffer, nullptr), SQL_ERROR) << type;
        EXPECT_EQ(diagnosticStates(connection.diagnostics()), std::vector<std::string>{"HY096!"});
    }
    // The map still holds an answer for this type, but getDriverInfo tests failingType first. One
    // HY000 is expected, so the framework must not add a record of its own to the one the driver
    // posted.
    connection.failingType = SQL_DBMS_VER;
    EXPECT_EQ(connection.getInfo(SQL_DBMS_VER, buffer, sizeof buffer, nullptr), SQL_ERROR);
    EXPECT_EQ(diagnosticStates(connection.diagnostics()), std::vector<std::string>{"HY000!"});
}

TEST_F(BaseInfo, NumbersAreWrittenAtTheirWidthWhateverTheBufferLength)
{
    // Allocated at exactly the answer's width while the call is told 0 bytes. A write wider than
    // two bytes would leave the allocation, where a memory checker can see it.
    auto two = std::make_unique<unsigned char[]>(2);
    SQLSMALLINT length = 0;
    EXPECT_EQ(connection.getInfo(SQL_MAX_CURSOR_NAME_LEN, two.get(), 0, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 2);
    // Puts the value together low byte first, so this comparison expects a little-endian machine.
    EXPECT_EQ(static_cast<std::uint32_t>(two[0] | two[1] << 8), tableAnswer(SQL_MAX_CURSOR_NAME_LEN));
    auto four = std::make_unique<unsigned char[]>(4);
    EXPECT_EQ(connection.getInfo(SQL_MAX_ROW_SIZE, four.get(), 1, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 4);
    // With no buffer at all, the call still succeeds and reports the width.
    EXPECT_EQ(connection.getInfo(SQL_SCROLL_CONCURRENCY, nullptr, 0, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 4);
}

TEST_F(BaseInfo, CutTextsWarnAndReportTheirFullLength)
{
    // One buffer length with the outcome expected for it.
    struct Case {
        SQLSMALLINT bufferLength;
        SQLRETURN rc;
        const char* written;  // null: nothing may be written
    };
    // "Fake" needs 5 bytes with its terminator. Length 5 takes it whole, 4 leaves "Fak", 3 leaves
    // "Fa", and 0 has no room even for the terminator, so it warns and writes nothing.
    for (const Case& c : {Case{3, SQL_SUCCESS_WITH_INFO, "Fa"}, Case{0, SQL_SUCCESS_WITH_INFO, nullptr},
                          Case{4, SQL_SUCCESS_WITH_INFO, "Fak"}, Case{5, SQL_SUCCESS, "Fake"}}) {
        SCOPED_TRACE(c.bufferLength);
        // One byte more than the call is told about, filled with X. The extra byte must still be X
        // afterwards; for length 0 it is the first byte, which proves that nothing was written.
        auto buffer = std::make_unique<char[]>(static_cast<std::size_t>(c.bufferLength) + 1);
        std::memset(buffer.get(), 'X', static_cast<std::size_t>(c.bufferLength) + 1);
        SQLSMALLINT length = 0;
        EXPECT_EQ(connection.getInfo(SQL_DBMS_NAME, buffer.get(), c.bufferLength, &length), c.rc);
        EXPECT_EQ(length, 4);
        if (c.written) {
            EXPECT_STREQ(buffer.get(), c.written);
        }
        EXPECT_EQ(buffer[static_cast<std::size_t>(c.bufferLength)], 'X');
        EXPECT_EQ(diagnosticStates(connection.diagnostics()),
                  c.rc == SQL_SUCCESS ? std::vector<std::string>{} : std::vector<std::string>{"01004"});
    }
    SQLSMALLINT length = 0;
    // A null buffer is a question about the length and gives no warning, unlike the real buffer of
    // length 0 above.
    EXPECT_EQ(connection.getInfo(SQL_DBMS_NAME, nullptr, 0, &length), SQL_SUCCESS) << "asking the length alone";
    EXPECT_EQ(length, 4);
    // A cut never ends inside a character of a multi-byte encoding.
    connection.driverStrings[kMsgDbmsName] = "Fä";
    // The text is 3 bytes in UTF-8, F and two for the umlaut. Three bytes of buffer leave two for
    // text, which would split the umlaut, so only "F" is kept while the length still reports 3.
    char small[3];
    EXPECT_EQ(connection.getInfo(SQL_DBMS_NAME, small, sizeof small, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(small, "F");
    EXPECT_EQ(length, 3);
}

TEST_F(BaseInfo, UnicodeAnswersAreSizedForTheirUtf16Text)
{
    connection.driverStrings[kMsgDbmsName] = "Dätäbäsé€";  // 9 characters, 15 bytes of UTF-8
    const std::u16string expected = u"Dätäbäsé€";
    struct Case {
        SQLSMALLINT bufferLength;
        SQLRETURN rc;
        std::u16string written;
    };
    // The text is 18 bytes in UTF-16 and needs 20 with the terminator. Of 19 bytes only 9 whole
    // units are usable, 8 characters and the terminator, so the euro sign is lost. Two bytes hold
    // the terminator alone.
    for (const Case& c : {Case{20, SQL_SUCCESS, expected}, Case{19, SQL_SUCCESS_WITH_INFO, u"Dätäbäsé"},
                          Case{2, SQL_SUCCESS_WITH_INFO, u""}}) {
        SCOPED_TRACE(c.bufferLength);
        auto buffer = std::make_unique<char[]>(static_cast<std::size_t>(c.bufferLength));
        SQLSMALLINT length = 0;
        EXPECT_EQ(connection.getInfoW(SQL_DBMS_NAME, buffer.get(), c.bufferLength, &length), c.rc);
        EXPECT_EQ(length, 18) << "bytes of the whole UTF-16 text";
        // Copied out because a char buffer may not be read as char16_t directly. Only as many
        // units as expected are taken, so the terminator right behind them is checked separately.
        std::u16string got(c.written.size(), u'\0');
        std::memcpy(got.data(), buffer.get(), 2 * got.size());
        EXPECT_EQ(got, c.written);
        EXPECT_EQ(buffer[2 * c.written.size()] | buffer[2 * c.written.size() + 1], 0) << "terminated";
        EXPECT_EQ(diagnosticStates(connection.diagnostics()),
                  c.rc == SQL_SUCCESS ? std::vector<std::string>{} : std::vector<std::string>{"01004"});
    }
    // Odd buffers hold whole units only, and a cut never keeps the first half of a pair alone.
    connection.driverStrings[kMsgDbmsName] = "Ab\xF0\x9D\x84\x9E"
                                             "c";  // 5 units, 10 bytes
    // The units are A, b, the two halves of the pair, and c. 12 bytes hold everything; 11 hold 5
    // units, so c goes. 9 hold 4 units, three of them for text, which would end on the first half
    // of the pair, so "Ab" remains. 7 give "Ab" as well, and 3 only the terminator.
    for (const Case& c : {Case{12, SQL_SUCCESS, u"Ab\U0001D11Ec"}, Case{11, SQL_SUCCESS_WITH_INFO, u"Ab\U0001D11E"},
                          Case{9, SQL_SUCCESS_WITH_INFO, u"Ab"}, Case{7, SQL_SUCCESS_WITH_INFO, u"Ab"},
                          Case{3, SQL_SUCCESS_WITH_INFO, u""}}) {
        SCOPED_TRACE(c.bufferLength);
        // The X fill serves twice: the zero terminator must have been written by the call, and the
        // one extra byte must be left alone.
        std::vector<char> buffer(static_cast<std::size_t>(c.bufferLength) + 1, 'X');
        SQLSMALLINT length = 0;
        EXPECT_EQ(connection.getInfoW(SQL_DBMS_NAME, buffer.data(), c.bufferLength, &length), c.rc);
        EXPECT_EQ(length, 10);
        std::u16string got(c.written.size(), u'\0');
        std::memcpy(got.data(), buffer.data(), 2 * got.size());
        EXPECT_EQ(got, c.written);
        EXPECT_EQ(buffer[2 * c.written.size()] | buffer[2 * c.written.size() + 1], 0) << "terminated";
        EXPECT_EQ(buffer[static_cast<std::size_t>(c.bufferLength)], 'X') << "nothing past the buffer";
    }
    connection.driverStrings[kMsgDbmsName] = "Dätäbäsé€";
    SQLSMALLINT length = 0;
    EXPECT_EQ(connection.getInfoW(SQL_DBMS_NAME, nullptr, 0, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 18);
    // An application that declared itself ANSI reads the private texts as narrow text.
    connection.setFlags(kConnAnsiApplication);
    char narrow[16] = {};
    // The length 11 is one byte per character; as UTF-16 the same text would report 22.
    EXPECT_EQ(connection.getInfoW(kInfoPrivate1016, narrow, sizeof narrow, &length), SQL_SUCCESS);
    EXPECT_STREQ(narrow, "_0123456789");
    EXPECT_EQ(length, 11);
    connection.clearFlags(kConnAnsiApplication);
    // A long answer is fetched whole before it is converted; no warning of the first try stays.
    connection.driverStrings[kMsgDbmsName] = std::string(300, 'x');
    // 400 units are the 800 bytes passed below, so the 602 bytes needed fit. SQL_SUCCESS is
    // therefore the only right result, even if an inner narrow buffer was too small at first.
    std::vector<char16_t> large(400);
    EXPECT_EQ(connection.getInfoW(SQL_DBMS_NAME, large.data(), 800, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 600);
    EXPECT_EQ(std::u16string(large.data()), std::u16string(300, u'x'));
}

TEST_F(BaseInfo, WorkAroundsAndTransactionsAdjustAnswers)
{
    // The baseline: without an enlisted transaction the answer is the framework table's own.
    EXPECT_EQ(number(SQL_CURSOR_COMMIT_BEHAVIOR).first, tableAnswer(SQL_CURSOR_COMMIT_BEHAVIOR));
    connection.setEnlistState(1);
    EXPECT_EQ(number(SQL_CURSOR_COMMIT_BEHAVIOR).first, static_cast<std::uint32_t>(SQL_CB_DELETE))
        << "no cursor outlives a distributed transaction";
    // The connection is still enlisted here, so the expected SQL_CB_CLOSE holds with the
    // work-around and the transaction both in force.
    connection.setWorkArounds(0x1);
    EXPECT_EQ(number(SQL_CURSOR_ROLLBACK_BEHAVIOR).first, static_cast<std::uint32_t>(SQL_CB_CLOSE));

    connection.setWorkArounds(0x100);
    // Two readers of one type must disagree: getInfoValue, the internal one, sees the
    // work-around's 1, while the application's getInfo sees 0. Starting from 0 shows that the 1
    // came from the call.
    SQLUINTEGER internal = 0;
    ASSERT_EQ(connection.getInfoValue(SQL_MAX_DRIVER_CONNECTIONS, internal), 0);
    EXPECT_EQ(internal, 1u) << "the connection-sharing rule reads one connection";
    EXPECT_EQ(number(SQL_MAX_DRIVER_CONNECTIONS).first, 0u) << "the application still reads no limit";

    static constexpr InfoEntry entries[] = {infoU16(SQL_MAX_CONCURRENT_ACTIVITIES, 5),
                                            infoText(SQL_MULT_RESULT_SETS, "Y")};
    const InfoTable table{.entries = entries};
    connection.setTables(&table);
    // The three bits must win over the rows: the table's 5 becomes 0 and its "Y" becomes "N". The
    // quote character has no row in this table and becomes a backtick.
    connection.setWorkArounds2(0x1 | 0x80 | 0x400);
    EXPECT_EQ(number(SQL_MAX_CONCURRENT_ACTIVITIES).first, 0u);
    EXPECT_EQ(text(SQL_MULT_RESULT_SETS), "N");
    EXPECT_EQ(text(SQL_IDENTIFIER_QUOTE_CHAR), "`");

    // Nothing has touched the private switch yet, so these answers belong to its initial state.
    // Once it is set to 0 below, the same two types fail with HYC00.
    EXPECT_EQ(number(kInfoPrivate1024).first, 1u);
    EXPECT_EQ(number(kInfoPrivate1029).first, 7u);
    connection.setPrivateSwitch(0);
    for (SQLUSMALLINT type : {SQLUSMALLINT{kInfoPrivate1024}, SQLUSMALLINT{kInfoPrivate1029}}) {
        EXPECT_EQ(connection.getInfo(type, nullptr, 0, nullptr), SQL_ERROR);
        EXPECT_EQ(diagnosticStates(connection.diagnostics()), std::vector<std::string>{"HYC00!"});
    }
}

TEST_F(BaseInfo, CursorCapabilitiesAddWhatTheFrameworkOffers)
{
    connection.setCapabilities(BaseCursorWord::Dynamic, 0x10000 | 0x200000);  // update, lock no-change
    connection.setCapabilities(BaseCursorWord::Keyset, 0x400000 | 0x100);  // bookmarks; unlock
    connection.setCapabilities(BaseCursorWord::Static, 0xff0000);  // all emulated
    connection.setCapabilities(BaseCursorWord::ForwardOnly, 0x100000);
    connection.setFlags2(kConn2StaticEmulated);
    // The dynamic and keyset answers are compared without tableAnswer, so they must consist of the
    // capability bits alone: 0x10000 shows as the positioned update and 0x200000 as the unchanged
    // lock.
    EXPECT_EQ(number(SQL_DYNAMIC_CURSOR_ATTRIBUTES1).first,
              static_cast<std::uint32_t>(SQL_CA1_POS_UPDATE | SQL_CA1_LOCK_NO_CHANGE));
    // The unlock bit 0x100 does not show here. It comes out in SQL_LOCK_TYPES below.
    EXPECT_EQ(number(SQL_KEYSET_CURSOR_ATTRIBUTES1).first, static_cast<std::uint32_t>(SQL_CA1_BOOKMARK));
    // Every operation of the emulated static cursor, and its scrolling and positioned statements.
    EXPECT_EQ(number(SQL_STATIC_CURSOR_ATTRIBUTES1).first,
              tableAnswer(SQL_STATIC_CURSOR_ATTRIBUTES1) | SQL_CA1_POS_UPDATE | SQL_CA1_POS_DELETE |
                  SQL_CA1_POS_REFRESH | SQL_CA1_POS_POSITION | SQL_CA1_BULK_ADD | SQL_CA1_LOCK_NO_CHANGE |
                  SQL_CA1_BOOKMARK | SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE | SQL_CA1_POSITIONED_UPDATE |
                  SQL_CA1_POSITIONED_DELETE | SQL_CA1_SELECT_FOR_UPDATE);
    EXPECT_EQ(number(SQL_STATIC_CURSOR_ATTRIBUTES2).first,
              tableAnswer(SQL_STATIC_CURSOR_ATTRIBUTES2) | SQL_CA2_READ_ONLY_CONCURRENCY |
                  SQL_CA2_OPT_VALUES_CONCURRENCY | SQL_CA2_CRC_EXACT | SQL_CA2_SIMULATE_TRY_UNIQUE);
    EXPECT_EQ(number(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1).first,
              tableAnswer(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1) | SQL_CA1_BULK_ADD);
    EXPECT_EQ(number(SQL_FETCH_DIRECTION).first,
              tableAnswer(SQL_FETCH_DIRECTION) | SQL_FD_FETCH_BOOKMARK | SQL_FD_FETCH_FIRST | SQL_FD_FETCH_LAST |
                  SQL_FD_FETCH_PRIOR | SQL_FD_FETCH_ABSOLUTE | SQL_FD_FETCH_RELATIVE);
    EXPECT_EQ(number(SQL_BOOKMARK_PERSISTENCE).first,
              tableAnswer(SQL_BOOKMARK_PERSISTENCE) | SQL_BP_UPDATE | SQL_BP_SCROLL);
    EXPECT_EQ(number(SQL_SCROLL_OPTIONS).first, tableAnswer(SQL_SCROLL_OPTIONS) | SQL_SO_STATIC);
    // Gathered over the cursor kinds: the unchanged lock comes from the dynamic and static words,
    // the unlock from the keyset word alone.
    EXPECT_EQ(number(SQL_LOCK_TYPES).first, static_cast<std::uint32_t>(SQL_LCK_NO_CHANGE | SQL_LCK_UNLOCK));
    // All five SQLSetPos operations: position, refresh, update, delete and add.
    EXPECT_EQ(number(SQL_POS_OPERATIONS).first, 0x1fu);
}

TEST_F(BaseInfo, TheConnectKeepsItsAnswers)
{
    static constexpr InfoEntry entries[] = {
        infoText(SQL_DATA_SOURCE_READ_ONLY, "Y"),
        infoU32(SQL_DEFAULT_TXN_ISOLATION, SQL_TXN_SERIALIZABLE),
        infoText(SQL_NEED_LONG_DATA_LEN, "N"),
        infoU32(SQL_KEYSET_CURSOR_ATTRIBUTES1, SQL_CA1_NEXT | SQL_CA1_POS_UPDATE | SQL_CA1_BOOKMARK),
        infoU32(SQL_KEYSET_CURSOR_ATTRIBUTES2, SQL_CA2_CRC_EXACT),
    };
    // Guards the ascending order of the rows (25, 26, 111, 150, 151) and stops the test if a new
    // row breaks it.
    ASSERT_TRUE(isSortedInfoTable(entries));
    const InfoTable table{.entries = entries};
    connection.setTables(&table);
    // The table must be set before this call, which reads the answers and stores them in the
    // connection. The checks that follow look at the stored state, not at getInfo.
    ASSERT_EQ(connection.cacheInfoAnswers(), 0);
    EXPECT_EQ(connection.attributes().isolation, SQL_TXN_SERIALIZABLE);
    EXPECT_EQ(connection.dbmsName(), "Fake");
    // A read-only data source: of what the framework would offer only bookmarks stay.
    EXPECT_EQ(connection.cursorCapabilities(BaseCursorWord::Keyset), 0x241u);
    // 0x400000 is the bookmark bit of the previous test. The keyset word above has no bit in the
    // range 0xff0000, which that test uses for the emulated operations.
    EXPECT_EQ(connection.cursorCapabilities(BaseCursorWord::ForwardOnly), 0x400000u);
    EXPECT_EQ(connection.cursorCapabilities(BaseCursorWord::Dynamic), 0u);
    EXPECT_FALSE(connection.flags2() & kConn2NeedLongDataLength);

    // "maybe" is neither "Y" nor "N". The caching must then fail with a single HY000 and not
    // settle for a default.
    static constexpr InfoEntry odd[] = {infoU32(SQL_DEFAULT_TXN_ISOLATION, 2),
                                        infoText(SQL_NEED_LONG_DATA_LEN, "maybe")};
    const InfoTable oddTable{.entries = odd};
    connection.setTables(&oddTable);
    // cacheInfoAnswers signals failure with a non-zero int, which the lambda turns into the return
    // code that run passes on.
    EXPECT_EQ(
        connection.run(SQL_API_SQLCONNECT, [&] { return connection.cacheInfoAnswers() ? SQL_ERROR : SQL_SUCCESS; }),
        SQL_ERROR);
    EXPECT_EQ(diagnosticStates(connection.diagnostics()), std::vector<std::string>{"HY000!"});
}

// ---- SQLGetFunctions

namespace {
// The ODBC functions of the function table, and whether each is built (its narrow form Built or Own).
struct TableFunction {
    std::string name;
    SQLUSMALLINT id;
    bool built;
};
// Builds one row from a table entry: the name as text, the id pasted onto SQL_API_SQL, and the
// narrow form pasted onto BUILT_. OwnStub thus becomes BUILT_OwnStub, which is false. A new narrow
// form needs its own BUILT_ macro or this file stops compiling.
#define TABLE_FUNCTION(function, id, operation, narrow, wide, parameters) {#function, SQL_API_SQL##id, BUILT_##narrow},
// Handwritten functions have no narrow column, so they count as built.
#define TABLE_HANDWRITTEN(function, id, wide) {#function, SQL_API_SQL##id, true},
#define BUILT_Built true
#define BUILT_Own true
#define BUILT_Stub false
#define BUILT_OwnStub false
const TableFunction kTableFunctions[] = {BASE_API_ENVIRONMENT(TABLE_FUNCTION) BASE_API_CONNECTION(TABLE_FUNCTION)
                                             BASE_API_STATEMENT(TABLE_FUNCTION) BASE_API_DESCRIPTOR(TABLE_FUNCTION)
                                                 BASE_API_HANDWRITTEN(TABLE_HANDWRITTEN)};

// The names of the export list the build derived from the table.
std::set<std::string> exportList()
{
    // Without the variable the current directory is searched. A file that cannot be opened yields
    // an empty set, which the test turns into a clear failure before comparing anything.
    const char* build = std::getenv("TZ_BUILD_DIR");
    std::ifstream list(std::string(build ? build : ".") + "/tzifcl24.exports");
    std::set<std::string> names;
    for (std::string line; std::getline(list, line);)
        if (!line.empty() && line[0] != '#')
            names.insert(line);
    return names;
}

// The bitmap packs 16 functions into a word: id 59 is bit 11 of word 3, as 59 >> 4 is 3 and 59 &
// 15 is 11.
bool bit(const SQLUSMALLINT* words, SQLUSMALLINT id) { return words[id >> 4] & (1u << (id & 0xF)); }
}  // namespace

TEST_F(BaseInfo, ExactlyTheBuiltFunctionsOfTheTableAreOffered)
{
    const std::set<std::string> exported = exportList();
    ASSERT_FALSE(exported.empty()) << "the export list was not read";
    SQLUSMALLINT words[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
    // Starts with every function marked as offered, so a word the call forgets to write shows up
    // as a surplus.
    std::memset(words, 0xFF, sizeof words);
    ASSERT_EQ(connection.getFunctions(SQL_API_ODBC3_ALL_FUNCTIONS, words), SQL_SUCCESS);
    SQLUSMALLINT flags[100];
    ASSERT_EQ(connection.getFunctions(SQL_API_ALL_FUNCTIONS, flags), SQL_SUCCESS);
    std::size_t built = 0;
    for (const TableFunction& function : kTableFunctions) {
        SCOPED_TRACE(function.name);
        EXPECT_TRUE(exported.count(function.name)) << "not in the export list";
        EXPECT_EQ(bit(words, function.id), function.built);
        // Neither SQL_TRUE nor SQL_FALSE, so an output left unwritten cannot pass for an answer.
        SQLUSMALLINT one = 7;
        ASSERT_EQ(connection.getFunctions(function.id, &one), SQL_SUCCESS);
        EXPECT_EQ(one, function.built ? SQL_TRUE : SQL_FALSE);
        // The older flag array has one element per id and ends at 99; higher ids appear only in
        // the bitmap.
        if (function.id < 100) {
            EXPECT_EQ(flags[function.id], one);
        }
        built += function.built;
    }
    // Keeps the count comparison below from passing with 0 on both sides.
    EXPECT_GT(built, 0u);
    std::size_t offered = 0;
    // The loop above sees only ids of the table. Counting all the set bits catches one set for an
    // id outside it: if every built function has its bit and the totals agree, there is no room
    // for another.
    for (SQLUSMALLINT id = 0; id < SQL_API_ODBC3_ALL_FUNCTIONS_SIZE * 16; ++id)
        offered += bit(words, id);
    EXPECT_EQ(offered, built) << "the driver manager maps the ODBC 2 functions itself";
    EXPECT_EQ(flags[SQL_API_SQLALLOCENV], SQL_FALSE);
    EXPECT_EQ(flags[SQL_API_SQLDESCRIBEPARAM], SQL_FALSE);

    SQLUSMALLINT one = 7;
    // Whether this function is built is asked of the framework, so the check holds either way.
    // With the work-around bit set below, the answer must be SQL_FALSE regardless.
    ASSERT_EQ(connection.getFunctions(SQL_API_SQLEXTENDEDFETCH, &one), SQL_SUCCESS);
    EXPECT_EQ(one, isBuiltFunction(SQL_API_SQLEXTENDEDFETCH) ? SQL_TRUE : SQL_FALSE);
    connection.setWorkArounds(0x400);
    ASSERT_EQ(connection.getFunctions(SQL_API_SQLEXTENDEDFETCH, &one), SQL_SUCCESS);
    EXPECT_EQ(one, SQL_FALSE);
    ASSERT_EQ(connection.getFunctions(SQL_API_SQLDATASOURCES, &one), SQL_SUCCESS);
    EXPECT_EQ(one, SQL_FALSE) << "answered by the driver manager, not exported";
    // A null output is accepted: the call succeeds with nowhere to write.
    EXPECT_EQ(connection.getFunctions(SQL_API_SQLFETCH, nullptr), SQL_SUCCESS);
}
