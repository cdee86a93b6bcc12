/* Distributed transactions through the driver manager: two connections, to the databases testdb
 * and utf8db of one test server, enlisted with SQL_ATTR_ENLIST_IN_DTC in transactions of the
 * test coordinator (argv[1], written into the driver's odbcinst.ini section first). Commit
 * makes both inserts visible and abort neither; a read-only branch is over at its prepare and
 * a single branch commits in one phase. Without the coordinator setting the enlistment is
 * "not available" (mode no-coordinator); a change before the coordinator finished times out
 * with 25000; a branch the server refuses to start (a duplicate id) fails the enlistment and is
 * cleaned up. In mode prepare-fails the server refuses the first XA prepare: the coordinator
 * aborts both branches and neither insert is seen. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "coordinator/testcoordinator.h"
#include "e2e_support.h"

static SQLCHAR lastState[6];
static SQLCHAR lastText[1024];

/* The SQLSTATE of the first record and every record's text, one after the other. */
static void diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    lastState[0] = 0;
    lastText[0] = 0;
    size_t used = 0;
    for (SQLSMALLINT i = 1; used + 1 < sizeof lastText; ++i) {
        SQLCHAR state[6];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!ok(SQLGetDiagRec(type, handle, i, state, &native, lastText + used, (SQLSMALLINT)(sizeof lastText - used),
                              &length)))
            break;
        if (i == 1)
            memcpy(lastState, state, sizeof lastState);
        used += strlen((char*)lastText + used);
        if (used + 2 < sizeof lastText) {
            lastText[used++] = '\n';
            lastText[used] = 0;
        }
    }
}

static SQLRETURN run(SQLHDBC dbc, const char* text)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)text, SQL_NTS);
    if (rc == SQL_ERROR) {
        diagnostics(SQL_HANDLE_STMT, stmt);
        fprintf(stderr, "note: %s: [%s] %s\n", text, lastState, lastText);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rc;
}

/* The number of rows of t with key k, as `dbc` sees them; -1 on an error. */
static long count(SQLHDBC dbc, const char* table, int k)
{
    char text[128];
    snprintf(text, sizeof text, "SELECT COUNT(*) FROM %s WHERE k = %d", table, k);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLINTEGER n = -1;
    SQLLEN indicator = 0;
    if (!ok(SQLExecDirect(stmt, (SQLCHAR*)text, SQL_NTS)) || !ok(SQLFetch(stmt)) ||
        !ok(SQLGetData(stmt, 1, SQL_C_SLONG, &n, 0, &indicator)))
        n = -1;
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return n;
}

static SQLRETURN enlist(SQLHDBC dbc, TzTestTransaction* transaction)
{
    const SQLRETURN rc = SQLSetConnectAttr(dbc, SQL_ATTR_ENLIST_IN_DTC, transaction, SQL_IS_POINTER);
    if (rc == SQL_ERROR)
        diagnostics(SQL_HANDLE_DBC, dbc);
    return rc;
}

static SQLRETURN leave(SQLHDBC dbc)
{
    const SQLRETURN rc = SQLSetConnectAttr(dbc, SQL_ATTR_ENLIST_IN_DTC, (SQLPOINTER)SQL_DTC_DONE, SQL_IS_UINTEGER);
    if (rc == SQL_ERROR)
        diagnostics(SQL_HANDLE_DBC, dbc);
    return rc;
}

static void checkText(const char* what, const char* needle)
{
    if (!strstr((const char*)lastText, needle)) {
        fprintf(stderr, "FAIL: %s: \"%s\" not in:\n%s\n", what, needle, lastText);
        ++failures;
    }
}

static void nameCoordinator(const char* library)
{
    char path[1024];
    snprintf(path, sizeof path, "%s/odbcinst.ini", getenv("TZ_E2E_WORK"));
    FILE* ini = fopen(path, "a");
    if (!ini) {
        fprintf(stderr, "FAIL: cannot write %s\n", path);
        exit(1);
    }
    fprintf(ini, "TransactionCoordinator=%s\n", library);
    fclose(ini);
}

/* Two connections in one transaction: commit shows both rows, abort neither; with the
 * server refusing the first prepare, the commit ends in an abort. */
