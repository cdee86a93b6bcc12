/* What the driver answers an application about itself, through the driver manager against the
 * test server (odbc-env.sh --server), checked against ODBC 3.52 rather than against the driver's
 * own tables: every aggregate function has its bit, the SQL-92 join answer names the joins the
 * outer-join answer offers, SQL_MAX_IDENTIFIER_LEN is no shorter than any name limit, the case
 * of quoted identifiers is one of the four cases, an information type ODBC does not define is
 * HY096 while one it does define is answered, and a diagnostic's text comes in the code page
 * the connection names (windows-1252, cp932, UTF-8). */
#include <sql.h>
#include <sqlext.h>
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

static SQLHENV env;

static SQLHDBC connectWith(const char* extra)
{
    char in[512];
    snprintf(in, sizeof in, "DSN=%s;UID=informix;PWD=informix%s", getenv("TZ_DSN"), extra);
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLSMALLINT length = 0;
    if (!ok(SQLDriverConnect(dbc, NULL, (SQLCHAR*)in, SQL_NTS, NULL, 0, &length, SQL_DRIVER_NOPROMPT))) {
        char state[6];
        firstState(SQL_HANDLE_DBC, dbc, state);
        fail("connect", state);
        exit(1);
    }
    return dbc;
}

static void endConnection(SQLHDBC dbc)
{
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

static SQLUINTEGER u32(SQLHDBC dbc, SQLUSMALLINT type)
{
    SQLUINTEGER value = 0;
    if (!ok(SQLGetInfo(dbc, type, &value, sizeof value, NULL)))
        fail("SQLGetInfo of a 32-bit answer", NULL);
    return value;
}

static SQLUSMALLINT u16(SQLHDBC dbc, SQLUSMALLINT type)
{
    SQLUSMALLINT value = 0;
    if (!ok(SQLGetInfo(dbc, type, &value, sizeof value, NULL)))
        fail("SQLGetInfo of a 16-bit answer", NULL);
    return value;
}

static void aggregatesAndJoins(SQLHDBC dbc)
{
    const SQLUINTEGER every =
        SQL_AF_AVG | SQL_AF_COUNT | SQL_AF_MAX | SQL_AF_MIN | SQL_AF_SUM | SQL_AF_DISTINCT | SQL_AF_ALL;
    if (u32(dbc, SQL_AGGREGATE_FUNCTIONS) != every)
        fail("SQL_AGGREGATE_FUNCTIONS names every function", NULL);

    char outer[8] = "";
    SQLGetInfo(dbc, SQL_OUTER_JOINS, outer, sizeof outer, NULL);
    const SQLUINTEGER oj = u32(dbc, SQL_OJ_CAPABILITIES);
    const SQLUINTEGER joins = u32(dbc, SQL_SQL92_RELATIONAL_JOIN_OPERATORS);
    if (outer[0] != 'Y' || !(oj & SQL_OJ_LEFT))
        fail("the server offers left outer joins", outer);
    struct Pair {
        SQLUINTEGER oj, sql92;
        const char* name;
    } pairs[] = {{SQL_OJ_LEFT, SQL_SRJO_LEFT_OUTER_JOIN, "left"},
                 {SQL_OJ_RIGHT, SQL_SRJO_RIGHT_OUTER_JOIN, "right"},
                 {SQL_OJ_FULL, SQL_SRJO_FULL_OUTER_JOIN, "full"},
                 {SQL_OJ_INNER, SQL_SRJO_INNER_JOIN, "inner"}};
    for (size_t i = 0; i < sizeof pairs / sizeof pairs[0]; ++i)
        if (!(oj & pairs[i].oj) != !(joins & pairs[i].sql92))
            fail("SQL_SQL92_RELATIONAL_JOIN_OPERATORS agrees with SQL_OJ_CAPABILITIES on", pairs[i].name);
}

static void nameLengths(SQLHDBC dbc)
{
    const SQLUSMALLINT longest = u16(dbc, SQL_MAX_IDENTIFIER_LEN);
    const SQLUSMALLINT limits[] = {SQL_MAX_TABLE_NAME_LEN,   SQL_MAX_COLUMN_NAME_LEN,    SQL_MAX_SCHEMA_NAME_LEN,
                                   SQL_MAX_CATALOG_NAME_LEN, SQL_MAX_PROCEDURE_NAME_LEN, SQL_MAX_CURSOR_NAME_LEN};
    for (size_t i = 0; i < sizeof limits / sizeof limits[0]; ++i) {
        const SQLUSMALLINT limit = u16(dbc, limits[i]);
        if (limit > longest) {
            char detail[96];
            snprintf(detail, sizeof detail, "type %u allows %u, SQL_MAX_IDENTIFIER_LEN %u", limits[i], limit, longest);
            fail("SQL_MAX_IDENTIFIER_LEN is the longest name", detail);
        }
    }
}

static void quotedCase(const char* extra)
{
    SQLHDBC dbc = connectWith(extra);
    const SQLUSMALLINT quoted = u16(dbc, SQL_QUOTED_IDENTIFIER_CASE);
    if (quoted < SQL_IC_UPPER || quoted > SQL_IC_MIXED)
        fail("SQL_QUOTED_IDENTIFIER_CASE is one of the four cases", extra);
    endConnection(dbc);
}

static void informationTypes(SQLHDBC dbc)
{
    char buffer[64];
    char state[6];
    /* 9999 is no type of any ODBC version; SQL_CONVERT_GUID is one of ODBC 3.5. */
    if (SQLGetInfo(dbc, 9999, buffer, sizeof buffer, NULL) != SQL_ERROR)
        fail("an unknown information type fails", NULL);
    firstState(SQL_HANDLE_DBC, dbc, state);
    if (strcmp(state, "HY096") != 0)
        fail("an unknown information type is HY096", state);
    SQLUINTEGER conversions = 99;
    if (!ok(SQLGetInfo(dbc, SQL_CONVERT_GUID, &conversions, sizeof conversions, NULL)) || conversions != 0)
        fail("SQL_CONVERT_GUID answers no conversions", NULL);
}

/* A record's text in the encoding of the connection the application reads it on: a port
 * number that is none is echoed in the message, whatever code page the connection names. */
static void diagnosticsInTheConnectionsEncoding(void)
{
    struct Case {
        const char* codePage; /* IANAAppCodePage */
        const char* port;
    } cases[] = {{"2252", "\xE4"}, {"2024", "\x95\x5C"}, {"106", "\xC3\xA4"}};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        char in[256], expected[128];
        snprintf(in, sizeof in, "DRIVER={Norvane Informix};HOST=127.0.0.1;IACP=%s;PORT=%s;DB=testdb;UID=u;PWD=p",
                 cases[i].codePage, cases[i].port);
        snprintf(expected, sizeof expected, "The port number \"%s\" is not", cases[i].port);
        SQLHDBC dbc = SQL_NULL_HDBC;
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        SQLSMALLINT length = 0;
        if (ok(SQLDriverConnect(dbc, NULL, (SQLCHAR*)in, SQL_NTS, NULL, 0, &length, SQL_DRIVER_NOPROMPT)))
            fail("a port that is no number connects", cases[i].codePage);
        char state[6] = "", text[512] = "";
        SQLINTEGER native = 0;
        SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, (SQLCHAR*)state, &native, (SQLCHAR*)text, sizeof text, &length);
        if (!strstr(text, expected))
            fail("the message is in the connection's code page", cases[i].codePage);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
}

int main(void)
{
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);

    SQLHDBC dbc = connectWith("");
    aggregatesAndJoins(dbc);
    nameLengths(dbc);
    informationTypes(dbc);
    endConnection(dbc);
    quotedCase("");
    quotedCase(";UseDelimitedIdentifier=1");
    diagnosticsInTheConnectionsEncoding();

    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures)
        return 1;
    puts("answers: all checks passed");
    return 0;
}
