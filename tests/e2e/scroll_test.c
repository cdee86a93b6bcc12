/* Scrollable cursors through the driver manager against the test server (odbc-env.sh --server):
 * a static cursor, on the server's scroll cursor and over the rows spooled for a SELECT with a
 * TEXT column, moves first, last, absolute (from either end), relative and prior, and reports no
 * data beyond the end; a keyset-driven cursor shows a row another connection deleted as
 * SQL_ROW_DELETED and a row it changed with its new value, and one over a query with a marker
 * keys the rows its parameter selects. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "e2e_support.h"

static void report(SQLHSTMT stmt, const char* what)
{
    SQLCHAR state[6] = "", text[512] = "";
    SQLINTEGER native = 0;
    SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, text, sizeof text, NULL);
    fprintf(stderr, "FAIL: %s: [%s] %s\n", what, state, text);
    ++failures;
}

static void run(SQLHDBC dbc, const char* text)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (!ok(SQLExecDirect(stmt, (SQLCHAR*)text, SQL_NTS)))
        report(stmt, text);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

int main(void)
{
    SQLHENV env = odbc3Environment();
    SQLHDBC dbc = connectTo(env);
    run(dbc, "CREATE TABLE s (k INTEGER, v VARCHAR(10), t TEXT)");
    for (int k = 1; k <= 10; ++k) {
        char text[96];
        snprintf(text, sizeof text, "INSERT INTO s VALUES (%d, 'v%d', NULL)", k, k);
        run(dbc, text);
    }

    /* The same moves on the server's scroll cursor and on the spooled rows. */
    static const char* const queries[] = {"SELECT k, v FROM s ORDER BY k", "SELECT k, t FROM s ORDER BY k"};
    static const struct {
        SQLSMALLINT orientation;
        SQLLEN offset;
        SQLRETURN rc;
        SQLINTEGER k;
    } moves[] = {
        {SQL_FETCH_FIRST, 0, SQL_SUCCESS, 1},     {SQL_FETCH_LAST, 0, SQL_SUCCESS, 10},
        {SQL_FETCH_ABSOLUTE, 4, SQL_SUCCESS, 4},  {SQL_FETCH_RELATIVE, 3, SQL_SUCCESS, 7},
        {SQL_FETCH_PRIOR, 0, SQL_SUCCESS, 6},     {SQL_FETCH_NEXT, 0, SQL_SUCCESS, 7},
        {SQL_FETCH_ABSOLUTE, -2, SQL_SUCCESS, 9}, {SQL_FETCH_ABSOLUTE, 11, SQL_NO_DATA, 0},
        {SQL_FETCH_PRIOR, 0, SQL_SUCCESS, 10},    {SQL_FETCH_RELATIVE, -9, SQL_SUCCESS, 1},
        {SQL_FETCH_PRIOR, 0, SQL_NO_DATA, 0},     {SQL_FETCH_NEXT, 0, SQL_SUCCESS, 1},
    };
    for (size_t q = 0; q < sizeof queries / sizeof queries[0]; ++q) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_STATIC, 0);
        if (!ok(SQLExecDirect(stmt, (SQLCHAR*)queries[q], SQL_NTS))) {
            report(stmt, queries[q]);
            continue;
        }
        SQLINTEGER k = 0;
        SQLLEN indicator = 0;
        SQLBindCol(stmt, 1, SQL_C_SLONG, &k, sizeof k, &indicator);
        for (size_t i = 0; i < sizeof moves / sizeof moves[0]; ++i) {
            char what[160];
            snprintf(what, sizeof what, "%s: move %zu", queries[q], i + 1);
            k = -1;
            const SQLRETURN rc = SQLFetchScroll(stmt, moves[i].orientation, moves[i].offset);
            if (rc != moves[i].rc) {
                report(stmt, what);
                continue;
            }
            if (rc == SQL_SUCCESS)
                check(what, k, moves[i].k);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }

    /* A keyset-driven cursor reads each row again: a second connection deletes row 5 and
     * changes row 6 after the keyset was read. */
    SQLHSTMT keyed = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &keyed);
    SQLSetStmtAttr(keyed, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_KEYSET_DRIVEN, 0);
    SQLULEN type = 0; /* an SQLULEN attribute: 8 bytes on 64-bit */
    SQLGetStmtAttr(keyed, SQL_ATTR_CURSOR_TYPE, &type, sizeof type, NULL);
    check("the keyset-driven cursor type is taken", type, SQL_CURSOR_KEYSET_DRIVEN);
    SQLSetStmtAttr(keyed, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)3, 0);
    SQLUSMALLINT statuses[3] = {99, 99, 99};
    SQLULEN fetched = 0;
    SQLSetStmtAttr(keyed, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
    SQLSetStmtAttr(keyed, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    if (!ok(SQLExecDirect(keyed, (SQLCHAR*)"SELECT k, v FROM s ORDER BY k", SQL_NTS)))
        report(keyed, "the keyset-driven SELECT");
    SQLINTEGER ks[3] = {0, 0, 0};
    SQLCHAR vs[3][11];
    SQLLEN kInd[3], vInd[3];
    SQLBindCol(keyed, 1, SQL_C_SLONG, ks, sizeof ks[0], kInd);
    SQLBindCol(keyed, 2, SQL_C_CHAR, vs, sizeof vs[0], vInd);

    SQLHDBC other = connectTo(env);
    run(other, "DELETE FROM s WHERE k = 5");
    run(other, "UPDATE s SET v = 'changed' WHERE k = 6");
    if (!ok(SQLFetchScroll(keyed, SQL_FETCH_ABSOLUTE, 4)))
        report(keyed, "rows 4 to 6");
    check("rows fetched", (long long)fetched, 3);
    check("row 4", statuses[0], SQL_ROW_SUCCESS);
    check("row 5, deleted by the other connection", statuses[1], SQL_ROW_DELETED);
    check("row 6", statuses[2], SQL_ROW_SUCCESS);
    check("row 4's key", ks[0], 4);
    check("row 6's key", ks[2], 6);
    check("row 6's new value", strcmp((const char*)vs[2], "changed"), 0);
    SQLFreeHandle(SQL_HANDLE_STMT, keyed);

    /* A keyset over a query with a marker stays keyset-driven: the keyset query takes the
     * parameter, and a row deleted since shows as deleted. */
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &keyed);
    SQLSetStmtAttr(keyed, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_KEYSET_DRIVEN, 0);
    SQLSetStmtAttr(keyed, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)3, 0);
    SQLSetStmtAttr(keyed, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
    SQLSetStmtAttr(keyed, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLINTEGER above = 6;
    SQLBindParameter(keyed, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &above, 0, NULL);
    check("the keyed SELECT with a marker",
          SQLExecDirect(keyed, (SQLCHAR*)"SELECT k, v FROM s WHERE k > ? ORDER BY k", SQL_NTS), SQL_SUCCESS);
    type = 0;
    SQLGetStmtAttr(keyed, SQL_ATTR_CURSOR_TYPE, &type, sizeof type, NULL);
    check("its cursor stays keyset-driven", type, SQL_CURSOR_KEYSET_DRIVEN);
    SQLBindCol(keyed, 1, SQL_C_SLONG, ks, sizeof ks[0], kInd);
    run(other, "DELETE FROM s WHERE k = 8");
    fetched = 0;
    if (!ok(SQLFetchScroll(keyed, SQL_FETCH_FIRST, 0)))
        report(keyed, "rows 7 to 9");
    check("rows fetched", (long long)fetched, 3);
    check("row 7's key", ks[0], 7);
    check("row 8, deleted by the other connection", statuses[1], SQL_ROW_DELETED);
    check("row 9's key", ks[2], 9);
    check("the last rowset", SQLFetchScroll(keyed, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
    check("its one row", (long long)fetched, 1);
    check("row 10's key", ks[0], 10);
    check("past the keyset", SQLFetchScroll(keyed, SQL_FETCH_NEXT, 0), SQL_NO_DATA);
    SQLFreeHandle(SQL_HANDLE_STMT, keyed);

    SQLDisconnect(other);
    SQLFreeHandle(SQL_HANDLE_DBC, other);
    run(dbc, "DROP TABLE s");
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures)
        fprintf(stderr, "%d failures\n", failures);
    return failures ? 1 : 0;
}
