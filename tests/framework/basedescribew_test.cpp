// tests/framework/basedescribew_test.cpp
//
// The Unicode twins of the column description over a statement with no driver: SQLDescribeColW
// gives the name in characters, SQLColAttributeW its text fields in bytes, both cut on whole
// UTF-16 units (never inside a surrogate pair), terminated, with the whole length and one
// truncation warning; a long name is fetched whole first; numeric answers pass untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/basedesc.h"
#include "framework/basestmt.h"
#include "support/diagnostics_capture.h"
#include "support/fakes.h"

namespace {
// The members are built in the order they stand, each from a reference to the one before, and
// destroyed in reverse; reordering them would hand a constructor an object that does not exist
// yet.
struct WideDescribe : ::testing::Test {
    BaseEnv environment{fakeDriver()};
    FakeConnection connection{environment};
    FakeStatement statement{connection};

    void SetUp() override
    {
        // The names below are UTF-8 bytes, so the connection has to declare UTF-8 for the seven
        // units to come out of them.
        connection.setNarrowEncoding(ZoTextEncoding::Utf8);
        BaseIRD& ird = statement.ird();
        // The records must exist before they are filled; the assertion ends SetUp before a missing
        // one is dereferenced.
        ASSERT_EQ(ird.setRecordCount(2), 0);
        ird.irdRecord(1)->name = "Kund\xC3\xA4\xF0\x9D\x84\x9E";  // "Kundä" and U+1D11E: 7 units
        ird.irdRecord(1)->setType(SQL_VARCHAR);
        ird.irdRecord(1)->length = 40;
        ird.irdRecord(1)->nullable = SQL_NULLABLE;
        ird.irdRecord(2)->name = std::string(300, 'n');
        ird.irdRecord(2)->setType(SQL_INTEGER);
        ird.irdRecord(2)->precision = 10;
        // With no driver to describe a result, the fixture sets the count and the flag itself. The
        // count agrees with the two records, which makes column 3 the first one out of range.
        statement.resultColumnCount = 2;
        statement.resultDescribed = true;
    }
    std::vector<std::string> states() { return diagnosticStates(statement.diagnostics()); }
};

// Copies a fixed number of units instead of stopping at a NUL, so a caller that asks for one more
// than the text compares the terminator too. The buffer must hold that many units.
std::u16string unitsOf(const std::vector<char16_t>& buffer, std::size_t units)
{
    return std::u16string(buffer.data(), units);
}
}  // namespace

TEST_F(WideDescribe, ColumnNameInCharacters)
{
    // The name takes 7 units and a terminator. With 7 characters there is room for 6 units: the
    // five letters fit, and the one unit left over cannot take the two-unit pair, so 5 are
    // written, the same as with 6. With 1, only the terminator fits.
    const struct {
        SQLSMALLINT bufferLength;  // characters
        std::u16string written;
    } cases[] = {{8, u"Kund\u00e4\U0001D11E"}, {7, u"Kund\u00e4"}, {6, u"Kund\u00e4"}, {5, u"Kund"}, {1, u""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bufferLength);
        // One unit more than the call is told about; it must still be X afterwards.
        std::vector<char16_t> buffer(static_cast<std::size_t>(c.bufferLength) + 1, u'X');
        SQLSMALLINT length = 0, type = 0, digits = -1, nullable = -1;
        SQLULEN size = 0;
        const bool whole = c.bufferLength >= 8;
        EXPECT_EQ(statement.describeColW(1, reinterpret_cast<SQLWCHAR*>(buffer.data()), c.bufferLength, &length, &type,
                                         &size, &digits, &nullable),
                  whole ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(length, 7) << "characters of the whole name";
        EXPECT_EQ(unitsOf(buffer, c.written.size() + 1), c.written + u'\0') << "terminated";
        EXPECT_EQ(buffer.back(), u'X');
        EXPECT_EQ(states(), whole ? std::vector<std::string>{} : std::vector<std::string>{"01004"});
        EXPECT_EQ(type, SQL_VARCHAR);
        EXPECT_EQ(size, 40u);
        EXPECT_EQ(digits, 0);
        EXPECT_EQ(nullable, SQL_NULLABLE);
    }
}

TEST_F(WideDescribe, LongNameAndRefusedArguments)
{
    std::vector<char16_t> buffer(400, u'X');
    SQLSMALLINT length = 0;
    ASSERT_EQ(statement.describeColW(2, reinterpret_cast<SQLWCHAR*>(buffer.data()), 400, &length, nullptr, nullptr,
                                     nullptr, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(length, 300);
    EXPECT_EQ(unitsOf(buffer, 301), std::u16string(300, u'n') + u'\0');

    EXPECT_EQ(statement.describeColW(1, reinterpret_cast<SQLWCHAR*>(buffer.data()), -1, &length, nullptr, nullptr,
                                     nullptr, nullptr),
              SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"HY090!"});
    // Column 3 is one past the described two. The HY090 of the call before must not be left in the
    // states.
    EXPECT_EQ(statement.describeColW(3, reinterpret_cast<SQLWCHAR*>(buffer.data()), 400, &length, nullptr, nullptr,
                                     nullptr, nullptr),
              SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"07009!"});
    char16_t name[8];
    EXPECT_EQ(statement.colAttributeW(1, SQL_DESC_NAME, name, -2, nullptr, nullptr), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"HY090!"});
}

TEST_F(WideDescribe, TextAttributesInBytes)
{
    // Halved, 15 and 14 bytes both give 7 units, 13 gives 6 and 3 gives 1. Taking off the
    // terminator leaves 6, 6, 5 and 0, while the whole name needs 7.
    const struct {
        SQLSMALLINT bufferLength;  // bytes
        std::u16string written;
    } cases[] = {
        {16, u"Kund\u00e4\U0001D11E"}, {15, u"Kund\u00e4"}, {14, u"Kund\u00e4"}, {13, u"Kund\u00e4"}, {3, u""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bufferLength);
        std::vector<char16_t> buffer(static_cast<std::size_t>(c.bufferLength) / 2 + 2, u'X');
        SQLSMALLINT length = 0;
        const bool whole = c.bufferLength >= 16;
        EXPECT_EQ(statement.colAttributeW(1, SQL_DESC_NAME, buffer.data(), c.bufferLength, &length, nullptr),
                  whole ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(length, 14) << "bytes of the whole name";
        EXPECT_EQ(unitsOf(buffer, c.written.size() + 1), c.written + u'\0') << "terminated";
        EXPECT_EQ(states(), whole ? std::vector<std::string>{} : std::vector<std::string>{"01004"});
    }
    // A numeric field goes to the narrow function as it is, into the SQLLEN it declares.
    SQLLEN number = -1;
    EXPECT_EQ(statement.colAttributeW(2, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &number), SQL_SUCCESS);
    EXPECT_EQ(number, SQL_INTEGER);
    // Precision 10 and a sign make 11.
    EXPECT_EQ(statement.colAttributeW(2, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &number), SQL_SUCCESS);
    EXPECT_EQ(number, 11);
}
