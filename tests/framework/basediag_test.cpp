// tests/framework/basediag_test.cpp
//
// Reading diagnostics back: every field on an environment's, a connection's and a statement's
// list, narrow and wide, for ODBC 2 and ODBC 3 applications; the message prefix; record numbers;
// cuts that keep characters whole; the out-of-memory record; the ODBC 2 map.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "resources/tzmessageids.h"
#include "support/fakes.h"
#include "foundation/zomemory.h"
#include "foundation/zomessages.h"
#include "foundation/zotextconv.h"
#include "framework/basedesc.h"
#include "framework/basestmt.h"

namespace {
// Message texts by id, installed as the message source by the fixture. A kind posted with
// postError is looked up 149 above its own number, which is why two cases add 149; an id given to
// raiseError is looked up as it is. An unlisted id yields an empty text, which
// RecordWithoutTextKeepsItsStateAndPrefix relies on.
std::u16string catalogue(std::uint32_t id)
{
    switch (id) {
    case kKindNotImplemented + 149: return u"Not built.";
    case kKindReplayFailed + 149: return u"Replay failed.";
    case kMsgUnknownConnectAttribute: return u"Unknown attribute %s1.";
    case 7000: return u"x\u00E9y";  // é: two bytes in UTF-8
    case 7001: return u"ab\U0001F600cd";  // a surrogate pair
    default: return {};
    }
}

// Cuts each unit down to one char, so it suits ASCII text alone; the field texts and SQLSTATEs
// compared through it are ASCII.
std::string narrow(std::u16string_view wide) { return std::string(wide.begin(), wide.end()); }

// One field read both ways: `text` from the narrow form, `wide` from the W form.
struct Read {
    SQLRETURN rc = 0;
    SQLRETURN rcW = 0;
    std::string text;
    std::u16string wide;
    // Filled from the narrow call, and left at 0 for a text field or a call that reports no
    // length.
    SQLLEN number = 0;
    SQLSMALLINT length = 0;
    SQLSMALLINT lengthW = 0;
};

// Tells readField whether the buffer holds a number or text. A numeric field added to kFieldCases
// must be added here too, or its bytes would be compared as text.
bool isNumeric(SQLSMALLINT identifier)
{
    switch (identifier) {
    case SQL_DIAG_NUMBER:
    case SQL_DIAG_ROW_COUNT:
    case SQL_DIAG_CURSOR_ROW_COUNT:
    case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
    case SQL_DIAG_NATIVE:
    case SQL_DIAG_ROW_NUMBER:
    case SQL_DIAG_COLUMN_NUMBER: return true;
    default: return false;
    }
}

// Reads one field through both forms and returns everything they reported, leaving the checks to
// the caller. Text is collected up to a NUL or the end of the 256 bytes offered, so a refused
// call, which leaves the fill in place, cannot run the read past the buffer.
Read readField(BaseErrorList& list, SQLSMALLINT record, SQLSMALLINT identifier)
{
    Read r;
    // Numbers are written here in binary and the wide text is read as char16_t, so the bytes need
    // an alignment that suits both.
    alignas(SQLLEN) unsigned char buffer[512];
    std::memset(buffer, 0xFF, sizeof buffer);
    r.rc = getDiagField(list, record, identifier, buffer, 256, &r.length);
    r.text.assign(reinterpret_cast<char*>(buffer), strnlen(reinterpret_cast<char*>(buffer), 256));
    // Text needs no number, hence the empty branch. For the rest the reported length picks the
    // width: with an 8-byte SQLLEN a row count takes the first branch and a native error the
    // second.
    if (!isNumeric(identifier)) {
    } else if (r.length == sizeof(SQLLEN)) {
        std::memcpy(&r.number, buffer, sizeof(SQLLEN));
    } else if (r.length == sizeof(SQLINTEGER)) {
        // Going through a 32-bit variable keeps the sign when the value is widened, so -206 stays
        // -206; copying four bytes straight into the wider number would not extend it.
        SQLINTEGER value;
        std::memcpy(&value, buffer, sizeof value);
        r.number = value;
        // Nothing beyond the 32 bits was written.
        EXPECT_EQ(buffer[4], 0xFF);
    }
    // Filled again so that what the narrow call left behind cannot pass for the answer of the wide
    // one.
    std::memset(buffer, 0xFF, sizeof buffer);
    r.rcW = getDiagFieldW(list, record, identifier, buffer, 256, &r.lengthW);
    const auto* units = reinterpret_cast<const char16_t*>(buffer);
    for (int i = 0; i < 128 && units[i]; ++i)
        r.wide.push_back(units[i]);
    return r;
}

// An environment, a connection and a statement, each built on the one before, so the declaration
// order matters. Each has its own diagnostic list, and the tests post to these lists and read them
// back with a known message catalogue and known driver strings.
class Diagnostics : public ::testing::Test {
protected:
    void SetUp() override
    {
        setMessageSource(&catalogue);
        connection.driverStrings = {{kMsgDbmsName, "FakeDBMS"}, {kMsgDriverDisplayName, "Fake"}};
    }
    // The message source is not tied to the fixture's objects and would outlive them, so it is
    // taken out again before the next test.
    void TearDown() override { setMessageSource(nullptr); }

