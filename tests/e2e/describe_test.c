/* The description of a result with a column of every Informix type, through the driver manager
 * against the test server (odbc-env.sh --server), as an ODBC 3 application: SQLDescribeCol and
 * SQLColAttribute, narrow and wide (SQLDescribeColW, SQLColAttributeW), answer one table of
 * expected rows: SQL type, column size, decimal digits, nullability, octet length, display size,
 * type name and the names. The server's description carries no table, schema or catalog, so
 * those come back empty. The database is UTF-8, so a column name beyond ASCII is read as UTF-8
 * bytes by the narrow calls and as UTF-16 units by the wide ones. */
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "e2e_support.h"

/* One row is both input and expectation: main joins the declarations into CREATE TABLE, and
   describeNarrow and describeWide compare the driver's answers with the other fields. The position
   of a row is its column number less one, so rows must stand in the order in which SELECT *
   returns the columns. */
struct Expected {
    const char* declaration; /* the column as CREATE TABLE declares it */
    /* UTF-8, as the narrow calls return it; the wide answers are converted to UTF-8 before they
       are compared with it. */
    const char* name;
    SQLSMALLINT type;
    SQLULEN size;
    /* Digits after the decimal point: 2 for DECIMAL(10,2), 3 for a FRACTION(3) and 0 for types
       without a fraction. */
    SQLSMALLINT digits;
    SQLSMALLINT nullable;
    /* For structures this is the size of the ODBC struct: 6 for a date or time, 16 for a timestamp
       and 28 for an interval. DECIMAL defaults to text, so it equals the display size. */
    SQLLEN octetLength;
    /* Counts the sign and the decimal point: DECIMAL(10,2) needs 10 + 1 + 1 = 12, while
       DECIMAL(32,0) has no point and needs 33. */
    SQLLEN displaySize;
    const char* typeName;
};

/* Character columns count characters; LVARCHAR is described as long as the fetch buffer, so no
 * value is cut by the description alone. Binary precision is the data source's default (REAL 24,
 * FLOAT 53). The type name is the type table's, whose datetime and interval rows stand for every
 * precision of their qualifier. An interval's column size has no place for the sign; its display
 * size does, so "-100 02:03:04" fits a DAY(3) TO SECOND cell. The octet length of a type that is
 * not text is that of its default C type. */
