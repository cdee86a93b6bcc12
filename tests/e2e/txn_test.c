/* Transactions through the driver manager against the test server (odbc-env.sh --server), as an
 * ODBC 3 application with two connections. A row is looked for by an UPDATE that changes it to
 * itself: 1 row when the row is there, SQL_NO_DATA when it is not. Manual commit: a rolled-back
 * INSERT is gone, a committed one is seen by the other connection, switching autocommit on inside
 * a transaction commits it (01000), and a cursor fetched halfway fetches the rest after a commit
 * and after a rollback. Under autocommit on a database that starts its transactions itself, a
 * statement is committed although two idle statement handles stay allocated on its connection.
 * Last, the server is killed with a transaction open: SQLEndTran fails with 08007, the
 * connection reads dead and SQLDisconnect succeeds. */
#include <signal.h>
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "e2e_support.h"

static SQLCHAR lastText[512];

static void state(SQLSMALLINT type, SQLHANDLE handle, SQLCHAR out[6])
{
    SQLINTEGER native = 0;
    out[0] = 0;
    lastText[0] = 0;
    SQLGetDiagRec(type, handle, 1, out, &native, lastText, sizeof lastText, NULL);
}

/* Runs one statement on a statement handle of its own and answers its return code; an error is
 * printed with its state. */
static SQLRETURN run(SQLHDBC dbc, const char* text)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)text, SQL_NTS);
    if (rc == SQL_ERROR) {
        SQLCHAR s[6];
        state(SQL_HANDLE_STMT, stmt, s);
        fprintf(stderr, "note: %s: [%s] %s\n", text, s, lastText);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rc;
}

/* 1 when the row with key k is in table t as `dbc` sees it, 0 when not, -1 on an error. */
static int present(SQLHDBC dbc, const char* table, int k)
{
    char text[128];
    snprintf(text, sizeof text, "UPDATE %s SET k = k WHERE k = %d", table, k);
    const SQLRETURN rc = run(dbc, text);
    return rc == SQL_SUCCESS ? 1 : rc == SQL_NO_DATA ? 0 : -1;
}