    // ODBC passes this integer attribute in the pointer itself. Only the environment is told; the
    // statement and descriptor targets find the version through it.
    void setOdbc2(bool odbc2)
    {
        environment.setEnvAttr(SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(odbc2 ? SQL_OV_ODBC2 : SQL_OV_ODBC3),
                               0);
    }
    // Three records: HYC00 by kind, a server error with a native error, an IM warning.
    static void postThree(BaseErrorList& list)
    {
        // The post functions take no list: they write to the one named by the scope alive at that
        // moment. The order of the three calls gives the record numbers 1 to 3 used throughout the
        // tests.
        ZoErrorListScope scope(&list);
        postError(kKindNotImplemented);
        // Kind 53 gives 42S02. The text travels with the record here, so the catalogue is not
        // needed for it.
        postErrorText(53, -206, "no table t", ZoTextEncoding::Ansi);
        postWarning(kKindReplayFailed);
    }

    BaseEnv environment{fakeDriver()};
    FakeConnection connection{environment};
    BaseStatement statement{connection};
};

enum class On {
    Environment,
    Connection,
    Statement
};

// One expected answer. Numbers are written as decimal text so that a single column serves both
// sorts of field.
struct FieldCase {
    On on;
    SQLSMALLINT record;
    SQLSMALLINT identifier;
    const char* odbc3;  // expected text, or the number in decimal
    const char* odbc2;  // nullptr: as for ODBC 3
};

// The values hold for the state that EveryFieldOnEveryListNarrowAndWide sets up. SQLSTATEs have no
// separate ODBC 2 value: reading a field leaves HYC00 as it is even for an ODBC 2 application, and
// mapSqlStateToOdbc2 is a step of its own. Only the origin fields change with the version.
constexpr FieldCase kFieldCases[] = {
    // Header
    {On::Environment, 0, SQL_DIAG_NUMBER, "3", nullptr},
    {On::Statement, 0, SQL_DIAG_NUMBER, "3", nullptr},
    {On::Statement, 0, SQL_DIAG_ROW_COUNT, "4294967301", nullptr},
    {On::Statement, 9, SQL_DIAG_ROW_COUNT, "4294967301", nullptr},  // header fields ignore the record
    {On::Statement, 0, SQL_DIAG_CURSOR_ROW_COUNT, "-1", nullptr},
    {On::Statement, 0, SQL_DIAG_DYNAMIC_FUNCTION, "INSERT", nullptr},
    {On::Statement, 0, SQL_DIAG_DYNAMIC_FUNCTION_CODE, "50", nullptr},
    {On::Connection, 0, SQL_DIAG_DYNAMIC_FUNCTION, "", nullptr},
    // Record 1: HYC00 by kind
    {On::Environment, 1, SQL_DIAG_SQLSTATE, "HYC00", nullptr},
    {On::Environment, 1, SQL_DIAG_NATIVE, "0", nullptr},
    {On::Environment, 1, SQL_DIAG_MESSAGE_TEXT, "[Norvane][ODBC ]Not built.", nullptr},
    {On::Connection, 1, SQL_DIAG_MESSAGE_TEXT, "[Norvane][ODBC Fake driver]Not built.", nullptr},
    {On::Statement, 1, SQL_DIAG_MESSAGE_TEXT, "[Norvane][ODBC Fake driver]Not built.", nullptr},
    {On::Connection, 1, SQL_DIAG_CLASS_ORIGIN, "ISO 9075", nullptr},
    {On::Connection, 1, SQL_DIAG_SUBCLASS_ORIGIN, "ISO 9075", nullptr},
    {On::Environment, 1, SQL_DIAG_CONNECTION_NAME, "", nullptr},
    {On::Connection, 1, SQL_DIAG_CONNECTION_NAME, "Tarvelo ODBC Fake driver", nullptr},
    {On::Environment, 1, SQL_DIAG_SERVER_NAME, "", nullptr},
    {On::Connection, 1, SQL_DIAG_SERVER_NAME, "default", nullptr},
    {On::Connection, 1, SQL_DIAG_ROW_NUMBER, "-1", nullptr},
    {On::Connection, 1, SQL_DIAG_COLUMN_NUMBER, "-1", nullptr},
    {On::Statement, 1, SQL_DIAG_ROW_NUMBER, "5", nullptr},
    {On::Statement, 1, SQL_DIAG_COLUMN_NUMBER, "2", nullptr},
    // Record 2: a server error with its native error and the DBMS part of the prefix
    {On::Connection, 2, SQL_DIAG_SQLSTATE, "42S02", nullptr},
    {On::Connection, 2, SQL_DIAG_NATIVE, "-206", nullptr},
    {On::Connection, 2, SQL_DIAG_MESSAGE_TEXT, "[Norvane][ODBC Fake driver][FakeDBMS]no table t", nullptr},
    {On::Environment, 2, SQL_DIAG_MESSAGE_TEXT, "[Norvane][ODBC ]no table t", nullptr},
    {On::Connection, 2, SQL_DIAG_CLASS_ORIGIN, "ISO 9075", nullptr},
    {On::Connection, 2, SQL_DIAG_SUBCLASS_ORIGIN, "ODBC 3.0", "ODBC 2.0"},
    // Record 3: an IM state, whose class ODBC defines
    {On::Connection, 3, SQL_DIAG_SQLSTATE, "IM006", nullptr},
    {On::Connection, 3, SQL_DIAG_CLASS_ORIGIN, "ODBC 3.0", "ODBC 2.0"},
    {On::Statement, 3, SQL_DIAG_SUBCLASS_ORIGIN, "ODBC 3.0", "ODBC 2.0"},
    {On::Connection, 3, SQL_DIAG_MESSAGE_TEXT, "[Norvane][ODBC Fake driver]Replay failed.", nullptr},
};

TEST_F(Diagnostics, EveryFieldOnEveryListNarrowAndWide)
{
    // Row 4 reads back as 5 and column 2 as 2: the row variable counts from zero, the column
    // variable from one.
    std::uint32_t row = 4;
    std::uint16_t column = 2;
    for (bool odbc2 : {false, true}) {
        setOdbc2(odbc2);
        BaseErrorList& env = environment.diagnostics();
        // The second pass posts the same three records; without clearing, the count would be 6
        // instead of 3.
        env.clear();
        connection.diagnostics().clear();
        statement.diagnostics().clear();
        postThree(env);
        postThree(connection.diagnostics());
        // The list holds pointers to the test's variables, and a record takes its position when it
        // is posted. The pointers must therefore be set before postThree, and they are cleared
        // before any reading, which shows that the records keep their own values. The connection's
        // list gets no pointers, and its records answer -1 for both.
        statement.diagnostics().currentRow = &row;
        statement.diagnostics().currentColumn = &column;
        postThree(statement.diagnostics());
        statement.diagnostics().currentRow = nullptr;
        statement.diagnostics().currentColumn = nullptr;
        // 4294967301, which needs more than 32 bits; a value cut to 32 bits would read back as 5.
        statement.diagnostics().rowCount = (SQLLEN{1} << 32) + 5;
        statement.diagnostics().cursorRowCount = -1;
        // Read back as the text INSERT and the function code 50.
        statement.diagnostics().setDynamicFunction(6, 6, false, false);
        for (const FieldCase& c : kFieldCases) {
            BaseErrorList& list = c.on == On::Environment ? env
                : c.on == On::Connection                  ? connection.diagnostics()
                                                          : statement.diagnostics();
            SCOPED_TRACE(testing::Message() << "odbc2 " << odbc2 << " list " << int(c.on) << " record " << c.record
                                            << " field " << c.identifier);
            std::string expected = odbc2 && c.odbc2 ? c.odbc2 : c.odbc3;
            Read r = readField(list, c.record, c.identifier);
            EXPECT_EQ(r.rc, SQL_SUCCESS);
            EXPECT_EQ(r.rcW, SQL_SUCCESS);
            if (isNumeric(c.identifier)) {
                EXPECT_EQ(std::to_string(r.number), expected);
                // A number has the same byte length in both forms; only text doubles.
                EXPECT_EQ(r.lengthW, r.length);
                continue;
            }
            EXPECT_EQ(r.text, expected);
            EXPECT_EQ(narrow(r.wide), expected);
            EXPECT_EQ(r.length, static_cast<SQLSMALLINT>(expected.size()));
            EXPECT_EQ(r.lengthW, static_cast<SQLSMALLINT>(2 * expected.size())) << "wide lengths are in bytes";
        }
    }
}

// Checks the width of each number from both sides: the length reported, the last byte that must be
// written and the first that must not.
TEST_F(Diagnostics, NumericFieldsHaveTheirOdbcWidths)
{
    BaseErrorList& list = statement.diagnostics();
    postThree(list);
    // A negative count fills its upper bytes with 0xFF, so its last byte differs from the 0xAB
    // pattern. The other fields end in 0x00 or 0xFF and can be told from it as well.
    list.rowCount = -2;
    struct Width {
        SQLSMALLINT record, identifier, bytes;
    };
    constexpr Width kWidths[] = {
        {0, SQL_DIAG_NUMBER, sizeof(SQLINTEGER)},        {0, SQL_DIAG_ROW_COUNT, sizeof(SQLLEN)},
        {0, SQL_DIAG_CURSOR_ROW_COUNT, sizeof(SQLLEN)},  {0, SQL_DIAG_DYNAMIC_FUNCTION_CODE, sizeof(SQLINTEGER)},
        {1, SQL_DIAG_NATIVE, sizeof(SQLINTEGER)},        {1, SQL_DIAG_ROW_NUMBER, sizeof(SQLLEN)},
        {1, SQL_DIAG_COLUMN_NUMBER, sizeof(SQLINTEGER)},
    };
    for (const Width& w : kWidths) {
        SCOPED_TRACE(w.identifier);
        unsigned char buffer[16];
        std::memset(buffer, 0xAB, sizeof buffer);
        SQLSMALLINT length = 0;
        // The buffer length is 0 and the number is still written in full: a numeric field goes by
        // its own width, not by the length passed.
        ASSERT_EQ(getDiagField(list, w.record, w.identifier, buffer, 0, &length), SQL_SUCCESS);
        EXPECT_EQ(length, w.bytes);
        EXPECT_EQ(buffer[w.bytes], 0xAB) << "written past the field's width";
        EXPECT_NE(buffer[w.bytes - 1], 0xAB) << "not written in full";
    }
}

struct NumberCase {
    SQLSMALLINT record;
    SQLSMALLINT identifier;
    SQLRETURN rc;
};

TEST_F(Diagnostics, RecordNumbersAndIdentifiers)
{
    BaseErrorList& list = connection.diagnostics();
    postThree(list);
    // Three records are posted, so 3 is the last and 4 gives SQL_NO_DATA, while 0 and -1 are
    // errors for a record field. SQL_DIAG_NUMBER is a header field and accepts -1. The unknown
    // identifier 4711 is an error even with record 9, so the identifier is judged before the
    // record number.
    constexpr NumberCase kCases[] = {
        {0, SQL_DIAG_SQLSTATE, SQL_ERROR},
        {-1, SQL_DIAG_SQLSTATE, SQL_ERROR},
        {4, SQL_DIAG_SQLSTATE, SQL_NO_DATA},
        {3, SQL_DIAG_SQLSTATE, SQL_SUCCESS},
        {-1, SQL_DIAG_NUMBER, SQL_SUCCESS},
        {0, SQL_DIAG_RETURNCODE, SQL_ERROR},
        {1, 4711, SQL_ERROR},
        {9, 4711, SQL_ERROR},
    };
    for (const NumberCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.record << " " << c.identifier);
        EXPECT_EQ(readField(list, c.record, c.identifier).rc, c.rc);
        EXPECT_EQ(readField(list, c.record, c.identifier).rcW, c.rc);
    }
    // Five characters of state and the terminator.
    SQLCHAR state[6];
    SQLWCHAR stateW[6];
    for (SQLSMALLINT record : {0, -1})
        EXPECT_EQ(getDiagRec(list, record, state, nullptr, nullptr, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(getDiagRec(list, 4, state, nullptr, nullptr, 0, nullptr), SQL_NO_DATA);
    EXPECT_EQ(getDiagRecW(list, 0, stateW, nullptr, nullptr, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(getDiagRecW(list, 4, stateW, nullptr, nullptr, 0, nullptr), SQL_NO_DATA);
    SQLCHAR text[8];
    // Record 1 exists, so the error comes from the length alone.
    EXPECT_EQ(getDiagRec(list, 1, state, nullptr, text, -1, nullptr), SQL_ERROR) << "negative buffer length";
    EXPECT_EQ(getDiagField(list, 1, SQL_DIAG_MESSAGE_TEXT, text, -1, nullptr), SQL_ERROR);
}

// The records are posted first and the names changed afterwards, and the texts still follow the
// new names: the prefix is put together when a record is read, not when it is posted.
TEST_F(Diagnostics, PrefixNamesTheDriverAndForServerErrorsTheDbms)
{
    BaseErrorList& list = connection.diagnostics();
    postThree(list);
    SQLCHAR text[256];
    SQLSMALLINT length = 0;
    // A name set on the connection goes before the driver string FakeDBMS in the bracket of a
    // server error.
    connection.setDbmsName("Cached");
    getDiagRec(list, 2, nullptr, nullptr, text, sizeof text, &length);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "[Norvane][ODBC Fake driver][Cached]no table t");
    // With an empty display name the driver part falls back to the DBMS name, taken from the
    // driver string FakeDBMS and not from the name Cached set above.
    connection.driverStrings[kMsgDriverDisplayName] = "";
    getDiagRec(list, 1, nullptr, nullptr, text, sizeof text, &length);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "[Norvane][ODBC FakeDBMS driver]Not built.");
    // Replaces the answer "default" that kFieldCases expects while no data source is named.
    connection.setDataSourceName("Sales");
    EXPECT_EQ(readField(list, 1, SQL_DIAG_SERVER_NAME).text, "Sales");
}

TEST_F(Diagnostics, RecordWithoutTextKeepsItsStateAndPrefix)
{
    BaseErrorList& list = connection.diagnostics();
    {
        ZoErrorListScope scope(&list);
        postError(kKindSequenceError);  // no text in this catalogue
    }
    // The text and the length start with values no correct answer has, so an output left untouched
    // would show.
    SQLCHAR state[6], text[64] = "junk";
    SQLSMALLINT length = -1;
    EXPECT_EQ(getDiagRec(list, 1, state, nullptr, text, sizeof text, &length), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(state), "HY010");
    EXPECT_STREQ(reinterpret_cast<char*>(text), "[Norvane][ODBC Fake driver]");
    // 9 characters of [Norvane] and 18 of [ODBC Fake driver].
    EXPECT_EQ(length, 27);
    // With both strings gone the driver name is empty, and the blanks on either side of it remain,
    // which gives the two spaces expected below.
    connection.driverStrings.clear();
    getDiagRec(list, 1, state, nullptr, text, sizeof text, &length);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "[Norvane][ODBC  driver]") << "no display texts either";
}

TEST_F(Diagnostics, MessageByIdAloneReportsItsIdAsNativeErrorOnlyInTheRecord)
{
    BaseErrorList& list = environment.diagnostics();
    {
        ZoErrorListScope scope(&list);
        // Raised by message id with no kind, the record has no state of its own and reads as
        // HY000. The parameter added to the returned record takes the place of %s1 in the
        // catalogue text.
        raiseError(kMsgUnknownConnectAttribute)->addTextParam("XYZ");
    }
    SQLCHAR state[6], text[64];
    SQLINTEGER native = 0;
    ASSERT_EQ(getDiagRec(list, 1, state, &native, text, sizeof text, nullptr), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(state), "HY000");
    EXPECT_EQ(native, kMsgUnknownConnectAttribute);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "[Norvane][ODBC ]Unknown attribute XYZ.");
    // The field form gives the record's own native error, which was not set; the id appears as a
    // native error in getDiagRec alone.
    EXPECT_EQ(readField(list, 1, SQL_DIAG_NATIVE).number, 0);
}