static void twoConnections(SQLHENV env, int prepareFails)
{
    SQLHDBC one = connectToDatabase(env, "testdb"), two = connectToDatabase(env, "utf8db");
    SQLHDBC reader = connectToDatabase(env, "testdb"), utf8Reader = connectToDatabase(env, "utf8db");
    check("create t1", run(one, "CREATE TABLE t1 (k INTEGER)"), SQL_SUCCESS);
    check("create t2", run(two, "CREATE TABLE t2 (k INTEGER)"), SQL_SUCCESS);

    TzTestTransaction* t = tzTestBegin();
    check("enlist one", enlist(one, t), SQL_SUCCESS);
    check("enlist two", enlist(two, t), SQL_SUCCESS);
    check("insert t1", run(one, "INSERT INTO t1 VALUES (1)"), SQL_SUCCESS);
    check("insert t2", run(two, "INSERT INTO t2 VALUES (1)"), SQL_SUCCESS);
    SQLPOINTER current = NULL;
    check("transaction read back", ok(SQLGetConnectAttr(one, SQL_ATTR_ENLIST_IN_DTC, &current, 0, NULL)), 1);
    check("it is the transaction", current == (SQLPOINTER)t, 1);
    if (prepareFails) {
        check("commit ends in an abort", tzTestCommit(t, 0), TZ_TEST_ABORTED);
        /* The two prepares run at once: either may be the first the server sees. */
        const TzResult p0 = tzTestPrepareResult(t, 0), p1 = tzTestPrepareResult(t, 1);
        check("one prepare refused, the other prepared",
              (p0 == TZ_XACT_E_RM_FAILURE && p1 == TZ_S_OK) || (p0 == TZ_S_OK && p1 == TZ_XACT_E_RM_FAILURE), 1);
        check("abort one", tzTestFinishResult(t, 0), TZ_S_OK);
        check("abort two", tzTestFinishResult(t, 1), TZ_S_OK);
    } else {
        check("commit", tzTestCommit(t, 0), TZ_TEST_COMMITTED);
        check("prepare one", tzTestPrepareResult(t, 0), TZ_S_OK);
        check("prepare two", tzTestPrepareResult(t, 1), TZ_S_OK);
        check("commit one", tzTestFinishResult(t, 0), TZ_S_OK);
        check("commit two", tzTestFinishResult(t, 1), TZ_S_OK);
    }
    check("leave one", leave(one), SQL_SUCCESS);
    check("leave two", leave(two), SQL_SUCCESS);
    tzTestEnd(t);
    const long expected = prepareFails ? 0 : 1;
    check("t1 row 1", count(reader, "t1", 1), expected);
    check("t2 row 1", count(utf8Reader, "t2", 1), expected);
    if (prepareFails)
        goto done;

    /* A second transaction on the same connections reuses their resource managers. */
    t = tzTestBegin();
    check("enlist one again", enlist(one, t), SQL_SUCCESS);
    check("enlist two again", enlist(two, t), SQL_SUCCESS);
    check("insert t1 2", run(one, "INSERT INTO t1 VALUES (2)"), SQL_SUCCESS);
    check("insert t2 2", run(two, "INSERT INTO t2 VALUES (2)"), SQL_SUCCESS);
    check("abort", tzTestAbort(t), TZ_TEST_ABORTED);
    check("abort one", tzTestFinishResult(t, 0), TZ_S_OK);
    check("abort two", tzTestFinishResult(t, 1), TZ_S_OK);
    check("leave one", leave(one), SQL_SUCCESS);
    check("leave two", leave(two), SQL_SUCCESS);
    tzTestEnd(t);
    check("t1 row 2", count(reader, "t1", 2), 0);
    check("t2 row 2", count(utf8Reader, "t2", 2), 0);
    /* The connections work on their own again. */
    check("local insert", run(one, "INSERT INTO t1 VALUES (3)"), SQL_SUCCESS);
    check("t1 row 3", count(reader, "t1", 3), 1);

    /* A branch without work is over at its prepare; one branch alone commits in one phase. */
    t = tzTestBegin();
    check("enlist read-only", enlist(one, t), SQL_SUCCESS);
    check("commit read-only", tzTestCommit(t, 0), TZ_TEST_COMMITTED);
    check("prepare read-only", tzTestPrepareResult(t, 0), TZ_XACT_S_READONLY);
    check("no second phase", tzTestFinishResult(t, 0), 1);
    check("usable at once", count(one, "t1", 3), 1);
    check("leave read-only", leave(one), SQL_SUCCESS);
    tzTestEnd(t);
    t = tzTestBegin();
    check("enlist single", enlist(one, t), SQL_SUCCESS);
    check("insert single", run(one, "INSERT INTO t1 VALUES (4)"), SQL_SUCCESS);
    check("commit single", tzTestCommit(t, 1), TZ_TEST_COMMITTED);
    check("single-phase prepare", tzTestPrepareResult(t, 0), TZ_S_OK);
    check("single-phase commit", tzTestFinishResult(t, 0), TZ_S_OK);
    check("leave single", leave(one), SQL_SUCCESS);
    tzTestEnd(t);
    check("t1 row 4", count(reader, "t1", 4), 1);

    /* The server refuses a second branch of the same id: 907 then 900, the resource manager
     * given up; the first branch is unharmed. */
    t = tzTestBegin();
    check("enlist first", enlist(one, t), SQL_SUCCESS);
    tzTestFailNext("reuseLastXid", 0);
    check("duplicate branch", enlist(two, t), SQL_ERROR);
    check("its state", strcmp((char*)lastState, "HY000"), 0);
    checkText("xa_start failed", "The XA transaction branch could not be started.");
    checkText("then the enlistment", "The distributed transaction could not be joined or left.");
    check("not enlisted", ok(SQLGetConnectAttr(two, SQL_ATTR_ENLIST_IN_DTC, &current, 0, NULL)) && !current, 1);
    check("abort first", tzTestAbort(t), TZ_TEST_ABORTED);
    check("leave first", leave(one), SQL_SUCCESS);
    tzTestEnd(t);
    /* The connection that failed opens a resource manager anew and enlists. */
    t = tzTestBegin();
    check("enlist after the failure", enlist(two, t), SQL_SUCCESS);
    check("insert t2 5", run(two, "INSERT INTO t2 VALUES (5)"), SQL_SUCCESS);
    check("commit after the failure", tzTestCommit(t, 0), TZ_TEST_COMMITTED);
    check("leave after the failure", leave(two), SQL_SUCCESS);
    tzTestEnd(t);
    check("t2 row 5", count(utf8Reader, "t2", 5), 1);

done:
    check("disconnect one", ok(SQLDisconnect(one)), 1);
    check("disconnect two", ok(SQLDisconnect(two)), 1);
    SQLDisconnect(reader);
    SQLDisconnect(utf8Reader);
    SQLFreeHandle(SQL_HANDLE_DBC, one);
    SQLFreeHandle(SQL_HANDLE_DBC, two);
    SQLFreeHandle(SQL_HANDLE_DBC, reader);
    SQLFreeHandle(SQL_HANDLE_DBC, utf8Reader);
    /* The disconnects gave every resource manager back, and with it every open string. */
    check("open strings held", tzTestOpenStrings(), 0);
}

