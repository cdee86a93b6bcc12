// Column description: an IRD filled as the Informix driver describes a result of every Informix
// type, read back through SQLNumResultCols, SQLDescribeCol and SQLColAttribute against a table
// of expected rows; then the rules around it: hidden ORDER BY columns, binary precision, the
// verbose types, no result set, unnamed columns, ODBC 2 type numbers and full SQLLEN answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/basedesc.h"
#include "framework/basedescribe.h"
#include "framework/baseoptions.h"
#include "informix/infstmt.h"
#include "support/diagnostics_capture.h"
#include "support/inftestconn.h"

namespace {
class DescribeConnection : public TestInfConnection {
public:
    using TestInfConnection::TestInfConnection;
    void setColumnFlags(std::uint32_t flags) { options_.columnFlags = flags; }
    void setWorkArounds(std::uint32_t bits) { options_.workArounds = bits; }
};

// One column as the driver describes it, and what the description functions answer for it.
struct Column {
    const char* informixType;
    std::uint16_t typeRow;  // the local-name id of its type-information row
    SQLSMALLINT sqlType;
    SQLULEN length;  // character and binary types
    SQLSMALLINT precision, scale, leading;  // leading: an interval's leading precision
    SQLSMALLINT nullable;
    std::uint16_t flags;
    // Expected: SQLDescribeCol's size and digits, SQLColAttribute's octet length and display size.
    SQLULEN size;
    SQLSMALLINT digits;
    SQLLEN octetLength, displaySize;
    const char* typeName;
};

const Column kColumns[] = {
    {"CHAR(10)", kMsgTypeChar, SQL_CHAR, 10, 0, 0, 0, SQL_NULLABLE, kRecCaseSensitive, 10, 0, 10, 10, "CHAR"},
    {"NCHAR(8)", kMsgTypeNchar, SQL_CHAR, 8, 0, 0, 0, SQL_NULLABLE, kRecCaseSensitive, 8, 0, 8, 8, "NCHAR"},
    {"VARCHAR(20)", kMsgTypeVarchar, SQL_VARCHAR, 20, 0, 0, 0, SQL_NO_NULLS, kRecCaseSensitive, 20, 0, 20, 20,
     "VARCHAR"},
    {"NVARCHAR(20)", kMsgTypeNvarchar, SQL_VARCHAR, 20, 0, 0, 0, SQL_NULLABLE, 0, 20, 0, 20, 20, "NVARCHAR"},
    {"LVARCHAR", kMsgTypeLvarchar, SQL_VARCHAR, 2048, 0, 0, 0, SQL_NULLABLE, 0, 2048, 0, 2048, 2048, "LVARCHAR"},
    {"SMALLINT", kMsgTypeSmallint, SQL_SMALLINT, 0, 0, 0, 0, SQL_NULLABLE, 0, 5, 0, 2, 6, "SMALLINT"},
    {"INTEGER", kMsgTypeInteger, SQL_INTEGER, 0, 0, 0, 0, SQL_NULLABLE, 0, 10, 0, 4, 11, "INTEGER"},
    {"SERIAL", kMsgTypeSerial, SQL_INTEGER, 0, 0, 0, 0, SQL_NO_NULLS, kRecAutoUnique, 10, 0, 4, 11, "SERIAL"},
    {"INT8", kMsgTypeInt8, SQL_BIGINT, 0, 20, 0, 0, SQL_NULLABLE, 0, 19, 0, 8, 20, "INT8"},
    {"SERIAL8", kMsgTypeSerial8, SQL_BIGINT, 0, 20, 0, 0, SQL_NO_NULLS, kRecAutoUnique, 19, 0, 8, 20, "SERIAL8"},
    {"FLOAT", kMsgTypeFloat, SQL_DOUBLE, 0, 0, 0, 0, SQL_NULLABLE, 0, 15, 0, 8, 22, "FLOAT"},
    {"SMALLFLOAT", kMsgTypeSmallfloat, SQL_REAL, 0, 0, 0, 0, SQL_NULLABLE, 0, 7, 0, 4, 13, "SMALLFLOAT"},
    {"DECIMAL(16,4)", kMsgTypeDecimal, SQL_DECIMAL, 0, 16, 4, 0, SQL_NULLABLE, 0, 16, 4, 18, 18, "DECIMAL"},
    {"MONEY(8,2)", kMsgTypeMoney, SQL_DECIMAL, 0, 8, 2, 0, SQL_NULLABLE, kRecFixedPrecScale, 8, 2, 10, 10, "MONEY"},
    {"DATE", kMsgTypeDate, SQL_TYPE_DATE, 0, 0, 0, 0, SQL_NULLABLE, 0, 10, 0, 6, 10, "DATE"},
    {"DATETIME YEAR TO DAY", kMsgTypeDatetimeYearToDay, SQL_TYPE_DATE, 0, 10, 0, 0, SQL_NULLABLE, 0, 10, 0, 6, 10,
     "DATETIME YEAR TO DAY"},
    {"DATETIME YEAR TO SECOND", kMsgTypeDatetimeYearToSecond, SQL_TYPE_TIMESTAMP, 0, 19, 0, 0, SQL_NULLABLE, 0, 19, 0,
     16, 19, "DATETIME YEAR TO SECOND"},
    {"DATETIME HOUR TO SECOND", kMsgTypeDatetimeHourToSecond, SQL_TYPE_TIME, 0, 8, 0, 0, SQL_NULLABLE, 0, 8, 0, 6, 8,
     "DATETIME HOUR TO SECOND"},
    {"DATETIME YEAR TO FRACTION(3)", kMsgTypeDatetimeYearToFraction, SQL_TYPE_TIMESTAMP, 0, 23, 3, 0, SQL_NULLABLE, 0,
     23, 3, 16, 23, "DATETIME YEAR TO FRACTION(5)"},
    {"BYTE", kMsgTypeByte, SQL_LONGVARBINARY, 2147483647, 0, 0, 0, SQL_NULLABLE, 0, 2147483647, 0, 2147483647,
     2147483647, "BYTE"},
    {"TEXT", kMsgTypeText, SQL_LONGVARCHAR, 2147483647, 0, 0, 0, SQL_NULLABLE, 0, 2147483647, 0, 2147483647, 2147483647,
     "TEXT"},
    {"BOOLEAN", kMsgTypeBoolean, SQL_BIT, 0, 0, 0, 0, SQL_NULLABLE, 0, 1, 0, 1, 1, "BOOLEAN"},
    // An interval is as long as its text, and has a place for its sign besides.
    {"INTERVAL DAY(3) TO SECOND", kMsgTypeIntervalDayToSecond, SQL_INTERVAL_DAY_TO_SECOND, 12, 0, 0, 3, SQL_NULLABLE, 0,
     12, 0, 28, 13, "INTERVAL DAY() TO SECOND"},
};

struct Describe : ::testing::Test {
    BaseEnv environment{installedDriver()};
    DescribeConnection connection{environment};
    InfStatement statement{connection};