TEST_F(Diagnostics, OutOfMemoryStateCountsTheStaticRecordFirst)
{
    BaseErrorList& list = connection.diagnostics();
    postThree(list);
    // The extra record is counted in front of the three posted ones: the count becomes 4, HY001 is
    // record 1 and the earlier first record, HYC00, moves to 2. Its text does not come from the
    // catalogue, which has none for it.
    list.enterOutOfMemoryState();
    EXPECT_EQ(readField(list, 0, SQL_DIAG_NUMBER).number, 4);
    EXPECT_EQ(readField(list, 1, SQL_DIAG_SQLSTATE).text, "HY001");
    EXPECT_EQ(readField(list, 1, SQL_DIAG_MESSAGE_TEXT).text, "[Norvane][ODBC Fake driver]Out Of Memory");
    EXPECT_EQ(readField(list, 2, SQL_DIAG_SQLSTATE).text, "HYC00");
}

// ---- Cuts

struct CutCase {
    std::uint32_t messageId;
    // The narrow form takes the same number as bytes, so one row can fit in the wide form and be
    // cut in the narrow one.
    SQLSMALLINT bufferLength;  // characters for SQLGetDiagRec(W)
    const char* narrowWritten;
    int wideWritten;  // units written by the W form
    // The result of the two W forms. The narrow result can differ: message 7000 with length 20
    // fits as 19 units and a terminator, but its 20 bytes need 21.
    SQLRETURN rc;
};