/* A change of enlistment waits for the coordinator to finish, for EnlistRetryTimeout seconds. */
static void retryTimeout(SQLHENV env)
{
    char in[512];
    snprintf(in, sizeof in, "DSN=%s;UID=informix;PWD=informix;EnlistRetryTimeout=1", getenv("TZ_DSN"));
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!ok(SQLDriverConnect(dbc, NULL, (SQLCHAR*)in, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT))) {
        fprintf(stderr, "FAIL: connect with EnlistRetryTimeout\n");
        exit(1);
    }
    TzTestTransaction* t = tzTestBegin();
    check("enlist", enlist(dbc, t), SQL_SUCCESS);
    check("leave before the end", leave(dbc), SQL_ERROR);
    check("times out", strcmp((char*)lastState, "25000"), 0);
    check("disconnect refused", SQLDisconnect(dbc), SQL_ERROR);
    check("abort", tzTestAbort(t), TZ_TEST_ABORTED);
    check("leave after the end", leave(dbc), SQL_SUCCESS);
    tzTestEnd(t);
    check("disconnect", ok(SQLDisconnect(dbc)), 1);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: xa_test COORDINATOR no-coordinator|transactions|prepare-fails\n");
        return 2;
    }
    const char* mode = argv[2];
    /* The setting goes in before the first connection reads the driver's section. */
    if (strcmp(mode, "no-coordinator") != 0)
        nameCoordinator(argv[1]);
    SQLHENV env = odbc3Environment();
    if (strcmp(mode, "no-coordinator") == 0) {
        /* No coordinator named: the enlistment is refused as "not available", and again at
         * the next try. */
        SQLHDBC dbc = connectTo(env);
        TzTestTransaction* t = tzTestBegin();
        for (int i = 0; i < 2; ++i) {
            check("no coordinator", enlist(dbc, t), SQL_ERROR);
            check("its state", strcmp((char*)lastState, "HY000"), 0);
            checkText("no coordinator", "The transaction coordinator is not available.");
        }
        tzTestEnd(t);
        check("still usable", run(dbc, "SELECT 1 FROM systables WHERE tabid = 1"), SQL_SUCCESS);
        check("disconnect", ok(SQLDisconnect(dbc)), 1);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    } else {
        const int prepareFails = strcmp(mode, "prepare-fails") == 0;
        twoConnections(env, prepareFails);
        if (!prepareFails)
            retryTimeout(env);
    }

    char log[8192];
    tzTestLog(log, sizeof log);
    check("no password in the coordinator's log", strstr(log, "PASSWD") == NULL, 1);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures)
        fprintf(stderr, "coordinator log:\n%s", log);
    return failures ? 1 : 0;
}
