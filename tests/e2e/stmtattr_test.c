/* Statement attributes and cursor names through the driver manager against the test server
 * (odbc-env.sh --server). Every statement attribute is set and read back into a 0xFF-filled
 * SQLULEN, pointer values above 4 GiB included, so a value stored or written in 32 bits shows;
 * the descriptor handles the driver manager read from the driver when it allocated the statement
 * work in descriptor calls, and an explicit ARD is taken; a cursor type the driver does not offer comes down with 01S02. Then
 * the cursor names: a generated one before any execution, a duplicate in any case (3C000), a
 * name in the driver's own form (34000), and the names after SQLExecDirect for an ODBC 3 and an
 * ODBC 2 application. */
#include <sql.h>
#include <sqlext.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

static void fail(const char* what, const char* detail)
{
    fprintf(stderr, "FAIL: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    ++failures;
}

static int ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

static void firstState(SQLSMALLINT type, SQLHANDLE handle, char state[6])
{
    SQLINTEGER native = 0;
    char text[512];
    SQLSMALLINT length = 0;
    memset(state, 0, 6);
    SQLGetDiagRec(type, handle, 1, (SQLCHAR*)state, &native, (SQLCHAR*)text, sizeof text, &length);
}

/* A value above 4 GiB that no 32-bit store keeps. */
static SQLULEN high(unsigned n) { return ((SQLULEN)0x7ff0u << 32) + 0x12345670u + 16u * n; }

struct Case {
    const char* name;
    SQLINTEGER attribute;
    SQLULEN value;
    SQLULEN expected;
    const char* warning; /* the SQLSTATE of SQL_SUCCESS_WITH_INFO, or NULL for SQL_SUCCESS */
    int optional; /* the driver may not offer it: then HYC00 for both the set and the read */
};

static void roundTrip(SQLHSTMT stmt, const struct Case* c)
{
    char state[6];
    char detail[160];
    SQLRETURN rc = SQLSetStmtAttr(stmt, c->attribute, (SQLPOINTER)c->value, 0);
    if (c->optional && rc == SQL_ERROR) {
        firstState(SQL_HANDLE_STMT, stmt, state);
        SQLULEN out = 0;
        char read[6];
        rc = SQLGetStmtAttr(stmt, c->attribute, &out, sizeof out, NULL);
        firstState(SQL_HANDLE_STMT, stmt, read);
        if (strcmp(state, "HYC00") != 0 || rc != SQL_ERROR || strcmp(read, "HYC00") != 0)
            fail(c->name, "an attribute not offered is HYC00 to set and to read");
        return;
    }
    if (rc != (c->warning ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS)) {
        firstState(SQL_HANDLE_STMT, stmt, state);
        snprintf(detail, sizeof detail, "SQLSetStmtAttr returned %d (%s)", (int)rc, state);
        fail(c->name, detail);
        return;
    }
    if (c->warning) {
        firstState(SQL_HANDLE_STMT, stmt, state);
        if (strcmp(state, c->warning) != 0) {
            snprintf(detail, sizeof detail, "warning %s, expected %s", state, c->warning);
            fail(c->name, detail);
        }
    }
    SQLULEN out;
    memset(&out, 0xFF, sizeof out);
    rc = SQLGetStmtAttr(stmt, c->attribute, &out, sizeof out, NULL);
    if (rc != SQL_SUCCESS || out != c->expected) {
        snprintf(detail, sizeof detail, "read %d and 0x%llx, expected 0x%llx", (int)rc, (unsigned long long)out,
                 (unsigned long long)c->expected);
        fail(c->name, detail);
    }
}

static void attributes(SQLHDBC dbc, SQLHSTMT stmt)
{
    const struct Case cases[] = {
        {"MAX_ROWS", SQL_ATTR_MAX_ROWS, high(0), high(0), NULL, 0},
        {"MAX_LENGTH above the driver's limit", SQL_ATTR_MAX_LENGTH, high(0), 2147483647u, "01S02", 0},
        {"QUERY_TIMEOUT", SQL_ATTR_QUERY_TIMEOUT, 30, 30, NULL, 1},
        {"ASYNC_ENABLE", SQL_ATTR_ASYNC_ENABLE, SQL_ASYNC_ENABLE_OFF, SQL_ASYNC_ENABLE_OFF, NULL, 1},
        {"NOSCAN", SQL_ATTR_NOSCAN, SQL_NOSCAN_ON, SQL_NOSCAN_ON, NULL, 0},
        {"RETRIEVE_DATA", SQL_ATTR_RETRIEVE_DATA, SQL_RD_OFF, SQL_RD_OFF, NULL, 0},
        {"METADATA_ID", SQL_ATTR_METADATA_ID, SQL_TRUE, SQL_TRUE, NULL, 0},
        {"CURSOR_TYPE static", SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC, SQL_CURSOR_STATIC, NULL, 0},
        {"CURSOR_SCROLLABLE", SQL_ATTR_CURSOR_SCROLLABLE, SQL_SCROLLABLE, SQL_SCROLLABLE, NULL, 0},
        {"CURSOR_TYPE forward only", SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY, SQL_CURSOR_FORWARD_ONLY, NULL, 0},
        {"CONCURRENCY", SQL_ATTR_CONCURRENCY, SQL_CONCUR_READ_ONLY, SQL_CONCUR_READ_ONLY, NULL, 0},
        {"USE_BOOKMARKS", SQL_ATTR_USE_BOOKMARKS, SQL_UB_OFF, SQL_UB_OFF, NULL, 0},
        {"KEYSET_SIZE 0", SQL_ATTR_KEYSET_SIZE, 0, 0, NULL, 0},
        {"KEYSET_SIZE 100 is not kept", SQL_ATTR_KEYSET_SIZE, 100, 0, "01S02", 0},
        {"SIMULATE_CURSOR", SQL_ATTR_SIMULATE_CURSOR, SQL_SC_NON_UNIQUE, 0, "01S02", 1},
        {"ROW_ARRAY_SIZE", SQL_ATTR_ROW_ARRAY_SIZE, 20, 20, NULL, 0},
        {"ROW_ARRAY_SIZE above MaxRowsetSize", SQL_ATTR_ROW_ARRAY_SIZE, high(1), 10000, "01S02", 0},
        {"ROWSET_SIZE", SQL_ROWSET_SIZE, 5, 5, NULL, 0},
        {"ROW_BIND_TYPE", SQL_ATTR_ROW_BIND_TYPE, 64, 64, NULL, 0},
        {"PARAM_BIND_TYPE", SQL_ATTR_PARAM_BIND_TYPE, 48, 48, NULL, 0},
        {"PARAMSET_SIZE", SQL_ATTR_PARAMSET_SIZE, 7, 7, NULL, 0},
        {"ROW_BIND_OFFSET_PTR", SQL_ATTR_ROW_BIND_OFFSET_PTR, high(2), high(2), NULL, 0},
        {"ROW_OPERATION_PTR", SQL_ATTR_ROW_OPERATION_PTR, high(3), high(3), NULL, 0},
        {"ROW_STATUS_PTR", SQL_ATTR_ROW_STATUS_PTR, high(4), high(4), NULL, 0},
        {"ROWS_FETCHED_PTR", SQL_ATTR_ROWS_FETCHED_PTR, high(5), high(5), NULL, 0},
        {"PARAM_BIND_OFFSET_PTR", SQL_ATTR_PARAM_BIND_OFFSET_PTR, high(6), high(6), NULL, 0},
        {"PARAM_OPERATION_PTR", SQL_ATTR_PARAM_OPERATION_PTR, high(7), high(7), NULL, 0},
        {"PARAM_STATUS_PTR", SQL_ATTR_PARAM_STATUS_PTR, high(8), high(8), NULL, 0},
        {"PARAMS_PROCESSED_PTR", SQL_ATTR_PARAMS_PROCESSED_PTR, high(9), high(9), NULL, 0},
        {"FETCH_BOOKMARK_PTR", SQL_ATTR_FETCH_BOOKMARK_PTR, high(10), high(10), NULL, 0},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        roundTrip(stmt, &cases[i]);

    /* A dynamic cursor is not offered: it comes down to another type, with 01S02. */
    char state[6];
    if (SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_DYNAMIC, 0) != SQL_SUCCESS_WITH_INFO)
        fail("a dynamic cursor comes down", "not SQL_SUCCESS_WITH_INFO");
    firstState(SQL_HANDLE_STMT, stmt, state);
    if (strcmp(state, "01S02") != 0)
        fail("a dynamic cursor comes down with 01S02", state);
    SQLULEN type;
    memset(&type, 0xFF, sizeof type);
    SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &type, sizeof type, NULL);
    if (type == SQL_CURSOR_DYNAMIC || type > SQL_CURSOR_STATIC)
        fail("the cursor type after a dynamic request", "not a type the driver offers");

    /* SQLSetScrollOptions sets the cursor type, the concurrency and the rowset size together. */
    if (SQLSetScrollOptions(stmt, SQL_CONCUR_READ_ONLY, SQL_SCROLL_STATIC, 12) != SQL_SUCCESS)
        fail("SQLSetScrollOptions", "a static read-only cursor is refused");
    memset(&type, 0xFF, sizeof type);
    SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &type, sizeof type, NULL);
    if (type != SQL_CURSOR_STATIC)
        fail("SQLSetScrollOptions", "the cursor type is not static");
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)high(1), 0);

    /* The descriptor handles: an explicit ARD is taken and read back, a null one gives the implicit
     * one back, and the handles the driver manager read at the allocation work in descriptor calls. */
    SQLHDESC implicitArd = SQL_NULL_HDESC, explicitArd = SQL_NULL_HDESC, read = SQL_NULL_HDESC;
    if (!ok(SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &implicitArd, sizeof implicitArd, NULL)) || !implicitArd)
        fail("APP_ROW_DESC", "no implicit ARD");
    if (!ok(SQLAllocHandle(SQL_HANDLE_DESC, dbc, &explicitArd)))
        fail("SQLAllocHandle(SQL_HANDLE_DESC)", NULL);
    if (SQLSetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, explicitArd, 0) != SQL_SUCCESS)
        fail("APP_ROW_DESC", "an explicit ARD is refused");
    SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &read, sizeof read, NULL);
    if (read != explicitArd)
        fail("APP_ROW_DESC", "the explicit ARD is not read back");
    /* Null: the statement's own ARD again (the driver manager answers the handle itself). */
    if (SQLSetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, SQL_NULL_HDESC, 0) != SQL_SUCCESS)
        fail("APP_ROW_DESC", "a null ARD is refused");
    SQLFreeHandle(SQL_HANDLE_DESC, explicitArd);

    /* The driver's answers reach the driver manager whole: each handle works in a descriptor
     * call, and the IRD of a statement not prepared says so (HY007). */
    const SQLINTEGER handles[] = {SQL_ATTR_APP_ROW_DESC, SQL_ATTR_APP_PARAM_DESC, SQL_ATTR_IMP_ROW_DESC,
                                  SQL_ATTR_IMP_PARAM_DESC};
    for (size_t i = 0; i < sizeof handles / sizeof handles[0]; ++i) {
        SQLHDESC desc = SQL_NULL_HDESC;
        SQLSMALLINT count = -1;
        if (!ok(SQLGetStmtAttr(stmt, handles[i], &desc, sizeof desc, NULL)) || !desc) {
            fail("a descriptor handle of the statement", "not answered");
            continue;
        }
        SQLRETURN rc = SQLGetDescField(desc, 0, SQL_DESC_COUNT, &count, 0, NULL);
        if (handles[i] == SQL_ATTR_IMP_ROW_DESC) {
            firstState(SQL_HANDLE_DESC, desc, state);
            if (rc != SQL_ERROR || strcmp(state, "HY007") != 0)
                fail("the IRD of a statement not prepared", state);
        } else if (rc != SQL_SUCCESS || count != 0) {
            fail("a descriptor handle of the statement", "SQLGetDescField(SQL_DESC_COUNT) does not answer 0");
        }
    }
    /* The row array size set above lives in the ARD. */
    SQLHDESC ard = SQL_NULL_HDESC;
    SQLULEN size = 0;
    SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, sizeof ard, NULL);
    if (!ok(SQLGetDescField(ard, 0, SQL_DESC_ARRAY_SIZE, &size, 0, NULL)) || size != 10000)
        fail("SQL_DESC_ARRAY_SIZE of the ARD", "not the row array size");
}