// The message is "[Norvane][ODBC ]" (16 characters) followed by the text.
constexpr CutCase kCutCases[] = {
    {7000, 64, "[Norvane][ODBC ]x\xC3\xA9y", 19, SQL_SUCCESS},
    {7000, 20, "[Norvane][ODBC ]x\xC3\xA9", 19, SQL_SUCCESS},  // narrow needs 20 bytes and the NUL
    {7000, 19, "[Norvane][ODBC ]x", 18, SQL_SUCCESS_WITH_INFO},  // é not split
    {7000, 1, "", 0, SQL_SUCCESS_WITH_INFO},
    {7001, 20, "[Norvane][ODBC ]ab", 18, SQL_SUCCESS_WITH_INFO},  // the pair is not split
    {7001, 21, "[Norvane][ODBC ]ab", 20, SQL_SUCCESS_WITH_INFO},
};

// Message 7000 is 19 units or 20 bytes of UTF-8, and 7001 is 22 units or 24 bytes. For 7001 a
// length of 20 leaves room for 19 units: 18 are used up to "ab", and the single one left cannot
// take the pair. With 21 the pair fits and 20 units are written, while the narrow form has 20
// bytes, 2 short of the emoji's end, and stops at "ab".
TEST_F(Diagnostics, CutsNeverSplitACharacterAndReportTheFullLength)
{
    for (const CutCase& c : kCutCases) {
        SCOPED_TRACE(testing::Message() << c.messageId << " buffer " << c.bufferLength);
        BaseErrorList& list = environment.diagnostics();
        list.clear();
        {
            ZoErrorListScope scope(&list);
            raiseError(c.messageId);
        }
        SQLCHAR text[64];
        SQLSMALLINT length = 0;
        std::memset(text, 'Z', sizeof text);
        SQLRETURN rc = getDiagRec(list, 1, nullptr, nullptr, text, c.bufferLength, &length);
        EXPECT_STREQ(reinterpret_cast<char*>(text), c.narrowWritten);
        if (c.messageId == 7000) {
            EXPECT_EQ(rc, c.bufferLength >= 21 ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
        }
        EXPECT_EQ(length, c.messageId == 7000 ? 20 : 24) << "full length in bytes";

        SQLWCHAR wide[64];
        std::memset(wide, 0x5A, sizeof wide);
        rc = getDiagRecW(list, 1, nullptr, nullptr, wide, c.bufferLength, &length);
        EXPECT_EQ(rc, c.rc);
        int written = 0;
        // The bound ends the count at the buffer's size if no terminator was written.
        while (written < 64 && wide[written])
            ++written;
        EXPECT_EQ(written, c.wideWritten);
        EXPECT_EQ(length, c.messageId == 7000 ? 19 : 22) << "full length in characters";

        // The field form measures the wide text in bytes.
        SQLSMALLINT bytes = 0;
        // Twice the length in bytes is the same room as before in characters, so the cut and the
        // result must match those of getDiagRecW.
        rc = getDiagFieldW(list, 1, SQL_DIAG_MESSAGE_TEXT, wide, static_cast<SQLSMALLINT>(2 * c.bufferLength), &bytes);
        EXPECT_EQ(rc, c.rc);
        // Here length still holds the characters reported by getDiagRecW.
        EXPECT_EQ(bytes, 2 * length);
    }
}

// A record keeps the encoding its text came in; the application reads it in its connection's.
TEST_F(Diagnostics, NarrowTextIsInTheConnectionsEncoding)
{
    // Posted and read encodings differ in each case, so every row needs a conversion. A record's
    // encoding is fixed when it is posted, the connection's is looked at when it is read.
    struct EncodingCase {
        const char* codePage;
        ZoTextEncoding connection;
        const char* posted;  // the record's text
        ZoTextEncoding postedIn;
        const char* read;  // what the application reads after the prefix
    };
    // The rows go both ways between UTF-8 and the ANSI code page. The cp932 character ends in
    // 0x5C, which is a backslash in ASCII, so handling it byte by byte would give a wrong result.
    constexpr EncodingCase kCases[] = {
        {"windows-1252", ZoTextEncoding::Ansi, "x\xC3\xA9y", ZoTextEncoding::Utf8, "x\xE9y"},
        {"cp932", ZoTextEncoding::Ansi, "\xE8\xA1\xA8", ZoTextEncoding::Utf8, "\x95\x5C"},
        {"windows-1252", ZoTextEncoding::Utf8, "x\xE9y", ZoTextEncoding::Ansi, "x\xC3\xA9y"},
        {"cp932", ZoTextEncoding::Utf8, "\x95\x5C", ZoTextEncoding::Ansi, "\xE8\xA1\xA8"},
    };
    const std::string prefix = "[Norvane][ODBC Fake driver]";
    for (const EncodingCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.codePage << " read " << c.read);
        // Ansi stands for whatever code page is set here, so this comes before the text is posted
        // and read.
        ASSERT_TRUE(setAnsiCodePageForTesting(c.codePage));
        connection.setNarrowEncoding(c.connection);
        BaseErrorList& list = connection.diagnostics();
        list.clear();
        {
            ZoErrorListScope scope(&list);
            postErrorText(kKindGeneralError, 0, c.posted, c.postedIn);
        }
        SQLCHAR text[64] = {};
        SQLSMALLINT length = 0;
        EXPECT_EQ(getDiagRec(list, 1, nullptr, nullptr, text, sizeof text, &length), SQL_SUCCESS);
        EXPECT_EQ(reinterpret_cast<char*>(text), prefix + c.read);
        // The length counts bytes after conversion: 27 for the prefix and 3 for the windows-1252
        // text, but 4 when the same text is read as UTF-8.
        EXPECT_EQ(length, static_cast<SQLSMALLINT>(prefix.size() + std::strlen(c.read)));
        std::memset(text, 0, sizeof text);
        EXPECT_EQ(getDiagField(list, 1, SQL_DIAG_MESSAGE_TEXT, text, sizeof text, &length), SQL_SUCCESS);
        EXPECT_EQ(reinterpret_cast<char*>(text), prefix + c.read);
    }
    // A connection with a code page of its own, the ANSI code page being UTF-8.
    ASSERT_TRUE(setAnsiCodePageForTesting("UTF-8"));
    // The initial value is overwritten by codePageEncoding. With the ANSI code page set to UTF-8,
    // two cp932 bytes in the answer can only come from the connection's own encoding.
    ZoTextEncoding cp932 = ZoTextEncoding::Ansi;
    ASSERT_TRUE(codePageEncoding("cp932", cp932));
    connection.setNarrowEncoding(cp932);
    BaseErrorList& list = connection.diagnostics();
    list.clear();
    {
        ZoErrorListScope scope(&list);
        postErrorText(kKindGeneralError, 0, "\xE8\xA1\xA8", ZoTextEncoding::Utf8);
    }
    SQLCHAR text[64] = {};
    EXPECT_EQ(getDiagRec(list, 1, nullptr, nullptr, text, sizeof text, nullptr), SQL_SUCCESS);
    EXPECT_EQ(reinterpret_cast<char*>(text), prefix + "\x95\x5C");
    // Drops the override, which belongs to the process and not to this fixture.
    setAnsiCodePageForTesting(nullptr);
}