    void SetUp() override { connection.logIn({9, 40, "9.40.UC1"}); }

    // The IRD as the driver leaves it after describing a result of these columns.
    void describe(const std::vector<Column>& columns)
    {
        BaseIRD& ird = statement.ird();
        ASSERT_EQ(ird.setRecordCount(static_cast<SQLSMALLINT>(columns.size())), 0);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const Column& c = columns[i];
            BaseIRDRecord& r = *ird.irdRecord(static_cast<SQLSMALLINT>(i + 1));
            r.setType(c.sqlType);
            r.length = c.length;
            r.precision = c.precision;
            r.scale = c.scale;
            r.intervalPrecision = c.leading;
            r.nullable = c.nullable;
            r.recFlags = c.flags;
            r.name = r.baseColumnName = "c" + std::to_string(i + 1);
            r.typeInfo = infTypeInfoOf(c.typeRow);
            r.octetLength =
                defaultOctetLength(c.sqlType, c.length != 0 ? static_cast<SQLLEN>(c.length) : c.precision, c.scale, 0);
            r.driverFlags = 0x20;
        }
        setDefaultColumnSizes(statement);
        statement.resultDescribed = true;
    }

    SQLLEN number(SQLUSMALLINT column, SQLUSMALLINT field)
    {
        SQLLEN value;
        std::memset(&value, 0xFF, sizeof value);
        EXPECT_EQ(statement.colAttribute(column, field, nullptr, 0, nullptr, &value), SQL_SUCCESS);
        return value;
    }
    std::string text(SQLUSMALLINT column, SQLUSMALLINT field)
    {
        char buffer[64] = {};
        SQLSMALLINT length = -1;
        EXPECT_EQ(statement.colAttribute(column, field, buffer, sizeof buffer, &length, nullptr), SQL_SUCCESS);
        EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::strlen(buffer)));
        return buffer;
    }
    std::vector<std::string> states() { return diagnosticStates(statement.diagnostics()); }
};
}  // namespace