static const struct Expected kColumns[] = {
    {"c_char CHAR(6)", "c_char", SQL_CHAR, 6, 0, SQL_NULLABLE, 6, 6, "CHAR"},
    {"c_varchar VARCHAR(20)", "c_varchar", SQL_VARCHAR, 20, 0, SQL_NULLABLE, 20, 20, "VARCHAR"},
    {"c_nchar NCHAR(6)", "c_nchar", SQL_CHAR, 6, 0, SQL_NULLABLE, 6, 6, "NCHAR"},
    {"c_nvarchar NVARCHAR(20)", "c_nvarchar", SQL_VARCHAR, 20, 0, SQL_NULLABLE, 20, 20, "NVARCHAR"},
    {"c_lvarchar LVARCHAR(100)", "c_lvarchar", SQL_VARCHAR, 32740, 0, SQL_NULLABLE, 32740, 32740, "LVARCHAR"},
    {"c_smallint SMALLINT", "c_smallint", SQL_SMALLINT, 5, 0, SQL_NULLABLE, 2, 6, "SMALLINT"},
    {"c_integer INTEGER NOT NULL", "c_integer", SQL_INTEGER, 10, 0, SQL_NO_NULLS, 4, 11, "INTEGER"},
    {"c_int8 INT8", "c_int8", SQL_BIGINT, 19, 0, SQL_NULLABLE, 8, 20, "INT8"},
    {"c_serial SERIAL", "c_serial", SQL_INTEGER, 10, 0, SQL_NULLABLE, 4, 11, "SERIAL"},
    {"c_float FLOAT", "c_float", SQL_DOUBLE, 53, 0, SQL_NULLABLE, 8, 22, "FLOAT"},
    {"c_smallfloat SMALLFLOAT", "c_smallfloat", SQL_REAL, 24, 0, SQL_NULLABLE, 4, 13, "SMALLFLOAT"},
    {"c_decimal DECIMAL(10,2)", "c_decimal", SQL_DECIMAL, 10, 2, SQL_NULLABLE, 12, 12, "DECIMAL"},
    {"c_decimal32 DECIMAL(32,0)", "c_decimal32", SQL_DECIMAL, 32, 0, SQL_NULLABLE, 33, 33, "DECIMAL"},
    {"c_money MONEY(8,2)", "c_money", SQL_DECIMAL, 8, 2, SQL_NULLABLE, 10, 10, "MONEY"},
    {"c_date DATE", "c_date", SQL_TYPE_DATE, 10, 0, SQL_NULLABLE, 6, 10, "DATE"},
    {"c_ytd DATETIME YEAR TO DAY", "c_ytd", SQL_TYPE_DATE, 10, 0, SQL_NULLABLE, 6, 10, "DATETIME YEAR TO DAY"},
    {"c_yts DATETIME YEAR TO SECOND", "c_yts", SQL_TYPE_TIMESTAMP, 19, 0, SQL_NULLABLE, 16, 19,
     "DATETIME YEAR TO SECOND"},
    {"c_ytf3 DATETIME YEAR TO FRACTION(3)", "c_ytf3", SQL_TYPE_TIMESTAMP, 23, 3, SQL_NULLABLE, 16, 23,
     "DATETIME YEAR TO FRACTION(5)"},
    {"c_ytf5 DATETIME YEAR TO FRACTION(5)", "c_ytf5", SQL_TYPE_TIMESTAMP, 25, 5, SQL_NULLABLE, 16, 25,
     "DATETIME YEAR TO FRACTION(5)"},
    {"c_hts DATETIME HOUR TO SECOND", "c_hts", SQL_TYPE_TIME, 8, 0, SQL_NULLABLE, 6, 8, "DATETIME HOUR TO SECOND"},
    {"c_htf DATETIME HOUR TO FRACTION(5)", "c_htf", SQL_TYPE_TIME, 14, 5, SQL_NULLABLE, 6, 14,
     "DATETIME HOUR TO FRACTION(5)"},
    {"c_iy INTERVAL YEAR(4) TO YEAR", "c_iy", SQL_INTERVAL_YEAR, 4, 0, SQL_NULLABLE, 28, 5, "INTERVAL YEAR() TO YEAR"},
    {"c_iym INTERVAL YEAR TO MONTH", "c_iym", SQL_INTERVAL_YEAR_TO_MONTH, 7, 0, SQL_NULLABLE, 28, 8,
     "INTERVAL YEAR() TO MONTH"},
    {"c_ids INTERVAL DAY(3) TO SECOND", "c_ids", SQL_INTERVAL_DAY_TO_SECOND, 12, 0, SQL_NULLABLE, 28, 13,
     "INTERVAL DAY() TO SECOND"},
    {"c_idf INTERVAL DAY TO FRACTION(3)", "c_idf", SQL_INTERVAL_DAY_TO_SECOND, 15, 3, SQL_NULLABLE, 28, 16,
     "INTERVAL DAY() TO FRACTION(5)"},
    {"c_ihm INTERVAL HOUR TO MINUTE", "c_ihm", SQL_INTERVAL_HOUR_TO_MINUTE, 5, 0, SQL_NULLABLE, 28, 6,
     "INTERVAL HOUR() TO MINUTE"},
    {"c_ims INTERVAL MINUTE(5) TO SECOND", "c_ims", SQL_INTERVAL_MINUTE_TO_SECOND, 8, 0, SQL_NULLABLE, 28, 9,
     "INTERVAL MINUTE() TO SECOND"},
    {"c_isf INTERVAL SECOND(4) TO FRACTION(2)", "c_isf", SQL_INTERVAL_SECOND, 7, 2, SQL_NULLABLE, 28, 8,
     "INTERVAL SECOND() TO FRACTION(5)"},
    {"c_boolean BOOLEAN", "c_boolean", SQL_BIT, 1, 0, SQL_NULLABLE, 1, 1, "BOOLEAN"},
    {"c_text TEXT", "c_text", SQL_LONGVARCHAR, 2147483647, 0, SQL_NULLABLE, 2147483647, 2147483647, "TEXT"},
    {"c_byte BYTE", "c_byte", SQL_LONGVARBINARY, 2147483647, 0, SQL_NULLABLE, 2147483647, 2147483647, "BYTE"},
    {"c_clob CLOB", "c_clob", SQL_LONGVARCHAR, 2147483647, 0, SQL_NULLABLE, 2147483647, 2147483647, "CLOB"},
    {"c_blob BLOB", "c_blob", SQL_LONGVARBINARY, 2147483647, 0, SQL_NULLABLE, 2147483647, 2147483647, "BLOB"},
    {"größe INTEGER", "größe", SQL_INTEGER, 10, 0, SQL_NULLABLE, 4, 11, "INTEGER"},
    /* A table has one serial column at most: SERIAL8 stands in a second table of the join. */
    {"c_serial8 SERIAL8", "c_serial8", SQL_BIGINT, 19, 0, SQL_NULLABLE, 8, 20, "SERIAL8"},
};
/* Taken from the table, so that a new row changes the loops and the expected column count
   together. As an enum constant it is an int and compares with the int loop counters without a
   signedness mismatch. */