TEST_F(Diagnostics, MeasuringAndQuietCuts)
{
    BaseErrorList& list = connection.diagnostics();
    postThree(list);
    SQLSMALLINT length = 0;
    // No buffer and length 0 is a question for the length, not a cut, so there is no truncation
    // result. The 37 are 27 characters of prefix and 10 of "Not built.".
    EXPECT_EQ(getDiagRec(list, 1, nullptr, nullptr, nullptr, 0, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 37);
    EXPECT_EQ(getDiagField(list, 1, SQL_DIAG_MESSAGE_TEXT, nullptr, 0, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 37);

    // Room for seven characters and the terminator, which cuts the connection name right after its
    // first word.
    SQLCHAR text[8];
    EXPECT_EQ(getDiagRec(list, 1, nullptr, nullptr, text, sizeof text, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(getDiagField(list, 1, SQL_DIAG_CONNECTION_NAME, text, sizeof text, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "Tarvelo");
    SQLWCHAR wide[8];
    // 7 bytes hold 3 whole units, so two characters and the terminator are written. The length is
    // still that of the whole state, 5 characters or 10 bytes.
    EXPECT_EQ(getDiagFieldW(list, 1, SQL_DIAG_SQLSTATE, wide, 7, &length), SQL_SUCCESS_WITH_INFO)
        << "an odd byte holds no unit: room for two characters and the terminator";
    EXPECT_EQ(wide[2], 0);
    EXPECT_EQ(length, 10);

    // Set after the records were posted and effective at once, since it acts on reading. A cut
    // message text now reports plain success in both the record and the field form.
    connection.setWorkArounds(0x2000000);
    EXPECT_EQ(getDiagRec(list, 1, nullptr, nullptr, text, sizeof text, &length), SQL_SUCCESS);
    EXPECT_EQ(getDiagField(list, 1, SQL_DIAG_MESSAGE_TEXT, text, sizeof text, &length), SQL_SUCCESS);
    EXPECT_EQ(getDiagField(list, 1, SQL_DIAG_CONNECTION_NAME, text, sizeof text, &length), SQL_SUCCESS_WITH_INFO)
        << "the work-around quiets messages only";
}

// ---- SQLSTATEs

TEST(ErrorKinds, EveryPostedKindReportsItsState)
{
    struct KindCase {
        std::uint16_t kind;
        const char* state;
    };
    // Several kinds may share a state: 19 and 80 both give 07009. The kind therefore cannot be
    // worked out from the state.
    constexpr KindCase kKinds[] = {
        {2, "01000"},   {3, "01002"},   {4, "01004"},   {5, "01006"},   {7, "01S00"},   {8, "01S01"},   {9, "01S02"},
        {10, "01S03"},  {11, "01S04"},  {12, "01S05"},  {13, "01S06"},  {14, "01S07"},  {15, "07002"},  {16, "07005"},
        {17, "07006"},  {18, "07008"},  {19, "07009"},  {20, "07S01"},  {21, "08001"},  {23, "08003"},  {27, "08S01"},
        {30, "21S01"},  {31, "21S02"},  {32, "22001"},  {33, "22002"},  {34, "22003"},  {36, "22007"},  {37, "22008"},
        {40, "22015"},  {41, "22018"},  {43, "23000"},  {44, "24000"},  {45, "25000"},  {46, "28000"},  {47, "34000"},
        {51, "42000"},  {52, "42S01"},  {53, "42S02"},  {54, "42S11"},  {55, "42S12"},  {56, "42S21"},  {57, "42S22"},
        {60, "HY000"},  {61, "HY001"},  {62, "HY003"},  {63, "HY004"},  {64, "HY007"},  {65, "HY008"},  {66, "HY009"},
        {67, "HY010"},  {68, "HY011"},  {72, "HY015"},  {73, "HY016"},  {74, "HY017"},  {77, "HY020"},  {78, "HY021"},
        {80, "07009"},  {82, "HY090"},  {83, "HY091"},  {84, "HY092"},  {87, "HY096"},  {94, "HY104"},  {95, "HY105"},
        {96, "HY106"},  {97, "HY107"},  {99, "HY109"},  {101, "HY111"}, {102, "HYC00"}, {103, "HYT00"}, {109, "IM006"},
        {111, "IM008"}, {112, "IM009"}, {117, "01001"},
    };
    // A list with no environment or connection behind it is enough, as only states are read.
    BaseErrorList list;
    ZoErrorListScope scope(&list);
    for (const KindCase& k : kKinds) {
        postError(k.kind);
        SQLCHAR state[6];
        // Records are numbered from 1 and each post adds one at the end, so the size of the list
        // is the number of the newest record.
        ASSERT_EQ(getDiagRec(list, static_cast<SQLSMALLINT>(list.size()), state, nullptr, nullptr, 0, nullptr),
                  SQL_SUCCESS);
        EXPECT_STREQ(reinterpret_cast<char*>(state), k.state) << "kind " << k.kind;
    }
    raiseError(kMsgUnknownConnectAttribute);
    SQLCHAR state[6];
    getDiagRec(list, static_cast<SQLSMALLINT>(list.size()), state, nullptr, nullptr, 0, nullptr);
    EXPECT_STREQ(reinterpret_cast<char*>(state), "HY000") << "kind 0";
}

TEST(Odbc2Map, RewritesInOrderAndByTheRunningFunction)
{
    struct MapCase {
        const char* odbc3;
        // The function the list says is running; 0 names none.
        SQLUSMALLINT api;
        const char* odbc2;
    };
    // Particular states have their own targets, such as HY018 to 70100 and HY024 to S1009, while
    // HY000 and HYC00 just exchange HY for S1. The particular ones must be matched first, or the
    // general exchange would turn HY018 into S1018. 07009 depends on the running function and
    // stays unchanged under SQLDescribeCol; 08S01 and IM006 have no counterpart and pass through.
    constexpr MapCase kCases[] = {
        {"01S07", 0, "01004"},
        {"42000", 0, "37000"},
        {"07002", 0, "S1002"},
        {"07005", 0, "24000"},
        {"07008", 0, "S1000"},
        {"07009", SQL_API_SQLBINDPARAMETER, "S1093"},
        {"07009", SQL_API_SQLDESCRIBEPARAM, "S1093"},
        {"07009", SQL_API_SQLBINDCOL, "S1002"},
        {"07009", SQL_API_SQLGETDATA, "S1002"},
        {"07009", SQL_API_SQLFETCHSCROLL, "S1002"},
        {"07009", SQL_API_SQLDESCRIBECOL, "07009"},
        {"22007", 0, "22008"},
        {"22018", 0, "22005"},
        {"HY007", 0, "S1010"},
        {"HY020", 0, "S1011"},
        {"HY018", 0, "70100"},
        {"HY024", 0, "S1009"},
        {"HYC00", 0, "S1C00"},
        {"HY000", 0, "S1000"},
        {"42S02", 0, "S0002"},
        {"08S01", 0, "08S01"},
        {"IM006", 0, "IM006"},
    };
    BaseErrorList list;
    for (const MapCase& c : kCases) {
        SCOPED_TRACE(c.odbc3);
        list.apiFunction = c.api;
        char state[6];
        // Six bytes take the terminator along. The state is rewritten in place, so each row works
        // on a fresh copy.
        std::memcpy(state, c.odbc3, 6);
        mapSqlStateToOdbc2(list, state);
        EXPECT_STREQ(state, c.odbc2);
        char16_t wide[6];
        for (int i = 0; i < 6; ++i)
            wide[i] = static_cast<unsigned char>(c.odbc3[i]);
        // The overload for wide states must give the same answer as the narrow one.
        mapSqlStateToOdbc2(list, wide);
        EXPECT_EQ(narrow(std::u16string_view(wide, 5)), c.odbc2);
    }
}

// ---- Which list a handle reads

TEST_F(Diagnostics, StatementHeaderFieldsBelongToStatementsThatRan)
{
    BaseAXDWR descriptor(connection, 0);
    // diagTarget turns a handle type and an untyped pointer into the list, lock and environment to
    // use. The type has to match the object, because the pointer itself says nothing about it.
    BaseDiagTarget env = diagTarget(SQL_HANDLE_ENV, &environment);
    BaseDiagTarget dbc = diagTarget(SQL_HANDLE_DBC, &connection);
    BaseDiagTarget stmt = diagTarget(SQL_HANDLE_STMT, &statement);
    BaseDiagTarget desc = diagTarget(SQL_HANDLE_DESC, &descriptor);
    EXPECT_EQ(env.list, &environment.diagnostics());
    EXPECT_NE(env.lock, nullptr);
    EXPECT_EQ(stmt.list, &statement.diagnostics());
    EXPECT_EQ(desc.environment, &environment);
    // ODBC handle types run from 1 to 4. An unknown type yields no list, whatever the pointer is.
    EXPECT_EQ(diagTarget(5, &environment).list, nullptr);

    // The refusal is a separate question from the reading: getDiagField itself answers
    // SQL_DIAG_DYNAMIC_FUNCTION on a connection's list with an empty text, as kFieldCases expects.
    for (SQLSMALLINT field :
         {SQL_DIAG_ROW_COUNT, SQL_DIAG_CURSOR_ROW_COUNT, SQL_DIAG_DYNAMIC_FUNCTION, SQL_DIAG_DYNAMIC_FUNCTION_CODE}) {
        EXPECT_TRUE(diagFieldRefused(env, field));
        EXPECT_TRUE(diagFieldRefused(dbc, field));
        EXPECT_TRUE(diagFieldRefused(desc, field));
    }
    EXPECT_FALSE(diagFieldRefused(env, SQL_DIAG_NUMBER));
    EXPECT_TRUE(diagFieldRefused(stmt, SQL_DIAG_ROW_COUNT)) << "allocated";
    // Prepared is not enough; the row counts open up once the statement is in the Executed state.
    statement.setCursorState(BaseCursorState::Prepared);
    EXPECT_TRUE(diagFieldRefused(stmt, SQL_DIAG_ROW_COUNT));
    statement.setCursorState(BaseCursorState::Executed);
    EXPECT_FALSE(diagFieldRefused(stmt, SQL_DIAG_ROW_COUNT));
    EXPECT_FALSE(diagFieldRefused(stmt, SQL_DIAG_CURSOR_ROW_COUNT));

    EXPECT_FALSE(stmt.odbc2());
    // The targets were made before the version changed and still report the new one, so they ask
    // the environment at each call instead of keeping a copy.
    setOdbc2(true);
    EXPECT_TRUE(stmt.odbc2());
    EXPECT_TRUE(desc.odbc2());
}
}  // namespace
