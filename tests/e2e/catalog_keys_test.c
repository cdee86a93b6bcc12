/* SQLColumns, SQLPrimaryKeys, SQLForeignKeys, SQLStatistics and SQLSpecialColumns through the
 * driver manager against the test server, for what pyodbc cannot ask: the argument checks
 * (HY009, HY090), SQL_ATTR_METADATA_ID, names that must stay one literal or be refused as a
 * table name (or be quoted, with delimited identifiers), the best row identifier derived from the
 * first unique index (WorkArounds 0x200), ASC_OR_DESC as one byte (WorkArounds2 0x2000), and an
 * ODBC 2 application's type numbers. */
#include <string.h>

#include "e2e_support.h"

/* The SQLSTATE of the newest diagnostic of the statement. */
static const char* state(SQLHSTMT stmt)
{
    static SQLCHAR text[6];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    text[0] = 0;
    SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, text, &native, NULL, 0, &length);
    return (const char*)text;
}

static void checkState(const char* what, SQLRETURN rc, SQLHSTMT stmt, const char* expected)
{
    check(what, rc, SQL_ERROR);
    if (strcmp(state(stmt), expected) != 0) {
        fprintf(stderr, "FAIL: %s: SQLSTATE %s, expected %s\n", what, state(stmt), expected);
        ++failures;
    }
}

/* Column `column` of every row as one "a,b,c" text, then the cursor is closed. */
static void collect(SQLHSTMT stmt, SQLUSMALLINT column, char* out, size_t size)
{
    out[0] = 0;
    while (ok(SQLFetch(stmt))) {
        char value[256];
        SQLLEN length = 0;
        SQLGetData(stmt, column, SQL_C_CHAR, value, sizeof value, &length);
        if (out[0])
            strncat(out, ",", size - strlen(out) - 1);
        strncat(out, length == SQL_NULL_DATA ? "-" : value, size - strlen(out) - 1);
    }
    SQLCloseCursor(stmt);
}

static void checkText(const char* what, const char* got, const char* expected)
{
    if (strcmp(got, expected) != 0) {
        fprintf(stderr, "FAIL: %s: got \"%s\", expected \"%s\"\n", what, got, expected);
        ++failures;
    }
}

static SQLHDBC connectWith(SQLHENV env, const char* extra)
{
    char in[512];
    snprintf(in, sizeof in, "DSN=%s;UID=informix;PWD=informix;%s", getenv("TZ_DSN"), extra);
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!ok(SQLDriverConnect(dbc, NULL, (SQLCHAR*)in, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT))) {
        fprintf(stderr, "FAIL: connect with %s\n", extra);
        exit(1);
    }
    return dbc;
}

static SQLCHAR* T(const char* text) { return (SQLCHAR*)text; }