static void manualCommit(SQLHENV env)
{
    SQLHDBC one = connectToDatabase(env, "testdb"), two = connectToDatabase(env, "testdb");
    check("CREATE TABLE", run(one, "CREATE TABLE t (k INTEGER)"), SQL_SUCCESS);
    check("SQLEndTran under autocommit", SQLEndTran(SQL_HANDLE_DBC, one, SQL_COMMIT), SQL_SUCCESS);

    check("autocommit off", SQLSetConnectAttr(one, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0),
          SQL_SUCCESS);
    check("SQLEndTran before any work", SQLEndTran(SQL_HANDLE_DBC, one, SQL_ROLLBACK), SQL_SUCCESS);
    check("INSERT 1", run(one, "INSERT INTO t VALUES (1)"), SQL_SUCCESS);
    check("row 1 inside its transaction", present(one, "t", 1), 1);
    check("ROLLBACK", SQLEndTran(SQL_HANDLE_DBC, one, SQL_ROLLBACK), SQL_SUCCESS);
    check("row 1 after the rollback", present(one, "t", 1), 0);

    check("INSERT 2", run(one, "INSERT INTO t VALUES (2)"), SQL_SUCCESS);
    check("COMMIT", SQLEndTran(SQL_HANDLE_DBC, one, SQL_COMMIT), SQL_SUCCESS);
    check("row 2 seen by the second connection", present(two, "t", 2), 1);

    check("INSERT 3", run(one, "INSERT INTO t VALUES (3)"), SQL_SUCCESS);
    const SQLRETURN on = SQLSetConnectAttr(one, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
    check("autocommit on inside the transaction", on, SQL_SUCCESS_WITH_INFO);
    SQLCHAR s[6];
    state(SQL_HANDLE_DBC, one, s);
    check("its warning is 01000", strcmp((const char*)s, "01000"), 0);
    check("row 3 seen by the second connection", present(two, "t", 3), 1);
    check("nothing left to end", SQLEndTran(SQL_HANDLE_DBC, one, SQL_COMMIT), SQL_SUCCESS);

    check("DROP TABLE", run(one, "DROP TABLE t"), SQL_SUCCESS);
    check("disconnect one", SQLDisconnect(one), SQL_SUCCESS);
    check("disconnect two", SQLDisconnect(two), SQL_SUCCESS);
    SQLFreeHandle(SQL_HANDLE_DBC, one);
    SQLFreeHandle(SQL_HANDLE_DBC, two);
}

static void ansiAutocommit(SQLHENV env)
{
    SQLHDBC one = connectToDatabase(env, "ansidb"), two = connectToDatabase(env, "ansidb");
    check("CREATE TABLE in ansidb", run(one, "CREATE TABLE a (k INTEGER)"), SQL_SUCCESS);
    SQLHSTMT idle[2] = {SQL_NULL_HSTMT, SQL_NULL_HSTMT};
    SQLAllocHandle(SQL_HANDLE_STMT, one, &idle[0]);
    SQLAllocHandle(SQL_HANDLE_STMT, one, &idle[1]);
    check("INSERT with two idle handles", run(one, "INSERT INTO a VALUES (7)"), SQL_SUCCESS);
    check("the row is committed for the second connection", present(two, "a", 7), 1);
    SQLFreeHandle(SQL_HANDLE_STMT, idle[0]);
    SQLFreeHandle(SQL_HANDLE_STMT, idle[1]);

    /* Manual commit: the database opens its transaction itself, SQLEndTran still commits. */
    check("autocommit off", SQLSetConnectAttr(one, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0),
          SQL_SUCCESS);
    check("INSERT 8", run(one, "INSERT INTO a VALUES (8)"), SQL_SUCCESS);
    check("ROLLBACK", SQLEndTran(SQL_HANDLE_DBC, one, SQL_ROLLBACK), SQL_SUCCESS);
    check("row 8 after the rollback", present(one, "a", 8), 0);
    check("INSERT 9", run(one, "INSERT INTO a VALUES (9)"), SQL_SUCCESS);
    check("COMMIT", SQLEndTran(SQL_HANDLE_DBC, one, SQL_COMMIT), SQL_SUCCESS);
    check("row 9 seen by the second connection", present(two, "a", 9), 1);
    check("autocommit on", SQLSetConnectAttr(one, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0), SQL_SUCCESS);

    check("DROP TABLE", run(one, "DROP TABLE a"), SQL_SUCCESS);
    check("disconnect one", SQLDisconnect(one), SQL_SUCCESS);
    check("disconnect two", SQLDisconnect(two), SQL_SUCCESS);
    SQLFreeHandle(SQL_HANDLE_DBC, one);
    SQLFreeHandle(SQL_HANDLE_DBC, two);
}

/* Hold cursors: a cursor fetched halfway goes on fetching after the transaction ends, by
 * commit or by rollback (SQL_CB_PRESERVE). */
static void cursorSurvives(SQLHENV env)
{
    SQLHDBC dbc = connectToDatabase(env, "testdb");
    check("CREATE TABLE", run(dbc, "CREATE TABLE c (k INTEGER)"), SQL_SUCCESS);
    check("INSERT", run(dbc, "INSERT INTO c VALUES (1)"), SQL_SUCCESS);
    check("INSERT", run(dbc, "INSERT INTO c VALUES (2)"), SQL_SUCCESS);
    check("INSERT", run(dbc, "INSERT INTO c VALUES (3)"), SQL_SUCCESS);
    check("INSERT", run(dbc, "INSERT INTO c VALUES (4)"), SQL_SUCCESS);
    SQLUSMALLINT behaviour = 99;
    SQLGetInfo(dbc, SQL_CURSOR_COMMIT_BEHAVIOR, &behaviour, sizeof behaviour, NULL);
    check("the commit behaviour is PRESERVE", behaviour, SQL_CB_PRESERVE);
    check("autocommit off", SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0),
          SQL_SUCCESS);
    static const SQLSMALLINT ends[] = {SQL_COMMIT, SQL_ROLLBACK};
    for (size_t i = 0; i < sizeof ends / sizeof ends[0]; ++i) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        SQLINTEGER k = 0;
        SQLLEN indicator = 0;
        check("SELECT", SQLExecDirect(stmt, (SQLCHAR*)"SELECT k FROM c ORDER BY k", SQL_NTS), SQL_SUCCESS);
        SQLBindCol(stmt, 1, SQL_C_LONG, &k, sizeof k, &indicator);
        check("first fetch", SQLFetch(stmt), SQL_SUCCESS);
        check("first row", k, 1);
        check("second fetch", SQLFetch(stmt), SQL_SUCCESS);
        check("second row", k, 2);
        check("the end of the transaction", SQLEndTran(SQL_HANDLE_DBC, dbc, ends[i]), SQL_SUCCESS);
        check("third fetch after it", SQLFetch(stmt), SQL_SUCCESS);
        check("third row", k, 3);
        check("fourth fetch", SQLFetch(stmt), SQL_SUCCESS);
        check("fourth row", k, 4);
        check("the end of the rows", SQLFetch(stmt), SQL_NO_DATA);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    check("autocommit on", SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0), SQL_SUCCESS);
    check("DROP TABLE", run(dbc, "DROP TABLE c"), SQL_SUCCESS);
    check("disconnect", SQLDisconnect(dbc), SQL_SUCCESS);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

static SQLUINTEGER dead(SQLHDBC dbc)
{
    SQLUINTEGER value = 99;
    SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &value, 0, NULL);
    return value;
}

static void killedServer(SQLHENV env)
{
    SQLHDBC dbc = connectToDatabase(env, "testdb");
    check("CREATE TABLE", run(dbc, "CREATE TABLE k (k INTEGER)"), SQL_SUCCESS);
    check("autocommit off", SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0),
          SQL_SUCCESS);
    check("INSERT", run(dbc, "INSERT INTO k VALUES (1)"), SQL_SUCCESS);
    check("alive with the transaction open", dead(dbc), SQL_CD_FALSE);
    if (kill((pid_t)atol(getenv("TZ_SERVER_PID")), SIGTERM) != 0) {
        fprintf(stderr, "FAIL: the server could not be killed\n");
        ++failures;
        return;
    }
    /* The server closes its connections as it stops. */
    const struct timespec pause = {0, 10 * 1000 * 1000};
    for (int i = 0; i < 1000 && dead(dbc) != SQL_CD_TRUE; ++i)
        nanosleep(&pause, NULL);
    check("dead once the server is gone", dead(dbc), SQL_CD_TRUE);
    check("SQLEndTran", SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_ERROR);
    SQLCHAR s[6];
    state(SQL_HANDLE_DBC, dbc, s);
    check("its state is 08007", strcmp((const char*)s, "08007"), 0);
    const SQLRETURN rc = SQLDisconnect(dbc);
    check("SQLDisconnect succeeds", rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO, 1);
    check("the handle is freed", SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
}

int main(void)
{
    SQLHENV env = odbc3Environment();
    manualCommit(env);
    ansiAutocommit(env);
    cursorSurvives(env);
    killedServer(env);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures)
        return 1;
    puts("transactions: all checks passed");
    return 0;
}
