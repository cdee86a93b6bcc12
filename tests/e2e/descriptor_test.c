/* Descriptors as an application sees them through the driver manager, against the test server
 * (odbc-env.sh --server): an explicitly allocated descriptor keeps every header and record field
 * it is given, with SQLULEN, SQLLEN and pointer fields whole above 4 GiB and written at their
 * own width (a buffer filled with 0xFF keeps no stale upper half); SQL_INTERVAL with a code gives
 * the concise interval type in either order; records beyond the last one are SQL_NO_DATA; the
 * driver manager offers the descriptor functions the driver reports. A statement's own
 * descriptors: SQLBindCol stores the octet length of a fixed-size C type whatever BufferLength
 * says, an ODBC 2 application's SQL_C_DATE binds as SQL_C_TYPE_DATE, copying the IRD of an
 * unprepared statement is HY007, and freeing an explicit ARD that two statements use gives both
 * their own ARD back. */
#include <sql.h>
#include <sqlext.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "e2e_support.h"

/* Counts a failure and lets the run go on, so one broken field doesn't hide the results after it;
   main turns the count into the exit status. Where a call itself was refused, the callers pass a
   made-up "got", such as -1, instead of a value read. */
static void fail(const char* what, long long got, long long expected)
{
    fprintf(stderr, "FAIL: %s: got %lld, expected %lld\n", what, got, expected);
    ++failures;
}

static SQLHENV env;

/* A field set through the pointer argument and read back into a 16-byte buffer of 0xFF. */
static void roundTrip(SQLHDESC desc, SQLSMALLINT rec, SQLSMALLINT field, const char* name, intptr_t value, size_t width)
{
    /* Twice the widest field, so that buffer[width] still lies inside it for an 8-byte one. */
    unsigned char buffer[16];
    SQLINTEGER length = -1;
    long long got = 0;
    if (!ok(SQLSetDescField(desc, rec, field, (SQLPOINTER)value, 0))) {
        /* -1 in the report means that setting the field was refused, and -2 below that reading it
           back was. */
        fail(name, -1, 0);
        return;
    }
    memset(buffer, 0xFF, sizeof buffer);
    if (!ok(SQLGetDescField(desc, rec, field, buffer, sizeof buffer, &length))) {
        fail(name, -2, 0);
        return;
    }
    /* The bytes are read as a signed integer of the field's own width, so a negative value
       survives the widening: the scale -4 comes back as FC FF in two bytes and still compares
       equal to -4. */
    if (width == 2) {
        SQLSMALLINT v;
        memcpy(&v, buffer, 2);
        got = v;
    } else if (width == 4) {
        SQLINTEGER v;
        memcpy(&v, buffer, 4);
        got = v;
    } else {
        /* Pointers, SQLULEN and SQLLEN take this branch, which needs a 64-bit build. If only the
           low four bytes of 0x123456789a were written, the upper half would still be 0xFF and got
           would be 0xFFFFFFFF3456789a. */
        int64_t v;
        memcpy(&v, buffer, 8);
        got = v;
    }
    check(name, got, (long long)value);
    check(name, (long long)length, (long long)width);
    /* The byte just after the field must be untouched. A precision of 18 written as four bytes
       instead of two would leave 0 in buffer[2]. */
    check(name, buffer[width], 0xFF);
}

static void fieldRoundTrips(SQLHDESC desc)
{
    /* Needs more than 32 bits: cut to its low half it would be 0x3456789a. It also serves as a
       pointer value, which is harmless because this descriptor is never attached to a statement,
       so the address is only stored and returned. */
    const intptr_t big = (intptr_t)0x123456789aLL;
    /* A row with big set to 1 uses the shared large value, and its own value column is ignored.
       Each row is read back directly after it is set, so a later row may change an earlier field
       without upsetting the test. */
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

    /* The count is the highest record number in use. The rows above touch only the header and
       record 1, so it is 1 here; this has to run before intervalTypes, which adds records 2 to 4. */
    SQLSMALLINT count = 0, alloc = 0;
    SQLGetDescField(desc, 0, SQL_DESC_COUNT, &count, 0, NULL);
    check("SQL_DESC_COUNT after record 1 was set", count, 1);
    SQLGetDescField(desc, 0, SQL_DESC_ALLOC_TYPE, &alloc, 0, NULL);
    check("SQL_DESC_ALLOC_TYPE", alloc, SQL_DESC_ALLOC_USER);
}

