/* SQLPrepare and SQLExecute through the driver manager against the test server (odbc-env.sh
 * --server), as an ODBC 3 application: a prepared change runs again on each SQLExecute with its
 * row count (SQL_NO_DATA once it touches no row), a prepared query is described before it runs
 * and runs again after its cursor is closed or SQLMoreResults found no further result, an open
 * cursor refuses another SQLPrepare, and the
 * server's refusal of a text comes back from SQLPrepare itself. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "e2e_support.h"

static const char* state(SQLHSTMT stmt)
{
    static SQLCHAR text[6];
    SQLINTEGER native = 0;
    text[0] = 0;
    SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, text, &native, NULL, 0, NULL);
    return (const char*)text;
}

static SQLLEN rowCount(SQLHSTMT stmt)
{
    SQLLEN rows = -2;
    return ok(SQLRowCount(stmt, &rows)) ? rows : -99;
}

static void run(SQLHSTMT stmt, const char* text)
{
    if (!ok(SQLExecDirect(stmt, (SQLCHAR*)text, SQL_NTS))) {
        fprintf(stderr, "FAIL: %s: [%s]\n", text, state(stmt));
        ++failures;
    }
}

int main(void)
{
    SQLHENV env = odbc3Environment();
    SQLHDBC dbc = connectTo(env);
    SQLUSMALLINT supported = 0;
    SQLGetFunctions(dbc, SQL_API_SQLPREPARE, &supported);
    check("SQLGetFunctions offers SQLPrepare", supported, SQL_TRUE);

    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    run(stmt, "CREATE TABLE t (k INTEGER, v VARCHAR(10))");

    /* A prepared INSERT runs once per SQLExecute. */
    check("prepare INSERT", SQLPrepare(stmt, (SQLCHAR*)"INSERT INTO t VALUES (1, 'a')", SQL_NTS), SQL_SUCCESS);
    SQLSMALLINT columns = -1;
    check("SQLNumResultCols of INSERT", ok(SQLNumResultCols(stmt, &columns)) ? columns : -99, 0);
    for (int i = 0; i < 3; ++i) {
        check("execute INSERT", SQLExecute(stmt), SQL_SUCCESS);
        check("its row count", rowCount(stmt), 1);
    }

    /* A prepared UPDATE: its rows, then SQL_NO_DATA on the execution that touches none. */
    check("prepare UPDATE", SQLPrepare(stmt, (SQLCHAR*)"UPDATE t SET k = 2 WHERE k = 1", SQL_NTS), SQL_SUCCESS);
    check("execute UPDATE", SQLExecute(stmt), SQL_SUCCESS);
    check("its row count", rowCount(stmt), 3);
    check("execute UPDATE again", SQLExecute(stmt), SQL_NO_DATA);
    check("no row touched", rowCount(stmt), 0);
    check("SQLMoreResults after the change", SQLMoreResults(stmt), SQL_NO_DATA);

    /* A prepared query is described before it runs. */
    const char* query = "/* the rows */ SELECT k, v FROM t WHERE v = 'a'";
    check("prepare SELECT", SQLPrepare(stmt, (SQLCHAR*)query, SQL_NTS), SQL_SUCCESS);
    columns = -1;
    check("SQLNumResultCols of SELECT", ok(SQLNumResultCols(stmt, &columns)) ? columns : -99, 2);
    SQLCHAR name[32] = "";
    SQLSMALLINT nameLength = 0, type = 0, digits = -1, nullable = -1;
    SQLULEN size = 0;
    check("SQLDescribeCol before SQLExecute",
          SQLDescribeCol(stmt, 2, name, sizeof name, &nameLength, &type, &size, &digits, &nullable), SQL_SUCCESS);
    check("its name", strcmp((const char*)name, "v"), 0);
    check("its type", type, SQL_VARCHAR);
    check("its size", (long long)size, 10);
    check("execute SELECT", SQLExecute(stmt), SQL_SUCCESS);
    check("close", SQLCloseCursor(stmt), SQL_SUCCESS);
    check("execute SELECT again", SQLExecute(stmt), SQL_SUCCESS);
    /* One result only: SQLMoreResults closes the cursor and keeps the preparation. */
    check("SQLMoreResults after the query", SQLMoreResults(stmt), SQL_NO_DATA);
    check("execute SELECT after it", SQLExecute(stmt), SQL_SUCCESS);
    check("prepare with the cursor open", SQLPrepare(stmt, (SQLCHAR*)query, SQL_NTS), SQL_ERROR);
    check("is 24000", strcmp(state(stmt), "24000"), 0);
    check("close", SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);

    /* The server refuses the text at SQLPrepare; the statement keeps no preparation. */
    check("prepare a missing table", SQLPrepare(stmt, (SQLCHAR*)"SELECT * FROM missing", SQL_NTS), SQL_ERROR);
    check("is 42S02", strcmp(state(stmt), "42S02"), 0);
    check("execute after the failure", SQLExecute(stmt), SQL_ERROR);
    check("is HY010", strcmp(state(stmt), "HY010"), 0);

    /* Column sizes as ODBC gives them by type, for a prepared and a directly executed query:
     * digits for numbers, characters for dates and times. */
    run(stmt,
        "CREATE TABLE sizes (i INTEGER, s SMALLINT, r SMALLFLOAT, b BOOLEAN, d DATE, "
        "ts DATETIME YEAR TO SECOND, n DECIMAL(8,3), c CHAR(7))");
    static const struct {
        SQLSMALLINT type;
        SQLULEN size;
        SQLSMALLINT digits;
    } sizes[] = {{SQL_INTEGER, 10, 0},   {SQL_SMALLINT, 5, 0},        {SQL_REAL, 24, 0},   {SQL_BIT, 1, 0},
                 {SQL_TYPE_DATE, 10, 0}, {SQL_TYPE_TIMESTAMP, 19, 0}, {SQL_DECIMAL, 8, 3}, {SQL_CHAR, 7, 0}};
    for (int direct = 0; direct < 2; ++direct) {
        const char* sizesQuery = "SELECT * FROM sizes";
        check(direct ? "execute the sizes query" : "prepare the sizes query",
              direct ? SQLExecDirect(stmt, (SQLCHAR*)sizesQuery, SQL_NTS)
                     : SQLPrepare(stmt, (SQLCHAR*)sizesQuery, SQL_NTS),
              SQL_SUCCESS);
        for (SQLUSMALLINT k = 0; k < sizeof sizes / sizeof sizes[0]; ++k) {
            size = 0;
            digits = -1;
            check("describe a sized column",
                  SQLDescribeCol(stmt, (SQLUSMALLINT)(k + 1), name, sizeof name, &nameLength, &type, &size, &digits,
                                 &nullable),
                  SQL_SUCCESS);
            check(name[0] ? (const char*)name : "?", type, sizes[k].type);
            check("its column size", (long long)size, (long long)sizes[k].size);
            check("its decimal digits", digits, sizes[k].digits);
        }
        check("close", SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    }
    run(stmt, "DROP TABLE sizes");

    run(stmt, "DROP TABLE t");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures)
        return 1;
    puts("prepare: all checks passed");
    return 0;
}