int main(void)
{
    SQLHENV env = odbc3Environment();
    SQLHDBC dbc = connectTo(env);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    const char* setup[] = {
        "CREATE TABLE k_t (p INTEGER NOT NULL, q INTEGER, PRIMARY KEY (p))",
        "CREATE TABLE kxt (r INTEGER)",
        "CREATE TABLE nk (u INTEGER, v DATE NOT NULL)",
        "CREATE UNIQUE INDEX nk_u ON nk (u)",
        "CREATE VIEW k_v AS SELECT p FROM k_t",
        "CREATE TABLE gone (x INTEGER)",
        "CREATE VIEW gone_v AS SELECT x FROM gone",
        "CREATE SYNONYM gone_s FOR gone_v",
        "DROP TABLE gone",
    };
    for (size_t i = 0; i < sizeof setup / sizeof *setup; ++i)
        check(setup[i], ok(SQLExecDirect(stmt, T(setup[i]), SQL_NTS)), 1);
    char got[4096];

    /* Arguments: a table name is required, and no length but SQL_NTS may be negative. */
    checkState("SQLPrimaryKeys without a table", SQLPrimaryKeys(stmt, NULL, 0, NULL, 0, NULL, 0), stmt, "HY009");
    checkState("SQLForeignKeys without either table",
               SQLForeignKeys(stmt, NULL, 0, NULL, 0, NULL, 0, NULL, 0, NULL, 0, NULL, 0), stmt, "HY009");
    checkState("SQLStatistics without a table", SQLStatistics(stmt, NULL, 0, NULL, 0, NULL, 0, SQL_INDEX_ALL, 0), stmt,
               "HY009");
    checkState("SQLSpecialColumns without a table",
               SQLSpecialColumns(stmt, SQL_BEST_ROWID, NULL, 0, NULL, 0, NULL, 0, SQL_SCOPE_SESSION, SQL_NULLABLE),
               stmt, "HY009");
    checkState("SQLColumns with length -5", SQLColumns(stmt, NULL, 0, NULL, 0, T("k_t"), -5, NULL, 0), stmt, "HY090");
    checkState("SQLPrimaryKeys with length -2", SQLPrimaryKeys(stmt, NULL, 0, NULL, 0, T("k_t"), -2), stmt, "HY090");

    /* "_" is a wildcard of a pattern, so k_t also finds kxt; with SQL_ATTR_METADATA_ID the name
     * is an identifier: blanks trimmed, folded to the server's lower case, "_" itself (so is "%"
     * as the column name). Every argument is then required. */
    check("columns k_t", SQLColumns(stmt, NULL, 0, NULL, 0, T("k_t"), SQL_NTS, NULL, 0), SQL_SUCCESS);
    collect(stmt, 3, got, sizeof got);
    checkText("k_t as a pattern", got, "k_t,k_t,kxt");
    SQLSetStmtAttr(stmt, SQL_ATTR_METADATA_ID, (SQLPOINTER)SQL_TRUE, 0);
    check("columns K_T",
          SQLColumns(stmt, T("testdb"), SQL_NTS, T("informix"), SQL_NTS, T("  K_T "), SQL_NTS, T("P"), SQL_NTS),
          SQL_SUCCESS);
    collect(stmt, 3, got, sizeof got);
    checkText("K_T as an identifier", got, "k_t");
    check("columns %", SQLColumns(stmt, T("testdb"), SQL_NTS, T("informix"), SQL_NTS, T("k_t"), SQL_NTS, T("%"), 1),
          SQL_SUCCESS);
    collect(stmt, 4, got, sizeof got);
    checkText("% as an identifier", got, "");
    checkState("SQLColumns with a null schema under METADATA_ID",
               SQLColumns(stmt, NULL, 0, NULL, 0, T("k_t"), SQL_NTS, T("p"), SQL_NTS), stmt, "HY009");
    SQLSetStmtAttr(stmt, SQL_ATTR_METADATA_ID, (SQLPOINTER)SQL_FALSE, 0);

    /* Hostile names: a quote stays inside its literal, a name with a blank is no table to probe
     * ("t x" would probe t under the alias x), and a catalog that is no database name sends
     * nothing. All answer empty results, never an error or another table's rows. */
    check("columns with a quote", SQLColumns(stmt, NULL, 0, NULL, 0, T("k_t' or '1'='1"), SQL_NTS, NULL, 0),
          SQL_SUCCESS);
    collect(stmt, 3, got, sizeof got);
    checkText("quote in a table name", got, "");
    check("primary keys with a quote", SQLPrimaryKeys(stmt, NULL, 0, NULL, 0, T("k_t' or ''='"), SQL_NTS), SQL_SUCCESS);
    collect(stmt, 4, got, sizeof got);
    checkText("quote in a key's table name", got, "");
    check(
        "rowid of 'k_t x'",
        SQLSpecialColumns(stmt, SQL_BEST_ROWID, NULL, 0, NULL, 0, T("k_t x"), SQL_NTS, SQL_SCOPE_SESSION, SQL_NULLABLE),
        SQL_SUCCESS);
    collect(stmt, 2, got, sizeof got);
    checkText("no row identifier for 'k_t x'", got, "");
    check("catalog that is no name",
          SQLColumns(stmt, T("x:informix.systables --"), SQL_NTS, NULL, 0, T("k_t"), SQL_NTS, NULL, 0), SQL_SUCCESS);
    collect(stmt, 3, got, sizeof got);
    checkText("columns of a catalog that is no name", got, "");
    check("rowid of k_t",
          SQLSpecialColumns(stmt, SQL_BEST_ROWID, NULL, 0, NULL, 0, T("k_t"), SQL_NTS, SQL_SCOPE_SESSION, SQL_NULLABLE),
          SQL_SUCCESS);
    collect(stmt, 2, got, sizeof got);
    checkText("row identifier of k_t", got, "rowid");
    /* A view has no ROWID and no index; a synonym whose SELECT no longer prepares has no columns.
     * Neither is an error (that they post nothing the driver's own test shows: the driver
     * manager reads no diagnostics after SQL_SUCCESS). */
    check("rowid of a view",
          SQLSpecialColumns(stmt, SQL_BEST_ROWID, NULL, 0, NULL, 0, T("k_v"), SQL_NTS, SQL_SCOPE_SESSION, SQL_NULLABLE),
          SQL_SUCCESS);
    collect(stmt, 2, got, sizeof got);
    checkText("no row identifier of a view", got, "");
    check("columns of a broken synonym", SQLColumns(stmt, NULL, 0, NULL, 0, T("gone_s"), SQL_NTS, NULL, 0),
          SQL_SUCCESS);
    collect(stmt, 4, got, sizeof got);
    checkText("no columns of a broken synonym", got, "");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);

    /* With delimited identifiers a name with a blank is a name: the probe and the description of
     * a synonym quote it. */
    dbc = connectWith(env, "UDI=1");
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    check("create \"k t\"", ok(SQLExecDirect(stmt, T("CREATE TABLE \"k t\" (x INTEGER)"), SQL_NTS)), 1);
    check("rowid of \"k t\"",
          SQLSpecialColumns(stmt, SQL_BEST_ROWID, NULL, 0, NULL, 0, T("k t"), SQL_NTS, SQL_SCOPE_SESSION, SQL_NULLABLE),
          SQL_SUCCESS);
    collect(stmt, 2, got, sizeof got);
    checkText("row identifier of a quoted name", got, "rowid");
    check("create \"K Syn\"", ok(SQLExecDirect(stmt, T("CREATE SYNONYM \"K Syn\" FOR \"k t\""), SQL_NTS)), 1);
    check("columns of \"K Syn\"", SQLColumns(stmt, NULL, 0, NULL, 0, T("K Syn"), SQL_NTS, NULL, 0), SQL_SUCCESS);
    collect(stmt, 6, got, sizeof got);
    checkText("columns of a quoted synonym", got, "INTEGER");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);

    /* WorkArounds 0x200: the row identifier is derived from the first unique index, its columns
     * typed by SQLColumns; a nullable column rules the index out unless NULLs are allowed. */
    dbc = connectWith(env, "WA=512;WA2=8192");
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    /* WorkArounds2 0x2000: ASC_OR_DESC read as SQL_C_WCHAR is one narrow byte. */
    check("statistics k_t", SQLStatistics(stmt, NULL, 0, NULL, 0, T("k_t"), SQL_NTS, SQL_INDEX_ALL, 0), SQL_SUCCESS);
    check("statistics row", SQLFetch(stmt), SQL_SUCCESS);
    check("index row", SQLFetch(stmt), SQL_SUCCESS);
    unsigned char order[8] = {0};
    SQLLEN orderLength = 0;
    check("ASC_OR_DESC as SQL_C_WCHAR", SQLGetData(stmt, 10, SQL_C_WCHAR, order, sizeof order, &orderLength),
          SQL_SUCCESS);
    check("one byte", orderLength, 1);
    check("the letter", order[0], 'A');
    check("its terminator", order[1], 0);
    SQLCloseCursor(stmt);
    check("derived k_t",
          SQLSpecialColumns(stmt, SQL_BEST_ROWID, NULL, 0, NULL, 0, T("k_t"), SQL_NTS, SQL_SCOPE_SESSION, SQL_NO_NULLS),
          SQL_SUCCESS);
    SQLSMALLINT scope = 0, type = 0, pseudo = 0;
    char name[64] = "";
    SQLLEN length = 0;
    check("derived row", SQLFetch(stmt), SQL_SUCCESS);
    SQLGetData(stmt, 1, SQL_C_SSHORT, &scope, 0, NULL);
    SQLGetData(stmt, 2, SQL_C_CHAR, name, sizeof name, &length);
    SQLGetData(stmt, 3, SQL_C_SSHORT, &type, 0, NULL);
    SQLGetData(stmt, 8, SQL_C_SSHORT, &pseudo, 0, NULL);
    checkText("derived column", name, "p");
    check("derived scope", scope, SQL_SCOPE_SESSION);
    check("derived type", type, SQL_INTEGER);
    check("derived pseudo column", pseudo, SQL_PC_NOT_PSEUDO);
    check("one derived row", SQLFetch(stmt), SQL_NO_DATA);
    SQLCloseCursor(stmt);
    check("derived nk, no NULLs",
          SQLSpecialColumns(stmt, SQL_BEST_ROWID, NULL, 0, NULL, 0, T("nk"), SQL_NTS, SQL_SCOPE_SESSION, SQL_NO_NULLS),
          SQL_SUCCESS);
    collect(stmt, 2, got, sizeof got);
    checkText("nk's index has a nullable column", got, "");
    check("derived nk, NULLs",
          SQLSpecialColumns(stmt, SQL_BEST_ROWID, NULL, 0, NULL, 0, T("nk"), SQL_NTS, SQL_SCOPE_SESSION, SQL_NULLABLE),
          SQL_SUCCESS);
    collect(stmt, 2, got, sizeof got);
    checkText("nk's index when NULLs are allowed", got, "u");
    SQLSMALLINT columns = 0;
    check("ROWVER",
          SQLSpecialColumns(stmt, SQL_ROWVER, NULL, 0, NULL, 0, T("nk"), SQL_NTS, SQL_SCOPE_SESSION, SQL_NULLABLE),
          SQL_SUCCESS);
    SQLNumResultCols(stmt, &columns);
    check("ROWVER columns", columns, 8);
    check("ROWVER rows", SQLFetch(stmt), SQL_NO_DATA);
    SQLCloseCursor(stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);

    /* An ODBC 2 application knows DATE as 9; SQL_DATA_TYPE and the datetime code are the same. */
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC2, 0);
    dbc = connectTo(env);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    check("ODBC 2 columns", SQLColumns(stmt, NULL, 0, NULL, 0, T("nk"), SQL_NTS, T("v"), SQL_NTS), SQL_SUCCESS);
    SQLSMALLINT dataType = 0, sqlDataType = 0, code = 0;
    check("ODBC 2 row", SQLFetch(stmt), SQL_SUCCESS);
    SQLGetData(stmt, 5, SQL_C_SSHORT, &dataType, 0, NULL);
    SQLGetData(stmt, 14, SQL_C_SSHORT, &sqlDataType, 0, NULL);
    SQLGetData(stmt, 15, SQL_C_SSHORT, &code, 0, NULL);
    check("ODBC 2 DATA_TYPE", dataType, SQL_DATE);
    check("ODBC 2 SQL_DATA_TYPE", sqlDataType, SQL_DATETIME);
    check("ODBC 2 datetime code", code, SQL_CODE_DATE);
    SQLCloseCursor(stmt);

    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures)
        return 1;
    printf("catalog keys: all checks passed\n");
    return 0;
}