/* For two-byte fields only, as a wider one would be written past the variable. The return code is
   not looked at: if the call fails and writes nothing, -99 comes back, which no caller expects, so
   the caller's check fails. */
static SQLSMALLINT smallField(SQLHDESC desc, SQLSMALLINT rec, SQLSMALLINT field)
{
    SQLSMALLINT value = -99;
    SQLGetDescField(desc, rec, field, &value, 0, NULL);
    return value;
}

/* Every case has a record of its own, so nothing set for one can help the next. The results of the
   set calls are ignored because a refused one shows in the value read back. */
static void intervalTypes(SQLHDESC desc)
{
    /* The concise type is 100 plus the interval code: code 10 for DAY TO SECOND gives 110. */
    SQLSetDescField(desc, 2, SQL_DESC_TYPE, (SQLPOINTER)SQL_INTERVAL, 0);
    SQLSetDescField(desc, 2, SQL_DESC_DATETIME_INTERVAL_CODE, (SQLPOINTER)SQL_CODE_DAY_TO_SECOND, 0);
    check("TYPE then CODE gives DAY TO SECOND", smallField(desc, 2, SQL_DESC_CONCISE_TYPE),
          SQL_C_INTERVAL_DAY_TO_SECOND);
    /* Here the code arrives while the record is not yet an interval, so it has to be kept until
       the type follows; code 9 then gives 109. */
    SQLSetDescField(desc, 3, SQL_DESC_DATETIME_INTERVAL_CODE, (SQLPOINTER)SQL_CODE_DAY_TO_MINUTE, 0);
    SQLSetDescField(desc, 3, SQL_DESC_TYPE, (SQLPOINTER)SQL_INTERVAL, 0);
    check("CODE then TYPE gives DAY TO MINUTE", smallField(desc, 3, SQL_DESC_CONCISE_TYPE),
          SQL_C_INTERVAL_DAY_TO_MINUTE);
    /* The opposite direction: the concise type 112 has to be split into the type SQL_INTERVAL and
       code 12. */
    SQLSetDescField(desc, 4, SQL_DESC_CONCISE_TYPE, (SQLPOINTER)SQL_C_INTERVAL_HOUR_TO_SECOND, 0);
    check("a concise interval type is SQL_INTERVAL", smallField(desc, 4, SQL_DESC_TYPE), SQL_INTERVAL);
    check("a concise interval type sets its code", smallField(desc, 4, SQL_DESC_DATETIME_INTERVAL_CODE),
          SQL_CODE_HOUR_TO_SECOND);
}

/* Setting record 5 raises the count to 5, which makes 6 the first record beyond the end. An
   earlier step that touched record 6 or higher would break the two SQL_NO_DATA checks. */
static void records(SQLHDESC desc)
{
    SQLLEN length;
    SQLSMALLINT type = 0, subType = 0, precision = 0, scale = 0, nullable = 0, nameLength = 0;
    SQLCHAR name[8];
    /* Filled with 0xFF so that a write of only four bytes shows up in the upper half. */
    memset(&length, 0xFF, sizeof length);
    /* The length has bits in both halves: cut to 32 bits it would be 1. The name buffer is passed
       merely as some valid data address, since nothing is fetched through it. */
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
        /* Starts at 0, so a call that fails without writing counts as "not offered". */
        SQLUSMALLINT supported = 0;
        SQLGetFunctions(dbc, ids[i], &supported);
        check("SQLGetFunctions offers the descriptor function", supported, SQL_TRUE);
    }
}

/* Reads the SQLSTATE of record 1 on the handle. The state is cleared first, so when there is no
   record the caller compares an empty string and not leftover bytes; six bytes hold five
   characters and the terminator. */
static void firstState(SQLSMALLINT type, SQLHANDLE handle, char state[6])
{
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    char text[256];
    memset(state, 0, 6);
    SQLGetDiagRec(type, handle, 1, (SQLCHAR*)state, &native, (SQLCHAR*)text, sizeof text, &length);
}

/* After a failure this returns the null handle and the caller carries on with it, so its own
   checks may then fail as well. */
