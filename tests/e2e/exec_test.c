/* Statements executed through the driver manager against the test server (odbc-env.sh
 * --server), as an ODBC 3 application: SQLExecDirect of CREATE TABLE, INSERT, UPDATE and DELETE,
 * SQLRowCount after each change, SQL_NO_DATA for a change that touched no row, and a missing
 * table reported as 42S02 with the server's sqlcode and its text naming the table. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "e2e_support.h"

int main(void)
{
    SQLHENV env = odbc3Environment();
    SQLHDBC dbc = connectTo(env);
    static const SQLUSMALLINT offered[] = {SQL_API_SQLEXECDIRECT, SQL_API_SQLEXECUTE, SQL_API_SQLROWCOUNT};
    for (size_t i = 0; i < sizeof offered / sizeof offered[0]; ++i) {
        SQLUSMALLINT supported = 0;
        SQLGetFunctions(dbc, offered[i], &supported);
        check("SQLGetFunctions offers the execution function", supported, SQL_TRUE);
    }

    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    /* The steps share one table, so their order fixes the counts: after keys 1, 2 and 3 go in, k >
       1 matches two rows and k > 7 none, and deleting key 2 leaves two rows for the unconditional
       DELETE. */
    static const struct {
        const char* text;
        SQLRETURN rc;
        SQLLEN rows;
    } steps[] = {
        {"CREATE TABLE t (k INTEGER, v VARCHAR(10))", SQL_SUCCESS, 0},
        {"INSERT INTO t VALUES (1, 'a')", SQL_SUCCESS, 1},
        {"INSERT INTO t VALUES (2, 'b')", SQL_SUCCESS, 1},
        {"INSERT INTO t VALUES (3, 'c')", SQL_SUCCESS, 1},
        {"UPDATE t SET v = 'x' WHERE k > 1", SQL_SUCCESS, 2},
        {"UPDATE t SET v = 'y' WHERE k > 7", SQL_NO_DATA, 0},
        {"DELETE FROM t WHERE k = 2", SQL_SUCCESS, 1},
        {"DELETE FROM t", SQL_SUCCESS, 2},
        {"DROP TABLE t", SQL_SUCCESS, 0},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)steps[i].text, SQL_NTS);
        /* The match is exact: SQL_SUCCESS_WITH_INFO fails a step that expects SQL_SUCCESS. A
           mismatch is counted here and the row count skipped, but the later steps still run. */
        if (rc != steps[i].rc) {
            SQLCHAR state[6] = "", text[512] = "";
            SQLINTEGER native = 0;
            SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, text, sizeof text, NULL);
            fprintf(stderr, "FAIL: %s: rc %d, [%s] %s\n", steps[i].text, rc, state, text);
            ++failures;
            continue;
        }
        /* Neither -2 nor -99 is an expected count, so a call that succeeds without writing rows
           shows as -2 and a failed call as -99. */
        SQLLEN rows = -2;
        check(steps[i].text, ok(SQLRowCount(stmt, &rows)) ? (long long)rows : -99, steps[i].rows);
    }

    /* The record has to be read before the statement is used again, because the next call on the
       handle clears its diagnostics. */
    check("a missing table", SQLExecDirect(stmt, (SQLCHAR*)"DELETE FROM missing", SQL_NTS), SQL_ERROR);
    SQLCHAR state[6] = "", text[512] = "";
    SQLINTEGER native = 0;
    check("its record", SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, text, sizeof text, NULL), SQL_SUCCESS);
    /* strcmp gives 0 for equal strings, so 0 is the expected value. */
    check("its SQLSTATE is 42S02", strcmp((const char*)state, "42S02"), 0);
    check("its native error", native, -206);
    if (!strstr((const char*)text, "missing")) {
        fprintf(stderr, "FAIL: the text does not name the table: %s\n", text);
        ++failures;
    }

    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    /* A connection handle can be freed only once it is disconnected, and the environment only
       after its connections are gone. */
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    /* Failed checks only add to the counter, so one run reports them all before the exit status is
       decided here. */
    if (failures)
        return 1;
    puts("execution: all checks passed");
    return 0;
}
