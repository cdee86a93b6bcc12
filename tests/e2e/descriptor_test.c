/* Descriptors as an application sees them through the driver manager, against the test server
 * (odbc-env.sh --server): an explicitly allocated descriptor keeps every header and record field
 * it is given, with SQLULEN, SQLLEN and pointer fields whole above 4 GiB and written at their
 * own width (a buffer filled with 0xFF keeps no stale upper half); SQL_INTERVAL with a code gives
 * the concise interval type in either order; records beyond the last one are SQL_NO_DATA; and the
 * driver manager offers the descriptor functions the driver reports. */
#include <sql.h>
#include <sqlext.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

static void fail(const char* what, long long got, long long expected)
{
    fprintf(stderr, "FAIL: %s: got %lld, expected %lld\n", what, got, expected);
    ++failures;
}

static void check(const char* what, long long got, long long expected)
{
    if (got != expected)
        fail(what, got, expected);
}

static int ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

static SQLHENV env;

static SQLHDBC connectToServer(void)
{
    char in[512];
    snprintf(in, sizeof in, "DSN=%s;UID=informix;PWD=informix", getenv("TZ_DSN"));
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLSMALLINT length = 0;
    if (!ok(SQLDriverConnect(dbc, NULL, (SQLCHAR*)in, SQL_NTS, NULL, 0, &length, SQL_DRIVER_NOPROMPT))) {
        fprintf(stderr, "FAIL: connect\n");
        exit(1);
    }
    return dbc;
}

/* A field set through the pointer argument and read back into a 16-byte buffer of 0xFF. */
static void roundTrip(SQLHDESC desc, SQLSMALLINT rec, SQLSMALLINT field, const char* name, intptr_t value, size_t width)
{
    unsigned char buffer[16];
    SQLINTEGER length = -1;
    long long got = 0;
    if (!ok(SQLSetDescField(desc, rec, field, (SQLPOINTER)value, 0))) {
        fail(name, -1, 0);
        return;
    }
    memset(buffer, 0xFF, sizeof buffer);
    if (!ok(SQLGetDescField(desc, rec, field, buffer, sizeof buffer, &length))) {
        fail(name, -2, 0);
        return;
    }
    if (width == 2) {
        SQLSMALLINT v;
        memcpy(&v, buffer, 2);
        got = v;
    } else if (width == 4) {
        SQLINTEGER v;
        memcpy(&v, buffer, 4);
        got = v;
    } else {
        int64_t v;
        memcpy(&v, buffer, 8);
        got = v;
    }
    check(name, got, (long long)value);
    check(name, (long long)length, (long long)width);
    check(name, buffer[width], 0xFF);
}