static SQLHDESC statementDescriptor(SQLHSTMT stmt, SQLINTEGER attribute)
{
    SQLHDESC desc = SQL_NULL_HDESC;
    if (!ok(SQLGetStmtAttr(stmt, attribute, &desc, sizeof desc, NULL)))
        fail("SQLGetStmtAttr of a descriptor handle", -1, 0);
    return desc;
}

/* Column 1 is bound again for each row and the result is read from the statement's ARD. The fixed
   sizes are those of the C structures: a timestamp is six 2-byte fields and a 4-byte fraction, 16
   in all; a numeric is three single bytes and a 16-byte value, 19. Only the character and binary
   rows take the length from BufferLength. */
static void octetLengths(SQLHSTMT stmt)
{
    static const struct {
        SQLSMALLINT cType;
        SQLLEN bufferLength;
        SQLLEN octetLength;
    } cases[] = {
        {SQL_C_SLONG, 0, 4},
        {SQL_C_SSHORT, 0, 2},
        {SQL_C_DOUBLE, 0, 8},
        {SQL_C_SBIGINT, 0, 8},
        {SQL_C_BIT, 0, 1},
        {SQL_C_TYPE_DATE, 0, 6},
        {SQL_C_TYPE_TIME, 0, 6},
        {SQL_C_TYPE_TIMESTAMP, 0, 16},
        {SQL_C_GUID, 0, 16},
        {SQL_C_NUMERIC, 0, 19},
        {SQL_C_INTERVAL_DAY_TO_SECOND, 0, 28},
        {SQL_C_CHAR, 41, 41},
        {SQL_C_BINARY, 0, 0},
    };
    SQLHDESC ard = statementDescriptor(stmt, SQL_ATTR_APP_ROW_DESC);
    char buffer[64];
    SQLLEN indicator = 0;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        /* Reset in each round, so a read that fails can't pass with the length of the row before. */
        SQLLEN octetLength = -1;
        if (!ok(SQLBindCol(stmt, 1, cases[i].cType, buffer, cases[i].bufferLength, &indicator)))
            fail("SQLBindCol", cases[i].cType, 0);
        SQLGetDescField(ard, 1, SQL_DESC_OCTET_LENGTH, &octetLength, 0, NULL);
        check("the octet length SQLBindCol stores", octetLength, cases[i].octetLength);
    }
    /* The buffer and the indicator are locals, while the statement lives on in main; without this
       it would keep pointers into a finished stack frame. */
    SQLFreeStmt(stmt, SQL_UNBIND);
}

/* Depends on nothing having been prepared on the statement: octetLengths, which uses it first,
   only binds and unbinds. */
static void unpreparedImplementationRowDescriptor(SQLHDBC dbc, SQLHSTMT stmt)
{
    SQLHDESC ird = statementDescriptor(stmt, SQL_ATTR_IMP_ROW_DESC);
    SQLHDESC target = SQL_NULL_HDESC;
    char state[6];
    SQLAllocHandle(SQL_HANDLE_DESC, dbc, &target);
    check("SQLCopyDesc from the IRD of an unprepared statement", SQLCopyDesc(ird, target), SQL_ERROR);
    /* SQLCopyDesc leaves its diagnostics on the target descriptor, not on the source. */
    firstState(SQL_HANDLE_DESC, target, state);
    if (strcmp(state, "HY007") != 0) {
        fprintf(stderr, "FAIL: SQLCopyDesc from an unprepared IRD gave %s, not HY007\n", state);
        ++failures;
    }
    SQLFreeHandle(SQL_HANDLE_DESC, target);
}

/* Both statements bind into the explicit ARD; once it is freed, a binding of either lands in
 * that statement's own ARD again. */