static void cursorNames(SQLHDBC dbc, SQLHSTMT a)
{
    char name[64] = "";
    SQLSMALLINT length = 0;
    char state[6];
    if (SQLGetCursorName(a, (SQLCHAR*)name, sizeof name, &length) != SQL_SUCCESS || length != 15 ||
        strncmp(name, "SQL_CUR", 7) != 0)
        fail("a statement's generated cursor name", name);
    SQLHSTMT b = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &b);
    if (SQLSetCursorName(a, (SQLCHAR*)"Orders", SQL_NTS) != SQL_SUCCESS)
        fail("SQLSetCursorName", "a plain name is refused");
    if (SQLSetCursorName(b, (SQLCHAR*)"ORDERS", SQL_NTS) != SQL_ERROR)
        fail("a cursor name of another statement in other case", "accepted");
    firstState(SQL_HANDLE_STMT, b, state);
    if (strcmp(state, "3C000") != 0)
        fail("a duplicate cursor name is 3C000", state);
    if (SQLSetCursorName(b, (SQLCHAR*)"SQL_CUR0000FFFF", SQL_NTS) != SQL_ERROR)
        fail("a name in the generated form", "accepted");
    firstState(SQL_HANDLE_STMT, b, state);
    if (strcmp(state, "34000") != 0)
        fail("a name in the generated form is 34000", state);
    SQLFreeHandle(SQL_HANDLE_STMT, b);
}