static void fieldRoundTrips(SQLHDESC desc)
{
    const intptr_t big = (intptr_t)0x123456789aLL;
    static const struct {
        SQLSMALLINT rec;
        SQLSMALLINT field;
        const char* name;
        int big;
        intptr_t value;
        size_t width;
    } cases[] = {
        {0, SQL_DESC_ARRAY_SIZE, "SQL_DESC_ARRAY_SIZE", 1, 0, sizeof(SQLULEN)},
        {0, SQL_DESC_BIND_OFFSET_PTR, "SQL_DESC_BIND_OFFSET_PTR", 1, 0, sizeof(SQLPOINTER)},
        {0, SQL_DESC_ARRAY_STATUS_PTR, "SQL_DESC_ARRAY_STATUS_PTR", 1, 0, sizeof(SQLPOINTER)},
        {0, SQL_DESC_BIND_TYPE, "SQL_DESC_BIND_TYPE", 0, 48, sizeof(SQLINTEGER)},
        {1, SQL_DESC_CONCISE_TYPE, "SQL_DESC_CONCISE_TYPE", 0, SQL_C_BINARY, sizeof(SQLSMALLINT)},
        {1, SQL_DESC_LENGTH, "SQL_DESC_LENGTH", 1, 0, sizeof(SQLULEN)},
        {1, SQL_DESC_OCTET_LENGTH, "SQL_DESC_OCTET_LENGTH", 1, 0, sizeof(SQLLEN)},
        {1, SQL_DESC_DATA_PTR, "SQL_DESC_DATA_PTR", 1, 0, sizeof(SQLPOINTER)},
        {1, SQL_DESC_INDICATOR_PTR, "SQL_DESC_INDICATOR_PTR", 1, 0, sizeof(SQLPOINTER)},
        {1, SQL_DESC_OCTET_LENGTH_PTR, "SQL_DESC_OCTET_LENGTH_PTR", 1, 0, sizeof(SQLPOINTER)},
        {1, SQL_DESC_DATETIME_INTERVAL_PRECISION, "SQL_DESC_DATETIME_INTERVAL_PRECISION", 0, 6, sizeof(SQLINTEGER)},
        {1, SQL_DESC_NULLABLE, "SQL_DESC_NULLABLE", 0, SQL_NULLABLE, sizeof(SQLSMALLINT)},
        {1, SQL_DESC_PRECISION, "SQL_DESC_PRECISION", 0, 18, sizeof(SQLSMALLINT)},
        {1, SQL_DESC_SCALE, "SQL_DESC_SCALE", 0, -4, sizeof(SQLSMALLINT)},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        roundTrip(desc, cases[i].rec, cases[i].field, cases[i].name, cases[i].big ? big : cases[i].value,
                  cases[i].width);

    SQLSMALLINT count = 0, alloc = 0;
    SQLGetDescField(desc, 0, SQL_DESC_COUNT, &count, 0, NULL);
    check("SQL_DESC_COUNT after record 1 was set", count, 1);
    SQLGetDescField(desc, 0, SQL_DESC_ALLOC_TYPE, &alloc, 0, NULL);
    check("SQL_DESC_ALLOC_TYPE", alloc, SQL_DESC_ALLOC_USER);
}

static SQLSMALLINT smallField(SQLHDESC desc, SQLSMALLINT rec, SQLSMALLINT field)
{
    SQLSMALLINT value = -99;
    SQLGetDescField(desc, rec, field, &value, 0, NULL);
    return value;
}

static void intervalTypes(SQLHDESC desc)
{
    SQLSetDescField(desc, 2, SQL_DESC_TYPE, (SQLPOINTER)SQL_INTERVAL, 0);
    SQLSetDescField(desc, 2, SQL_DESC_DATETIME_INTERVAL_CODE, (SQLPOINTER)SQL_CODE_DAY_TO_SECOND, 0);
    check("TYPE then CODE gives DAY TO SECOND", smallField(desc, 2, SQL_DESC_CONCISE_TYPE),
          SQL_C_INTERVAL_DAY_TO_SECOND);
    SQLSetDescField(desc, 3, SQL_DESC_DATETIME_INTERVAL_CODE, (SQLPOINTER)SQL_CODE_DAY_TO_MINUTE, 0);
    SQLSetDescField(desc, 3, SQL_DESC_TYPE, (SQLPOINTER)SQL_INTERVAL, 0);
    check("CODE then TYPE gives DAY TO MINUTE", smallField(desc, 3, SQL_DESC_CONCISE_TYPE),
          SQL_C_INTERVAL_DAY_TO_MINUTE);
    SQLSetDescField(desc, 4, SQL_DESC_CONCISE_TYPE, (SQLPOINTER)SQL_C_INTERVAL_HOUR_TO_SECOND, 0);
    check("a concise interval type is SQL_INTERVAL", smallField(desc, 4, SQL_DESC_TYPE), SQL_INTERVAL);
    check("a concise interval type sets its code", smallField(desc, 4, SQL_DESC_DATETIME_INTERVAL_CODE),
          SQL_CODE_HOUR_TO_SECOND);
}

static void records(SQLHDESC desc)
{
    SQLLEN length;
    SQLSMALLINT type = 0, subType = 0, precision = 0, scale = 0, nullable = 0, nameLength = 0;
    SQLCHAR name[8];
    memset(&length, 0xFF, sizeof length);
    if (!ok(SQLSetDescRec(desc, 5, SQL_C_CHAR, 0, (SQLLEN)0x1000000001LL, 0, 0, name, NULL, NULL)))
        fail("SQLSetDescRec", -1, 0);
    if (!ok(SQLGetDescRec(desc, 5, name, sizeof name, &nameLength, &type, &subType, &length, &precision, &scale,
                          &nullable)))
        fail("SQLGetDescRec", -1, 0);
    check("SQLGetDescRec type", type, SQL_C_CHAR);
    check("SQLGetDescRec length is the whole SQLLEN octet length", (long long)length, 0x1000000001LL);
    check(
        "SQLGetDescRec beyond the last record",
        SQLGetDescRec(desc, 6, name, sizeof name, &nameLength, &type, &subType, &length, &precision, &scale, &nullable),
        SQL_NO_DATA);
    SQLSMALLINT value;
    check("SQLGetDescField beyond the last record", SQLGetDescField(desc, 6, SQL_DESC_TYPE, &value, 0, NULL),
          SQL_NO_DATA);
}

static void functionsOffered(SQLHDBC dbc)
{
    static const SQLUSMALLINT ids[] = {SQL_API_SQLGETDESCFIELD, SQL_API_SQLSETDESCFIELD, SQL_API_SQLGETDESCREC,
                                       SQL_API_SQLSETDESCREC,   SQL_API_SQLCOPYDESC,     SQL_API_SQLBINDCOL};
    for (size_t i = 0; i < sizeof ids / sizeof ids[0]; ++i) {
        SQLUSMALLINT supported = 0;
        SQLGetFunctions(dbc, ids[i], &supported);
        check("SQLGetFunctions offers the descriptor function", supported, SQL_TRUE);
    }
}

int main(void)
{
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLHDBC dbc = connectToServer();
    functionsOffered(dbc);

    SQLHDESC desc = SQL_NULL_HDESC;
    if (!ok(SQLAllocHandle(SQL_HANDLE_DESC, dbc, &desc))) {
        fprintf(stderr, "FAIL: SQLAllocHandle(SQL_HANDLE_DESC)\n");
        return 1;
    }
    fieldRoundTrips(desc);
    intervalTypes(desc);
    records(desc);
    check("SQLFreeHandle of the explicit descriptor", SQLFreeHandle(SQL_HANDLE_DESC, desc), SQL_SUCCESS);

    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures)
        return 1;
    puts("descriptors: all checks passed");
    return 0;
}