static void freedExplicitArd(SQLHDBC dbc)
{
    SQLHSTMT first = SQL_NULL_HSTMT, second = SQL_NULL_HSTMT;
    SQLHDESC shared = SQL_NULL_HDESC;
    SQLINTEGER values[3];
    SQLPOINTER data = NULL;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &first);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &second);
    /* The statements' own handles have to be fetched before the shared ARD is set, because
       afterwards the same attribute returns the shared one. */
    SQLHDESC ownFirst = statementDescriptor(first, SQL_ATTR_APP_ROW_DESC);
    SQLHDESC ownSecond = statementDescriptor(second, SQL_ATTR_APP_ROW_DESC);
    SQLAllocHandle(SQL_HANDLE_DESC, dbc, &shared);
    if (!ok(SQLSetStmtAttr(first, SQL_ATTR_APP_ROW_DESC, shared, 0)) ||
        !ok(SQLSetStmtAttr(second, SQL_ATTR_APP_ROW_DESC, shared, 0)))
        fail("SQLSetStmtAttr(SQL_ATTR_APP_ROW_DESC)", -1, 0);
    /* Column 2 is used while the ARD is shared and column 1 after it is freed, so a binding found
       in record 1 later can't be left over from this one. Each binding has its own element of
       values, which makes the addresses distinct. */
    SQLBindCol(first, 2, SQL_C_SLONG, &values[0], 0, NULL);
    SQLGetDescField(shared, 2, SQL_DESC_DATA_PTR, &data, 0, NULL);
    check("a binding of the first statement is in the shared ARD", (long long)(intptr_t)data,
          (long long)(intptr_t)&values[0]);
    check("SQLFreeHandle of the shared ARD", SQLFreeHandle(SQL_HANDLE_DESC, shared), SQL_SUCCESS);

    SQLBindCol(first, 1, SQL_C_SLONG, &values[1], 0, NULL);
    SQLBindCol(second, 1, SQL_C_SLONG, &values[2], 0, NULL);
    /* Cleared before each read, so that a failed one can't pass with an address fetched earlier. */
    data = NULL;
    SQLGetDescField(ownFirst, 1, SQL_DESC_DATA_PTR, &data, 0, NULL);
    check("the first statement binds into its own ARD again", (long long)(intptr_t)data,
          (long long)(intptr_t)&values[1]);
    data = NULL;
    SQLGetDescField(ownSecond, 1, SQL_DESC_DATA_PTR, &data, 0, NULL);
    check("the second statement binds into its own ARD again", (long long)(intptr_t)data,
          (long long)(intptr_t)&values[2]);
    SQLFreeHandle(SQL_HANDLE_STMT, first);
    SQLFreeHandle(SQL_HANDLE_STMT, second);
}

/* Needs an environment of its own, because the ODBC version belongs to the environment and must be
   set before a connection is allocated on it. */
static void odbc2DateBinding(void)
{
    SQLHENV env2 = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env2);
    SQLSetEnvAttr(env2, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC2, 0);
    SQLHDBC dbc = connectTo(env2);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQL_DATE_STRUCT date;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (!ok(SQLBindCol(stmt, 1, SQL_C_DATE, &date, 0, NULL)))
        fail("SQLBindCol(SQL_C_DATE) of an ODBC 2 application", -1, 0);
    SQLHDESC ard = statementDescriptor(stmt, SQL_ATTR_APP_ROW_DESC);
    /* The ODBC 2 code SQL_C_DATE is 9 and must have become 91 in the descriptor. */
    check("an ODBC 2 SQL_C_DATE binds as SQL_C_TYPE_DATE", smallField(ard, 1, SQL_DESC_CONCISE_TYPE), SQL_C_TYPE_DATE);
    check("with interval code 1", smallField(ard, 1, SQL_DESC_DATETIME_INTERVAL_CODE), SQL_CODE_DATE);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env2);
}

int main(void)
{
    env = odbc3Environment();
    SQLHDBC dbc = connectTo(env);
    functionsOffered(dbc);

    SQLHDESC desc = SQL_NULL_HDESC;
    /* The next three functions all work on this descriptor, so the run ends here if there is none. */
    if (!ok(SQLAllocHandle(SQL_HANDLE_DESC, dbc, &desc))) {
        fprintf(stderr, "FAIL: SQLAllocHandle(SQL_HANDLE_DESC)\n");
        return 1;
    }
    /* The order matters: the three functions share the descriptor and add records to it, and the
       first one checks that the count is still 1. */
    fieldRoundTrips(desc);
    intervalTypes(desc);
    records(desc);
    check("SQLFreeHandle of the explicit descriptor", SQLFreeHandle(SQL_HANDLE_DESC, desc), SQL_SUCCESS);

    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    octetLengths(stmt);
    unpreparedImplementationRowDescriptor(dbc, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    freedExplicitArd(dbc);
    odbc2DateBinding();

    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures)
        return 1;
    puts("descriptors: all checks passed");
    return 0;
}