TEST_F(Describe, EveryInformixTypeAsTheTableSays)
{
    describe({std::begin(kColumns), std::end(kColumns)});
    SQLSMALLINT count = 0;
    ASSERT_EQ(statement.numResultCols(&count), SQL_SUCCESS);
    ASSERT_EQ(count, static_cast<SQLSMALLINT>(std::size(kColumns)));
    for (SQLUSMALLINT i = 1; i <= count; ++i) {
        const Column& c = kColumns[i - 1];
        SCOPED_TRACE(c.informixType);
        char name[16];
        SQLSMALLINT nameLength = 0, type = 0, digits = -1, nullable = -1;
        SQLULEN size = 0;
        ASSERT_EQ(statement.describeCol(i, reinterpret_cast<SQLCHAR*>(name), sizeof name, &nameLength, &type, &size,
                                        &digits, &nullable),
                  SQL_SUCCESS);
        EXPECT_EQ(std::string(name, nameLength), "c" + std::to_string(i));
        EXPECT_EQ(type, c.sqlType);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(digits, c.digits);
        EXPECT_EQ(nullable, c.nullable);
        EXPECT_EQ(number(i, SQL_DESC_CONCISE_TYPE), c.sqlType);
        EXPECT_EQ(number(i, SQL_DESC_OCTET_LENGTH), c.octetLength);
        EXPECT_EQ(number(i, SQL_DESC_DISPLAY_SIZE), c.displaySize);
        EXPECT_EQ(number(i, SQL_DESC_NULLABLE), c.nullable);
        EXPECT_EQ(number(i, SQL_DESC_AUTO_UNIQUE_VALUE), (c.flags & kRecAutoUnique) ? SQL_TRUE : SQL_FALSE);
        EXPECT_EQ(number(i, SQL_DESC_CASE_SENSITIVE), (c.flags & kRecCaseSensitive) ? SQL_TRUE : SQL_FALSE);
        EXPECT_EQ(number(i, SQL_DESC_FIXED_PREC_SCALE), (c.flags & kRecFixedPrecScale) ? SQL_TRUE : SQL_FALSE);
        EXPECT_EQ(number(i, kDescFieldDriverDescribed), 1);
        EXPECT_EQ(text(i, SQL_DESC_TYPE_NAME), c.typeName);
        EXPECT_EQ(text(i, SQL_DESC_NAME), "c" + std::to_string(i));
        EXPECT_EQ(text(i, SQL_DESC_LABEL), "c" + std::to_string(i));
        // The server's description carries no table, schema or catalog.
        EXPECT_EQ(text(i, SQL_DESC_BASE_TABLE_NAME), "");
        EXPECT_EQ(text(i, SQL_DESC_SCHEMA_NAME), "");
        EXPECT_EQ(text(i, SQL_DESC_CATALOG_NAME), "");
    }
    EXPECT_EQ(states(), std::vector<std::string>{});
}