enum {
    kColumnCount = sizeof kColumns / sizeof kColumns[0]
};
/* Repeats the declaration of the last row of kColumns, which main leaves out of the first table.
   The two must be changed together, and that row must stay last. */
static const char kSecondTable[] = "CREATE TABLE every8 (c_serial8 SERIAL8)";

/* The comparison is exact, case and trailing blanks included. A mismatch is counted and the run
   goes on, so one run can report several wrong columns. */
static void checkText(const char* what, const char* column, const char* got, const char* expected)
{
    if (strcmp(got, expected) != 0) {
        fprintf(stderr, "FAIL: %s of %s: got \"%s\", expected \"%s\"\n", what, column, got, expected);
        ++failures;
    }
}

/* UTF-16 to UTF-8, for comparing a wide answer with the table's text. */
static void narrowed(const SQLWCHAR* wide, char* out, size_t size)
{
    size_t at = 0;
    /* Stops while four bytes, the longest sequence, and the terminator still fit: with size 128
       the last character may start at byte 123. A longer text is cut at a whole character, without
       any sign of it to the caller. */
    for (size_t i = 0; wide[i] && at + 4 < size; ++i) {
        unsigned long c = wide[i];
        /* Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and
           ++i skips the second half. Looking at wide[i + 1] stays within the string, since wide[i]
           is not the terminator. A lone surrogate falls through to the three-byte form and so
           matches no valid UTF-8. */
        if (c >= 0xD800 && c < 0xDC00 && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        if (c < 0x80) {
            out[at++] = (char)c;
        } else if (c < 0x800) {
            /* The shift binds tighter than the OR: U+00F6 gives 0xC0 | 3 = C3 and 0x80 | 0x36 =
               B6. */
            out[at++] = (char)(0xC0 | c >> 6), out[at++] = (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            /* U+4E2D gives E4 B8 AD: the top 4 bits, then 6 and 6. */
            out[at++] = (char)(0xE0 | c >> 12), out[at++] = (char)(0x80 | (c >> 6 & 0x3F));
            out[at++] = (char)(0x80 | (c & 0x3F));
        } else {
            /* U+1F600 gives F0 9F 98 80: the top 3 bits, then three times 6. */
            out[at++] = (char)(0xF0 | c >> 18), out[at++] = (char)(0x80 | (c >> 12 & 0x3F));
            out[at++] = (char)(0x80 | (c >> 6 & 0x3F)), out[at++] = (char)(0x80 | (c & 0x3F));
        }
    }
    out[at] = 0;
}

/* The length a wide call should report for a UTF-8 text. Continuation bytes (10xxxxxx) are skipped
   and each lead byte counts one unit, or two from 0xF0 on, where UTF-16 needs a surrogate pair.
   "größe" has 7 bytes but 5 units. The input must be valid UTF-8. */
static size_t utf16Units(const char* utf8)
{
    size_t units = 0;
    for (const unsigned char* p = (const unsigned char*)utf8; *p; ++p)
        if ((*p & 0xC0) != 0x80)
            units += *p >= 0xF0 ? 2 : 1;
    return units;
}

/* Needs a statement that is prepared or executed, and a column number counted from 1. No row is
   fetched. Calls are held to SQL_SUCCESS, so a name cut to its buffer, which ODBC reports as
   SQL_SUCCESS_WITH_INFO, does not pass. */
static void describeNarrow(SQLHSTMT stmt, SQLUSMALLINT number, const struct Expected* e)
{
    SQLCHAR name[64] = "";
    /* The start values here and in size occur in no row of the table, so an output the driver
       leaves unset cannot pass for an answer. */
    SQLSMALLINT nameLength = -1, type = 0, digits = -1, nullable = -1;
    SQLULEN size = 0;
    check("SQLDescribeCol",
          SQLDescribeCol(stmt, number, name, sizeof name, &nameLength, &type, &size, &digits, &nullable), SQL_SUCCESS);
    checkText("the name", e->name, (const char*)name, e->name);
    /* Bytes here, without the terminator: 7 for "größe", where describeWide expects 5. */
    check("its name length in bytes", nameLength, (long long)strlen(e->name));
    check(e->declaration, type, e->type);
    check("its column size", (long long)size, (long long)e->size);
    check("its decimal digits", digits, e->digits);
    check("its nullability", nullable, e->nullable);

    SQLLEN value = -1;
    static const struct {
        SQLUSMALLINT field;
        const char* what;
    } numbers[] = {{SQL_DESC_OCTET_LENGTH, "octet length"},
                   {SQL_DESC_DISPLAY_SIZE, "display size"},
                   {SQL_DESC_CONCISE_TYPE, "concise type"},
                   {SQL_DESC_NULLABLE, "SQL_DESC_NULLABLE"}};
    /* Pairs with numbers by index, so the two lists must keep the same order. The concise type is
       asked for because SQL_DESC_TYPE would give only the general SQL_INTERVAL for an interval
       column, not for instance SQL_INTERVAL_YEAR. */
    const SQLLEN expected[] = {e->octetLength, e->displaySize, e->type, e->nullable};
    for (size_t k = 0; k < sizeof numbers / sizeof numbers[0]; ++k) {
        /* Reset for each field, or the previous field's answer could stand in for one that was not
           written. */
        value = -1;
        check("SQLColAttribute", SQLColAttribute(stmt, number, numbers[k].field, NULL, 0, NULL, &value), SQL_SUCCESS);
        if (value != expected[k]) {
            fprintf(stderr, "FAIL: %s of %s: got %lld, expected %lld\n", numbers[k].what, e->declaration,
                    (long long)value, (long long)expected[k]);
            ++failures;
        }
    }

    static const struct {
        SQLUSMALLINT field;
        const char* what;
        int named; /* 1: the column's name, 2: its type name, 0: empty */
    } texts[] = {{SQL_DESC_NAME, "SQL_DESC_NAME", 1},
                 {SQL_DESC_LABEL, "SQL_DESC_LABEL", 1},
                 {SQL_DESC_TYPE_NAME, "SQL_DESC_TYPE_NAME", 2},
                 {SQL_DESC_BASE_TABLE_NAME, "SQL_DESC_BASE_TABLE_NAME", 0},
                 {SQL_DESC_TABLE_NAME, "SQL_DESC_TABLE_NAME", 0},
                 {SQL_DESC_SCHEMA_NAME, "SQL_DESC_SCHEMA_NAME", 0},
                 {SQL_DESC_CATALOG_NAME, "SQL_DESC_CATALOG_NAME", 0}};
    for (size_t k = 0; k < sizeof texts / sizeof texts[0]; ++k) {
        /* The "?" makes an untouched buffer fail where an empty text is expected. */
        char text[80] = "?";
        SQLSMALLINT length = -1;
        check("SQLColAttribute text", SQLColAttribute(stmt, number, texts[k].field, text, sizeof text, &length, NULL),
              SQL_SUCCESS);
        const char* want = texts[k].named == 1 ? e->name : texts[k].named == 2 ? e->typeName : "";
        checkText(texts[k].what, e->declaration, text, want);
        check("its length in bytes", length, (long long)strlen(want));
    }
}

/* Asks the wide functions for the same row. Their units differ: SQLDescribeColW counts the name's
   buffer and length in characters, SQLColAttributeW counts both in bytes. */
static void describeWide(SQLHSTMT stmt, SQLUSMALLINT number, const struct Expected* e)
{
    SQLWCHAR name[64] = {0};
    SQLSMALLINT nameLength = -1, type = 0, digits = -1, nullable = -1;
    SQLULEN size = 0;
    /* The size passed is 64 characters; sizeof name alone would be 128 and allow a write past the
       end of the array. */
    check("SQLDescribeColW",
          SQLDescribeColW(stmt, number, name, sizeof name / sizeof name[0], &nameLength, &type, &size, &digits,
                          &nullable),
          SQL_SUCCESS);
    char utf8[128];
    narrowed(name, utf8, sizeof utf8);
    checkText("the wide name", e->name, utf8, e->name);
    check("its name length in characters", nameLength, (long long)utf16Units(e->name));
    check(e->declaration, type, e->type);
    check("its wide column size", (long long)size, (long long)e->size);
    check("its wide decimal digits", digits, e->digits);
    check("its wide nullability", nullable, e->nullable);

    SQLLEN value = -1;
    check("SQLColAttributeW", SQLColAttributeW(stmt, number, SQL_DESC_DISPLAY_SIZE, NULL, 0, NULL, &value),
          SQL_SUCCESS);
    check("its wide display size", value, e->displaySize);
    value = -1;
    check("SQLColAttributeW", SQLColAttributeW(stmt, number, SQL_DESC_OCTET_LENGTH, NULL, 0, NULL, &value),
          SQL_SUCCESS);
    check("its wide octet length", value, e->octetLength);

    /* One field of each kind: the column's name, its type name and one that comes back empty. */
    static const struct {
        SQLUSMALLINT field;
        int named;
    } texts[] = {{SQL_DESC_NAME, 1}, {SQL_DESC_TYPE_NAME, 2}, {SQL_DESC_BASE_TABLE_NAME, 0}};
    for (size_t k = 0; k < sizeof texts / sizeof texts[0]; ++k) {
        SQLWCHAR text[80] = {'?', 0};
        SQLSMALLINT length = -1;
        check("SQLColAttributeW text", SQLColAttributeW(stmt, number, texts[k].field, text, sizeof text, &length, NULL),
              SQL_SUCCESS);
        const char* want = texts[k].named == 1 ? e->name : texts[k].named == 2 ? e->typeName : "";
        narrowed(text, utf8, sizeof utf8);
        checkText("a wide text attribute", e->declaration, utf8, want);
        /* Two bytes for each UTF-16 unit: "größe" gives 10 here, against the 5 characters reported
           by SQLDescribeColW. */
        check("its length in bytes", length, (long long)(2 * utf16Units(want)));
    }
}

int main(void)
{
    SQLHENV env = odbc3Environment();
    SQLHDBC dbc = connectToDatabase(env, "utf8db");
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);

    /* strcat does not check the 4096 bytes, so the buffer must grow if the table ever becomes much
       longer. */
    char create[4096] = "CREATE TABLE every (";
    /* Stops before the last row, which belongs to kSecondTable. With 35 rows, i runs from 0 to 33:
       i = 32 still adds a comma and i = 33 closes the parenthesis. */
    for (int i = 0; i + 1 < kColumnCount; ++i) {
        strcat(create, kColumns[i].declaration);
        strcat(create, i + 2 < kColumnCount ? ", " : ")");
    }
    /* The second CREATE runs only if the first succeeded, so the record read below belongs to the
       statement that failed. */
    if (!ok(SQLExecDirect(stmt, (SQLCHAR*)create, SQL_NTS)) ||
        !ok(SQLExecDirect(stmt, (SQLCHAR*)kSecondTable, SQL_NTS))) {
        SQLCHAR state[6] = "", message[512] = "";
        SQLINTEGER native = 0;
        SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, message, sizeof message, NULL);
        fprintf(stderr, "FAIL: %s: [%s] %s\n", create, state, message);
        return 1;
    }

    /* Described after SQLPrepare and after SQLExecDirect alike. */
    for (int direct = 0; direct < 2; ++direct) {
        /* The order of the tables matters: every8 comes second, so its column is the last one, as
           in kColumns. Both tables are empty; only the description of the result is used. */
        const char* query = "SELECT * FROM every, every8";
        check(direct ? "execute" : "prepare",
              direct ? SQLExecDirect(stmt, (SQLCHAR*)query, SQL_NTS) : SQLPrepare(stmt, (SQLCHAR*)query, SQL_NTS),
              SQL_SUCCESS);
        SQLSMALLINT count = -1;
        check("SQLNumResultCols", SQLNumResultCols(stmt, &count), SQL_SUCCESS);
        check("the column count", count, kColumnCount);
        /* The bound on count keeps a short result from being asked for columns it lacks; if the
           count was never set it is still -1 and nothing is described. Column numbers start at 1,
           as 0 is the bookmark column. */
        for (int i = 0; i < kColumnCount && i < count; ++i) {
            describeNarrow(stmt, (SQLUSMALLINT)(i + 1), &kColumns[i]);
            describeWide(stmt, (SQLUSMALLINT)(i + 1), &kColumns[i]);
        }
        /* Ends the pass but keeps the handle for the next one. It closes the cursor SQLExecDirect
           opened, before the tables are dropped; after SQLPrepare alone no cursor is open and the
           call still succeeds. */
        check("close", SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    }

    /* The results of the clean-up are not checked, so a failed DROP does not change the outcome of
       the test. */
    SQLExecDirect(stmt, (SQLCHAR*)"DROP TABLE every", SQL_NTS);
    SQLExecDirect(stmt, (SQLCHAR*)"DROP TABLE every8", SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures)
        return 1;
    puts("describe: all checks passed");
    return 0;
}