/* The generated name after SQLExecDirect: an ODBC 3 statement keeps the one it had, an ODBC 2
 * statement has none (S1015) until a result set opens, and a statement that ran a change still
 * has none. */
static void executedNames(SQLHENV env3)
{
    static const struct {
        SQLINTEGER version;
        const char* text;
        int named;
    } cases[] = {
        {SQL_OV_ODBC3, "SELECT tabname FROM systables", 1},
        {SQL_OV_ODBC2, "SELECT tabname FROM systables", 1},
        {SQL_OV_ODBC2, "CREATE TABLE cursor_names (k INTEGER)", 0},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SQLHENV env = env3;
        if (cases[i].version == SQL_OV_ODBC2) {
            SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
            SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC2, 0);
        }
        SQLHDBC dbc = SQL_NULL_HDBC;
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        char in[512], name[64] = "", before[64] = "", state[6];
        snprintf(in, sizeof in, "DSN=%s;UID=informix;PWD=informix", getenv("TZ_DSN"));
        if (!ok(SQLDriverConnect(dbc, NULL, (SQLCHAR*)in, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT))) {
            fail("connect for the cursor names", cases[i].text);
            continue;
        }
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        SQLSMALLINT length = 0;
        const SQLRETURN early = SQLGetCursorName(stmt, (SQLCHAR*)before, sizeof before, &length);
        firstState(SQL_HANDLE_STMT, stmt, state);
        if (cases[i].version == SQL_OV_ODBC2 ? early != SQL_ERROR || strcmp(state, "S1015") != 0 : early != SQL_SUCCESS)
            fail("SQLGetCursorName before an execution", state);
        const SQLRETURN run = SQLExecDirect(stmt, (SQLCHAR*)cases[i].text, SQL_NTS);
        if (run != SQL_SUCCESS && run != SQL_NO_DATA)
            fail("SQLExecDirect", cases[i].text);
        const SQLRETURN rc = SQLGetCursorName(stmt, (SQLCHAR*)name, sizeof name, &length);
        if (cases[i].named) {
            if (rc != SQL_SUCCESS || length != 15 || strncmp(name, "SQL_CUR", 7) != 0)
                fail("the generated cursor name after SQLExecDirect", cases[i].text);
            if (early == SQL_SUCCESS && strcmp(name, before) != 0)
                fail("the name given before the execution is kept", name);
        } else {
            firstState(SQL_HANDLE_STMT, stmt, state);
            if (rc != SQL_ERROR || strcmp(state, "S1015") != 0)
                fail("an ODBC 2 statement without a result set has no cursor name", state);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        if (env != env3)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
}

int main(void)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    char in[512];
    snprintf(in, sizeof in, "DSN=%s;UID=informix;PWD=informix", getenv("TZ_DSN"));
    if (!ok(SQLDriverConnect(dbc, NULL, (SQLCHAR*)in, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT))) {
        char state[6];
        firstState(SQL_HANDLE_DBC, dbc, state);
        fail("connect", state);
        return 1;
    }
    if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) {
        fail("SQLAllocHandle(SQL_HANDLE_STMT)", NULL);
        return 1;
    }
    attributes(dbc, stmt);
    cursorNames(dbc, stmt);
    executedNames(env);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures == 0)
        printf("statement attributes and cursor names: all passed\n");
    return failures == 0 ? 0 : 1;
}