TEST_F(Describe, FieldsThatFollowTheTypeAndTheApplication)
{
    // FLOAT, DATE, INTERVAL DAY TO SECOND, DECIMAL(16,4) and DATETIME YEAR TO SECOND.
    describe({kColumns[10], kColumns[14], kColumns[22], kColumns[12], kColumns[16]});
    EXPECT_EQ(number(1, SQL_DESC_TYPE), SQL_DOUBLE);
    EXPECT_EQ(number(2, SQL_DESC_TYPE), SQL_DATETIME);
    EXPECT_EQ(number(3, SQL_DESC_TYPE), SQL_INTERVAL);
    EXPECT_EQ(number(1, SQL_DESC_NUM_PREC_RADIX), 2);
    EXPECT_EQ(number(4, SQL_DESC_NUM_PREC_RADIX), 10);
    EXPECT_EQ(number(4, SQL_COLUMN_LENGTH), 18);
    EXPECT_EQ(number(1, SQL_DESC_UNSIGNED), SQL_FALSE);
    EXPECT_EQ(number(2, SQL_DESC_UNSIGNED), SQL_TRUE);
    EXPECT_EQ(number(2, SQL_DESC_LENGTH), 10);
    EXPECT_EQ(number(4, SQL_DESC_LENGTH), 0);
    EXPECT_EQ(text(2, SQL_DESC_LITERAL_PREFIX), "{d '");

    // With ReportBinaryPrecision a DOUBLE has 53 binary digits.
    connection.setColumnFlags(kColumnReportBinaryPrecision);
    describe({kColumns[10]});
    SQLULEN size = 0;
    SQLSMALLINT digits = -1;
    ASSERT_EQ(statement.describeCol(1, nullptr, 0, nullptr, nullptr, &size, &digits, nullptr), SQL_SUCCESS);
    EXPECT_EQ(size, 53u);
    EXPECT_EQ(digits, 0);

    // An ODBC 2 application gets the old date and time numbers, and field 1002 as the driver's.
    ASSERT_EQ(environment.setEnvAttr(SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0),
              SQL_SUCCESS);
    describe({kColumns[16]});
    EXPECT_EQ(number(1, SQL_DESC_CONCISE_TYPE), SQL_TIMESTAMP);
    EXPECT_EQ(number(1, SQL_DESC_TYPE), 1);
    SQLSMALLINT type = 0;
    ASSERT_EQ(statement.describeCol(1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_TIMESTAMP);
}

TEST_F(Describe, ColumnsTheApplicationDoesNotSeeOrThatHaveNoName)
{
    // No result set: the count answers 0, anything else 07005.
    EXPECT_EQ(number(1, SQL_DESC_COUNT), 0);
    char name[8];
    EXPECT_EQ(statement.colAttribute(1, SQL_DESC_NAME, name, sizeof name, nullptr, nullptr), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"07005!"});

    // Two columns the ORDER BY rewrite added are not the application's.
    describe({kColumns[0], kColumns[6], kColumns[5], kColumns[6]});
    statement.hiddenColumnCount = 2;
    SQLSMALLINT count = 0;
    ASSERT_EQ(statement.numResultCols(&count), SQL_SUCCESS);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(statement.describeCol(3, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"07009!"});

    // An expression column has no name: empty, or C and its number with WorkArounds 0x40.
    statement.hiddenColumnCount = 0;
    BaseIRDRecord& expression = *statement.ird().irdRecord(3);
    expression.name.clear();
    expression.baseColumnName.clear();
    expression.updatable = SQL_ATTR_READWRITE_UNKNOWN;
    EXPECT_EQ(text(3, SQL_DESC_NAME), "");
    EXPECT_EQ(number(3, SQL_DESC_UNNAMED), SQL_UNNAMED);
    EXPECT_EQ(number(3, SQL_DESC_UPDATABLE), SQL_ATTR_READONLY);
    connection.setWorkArounds(0x40);
    SQLSMALLINT nameLength = 0;
    ASSERT_EQ(statement.describeCol(3, reinterpret_cast<SQLCHAR*>(name), sizeof name, &nameLength, nullptr, nullptr,
                                    nullptr, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(std::string(name), "C3");
    EXPECT_EQ(text(3, SQL_DESC_NAME), "C3");

    // A name cut by the buffer is terminated and gives its whole length with 01004.
    ASSERT_EQ(
        statement.describeCol(1, reinterpret_cast<SQLCHAR*>(name), 2, &nameLength, nullptr, nullptr, nullptr, nullptr),
        SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(std::string(name), "c");
    EXPECT_EQ(nameLength, 2);

    // A field the framework does not know is the driver's: HY091.
    EXPECT_EQ(statement.colAttribute(1, 9999, name, sizeof name, nullptr, nullptr), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"HY091!"});
}
