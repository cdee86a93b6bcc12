/* Lost connections through the driver manager against the test server (odbc-env.sh --server). A
 * second connection arms the server's drop (SET ENVIRONMENT ifx_test_drop) for the request a
 * call sends, so each case loses its connection at a known point: in SQLPrepare, in SQLExecute of
 * an INSERT, in SQLExecDirect of a SELECT, at the first SQLFetch and at one past the first fetch
 * block, with a reply cut halfway, in SQLGetData of a TEXT and of a BLOB, in SQLTables, in
 * SQLEndTran and in switching autocommit on. The call fails with 08S01 (08007 for the commit
 * whose outcome is unknown); then the connection reads dead, a new statement fails at once with
 * 08S01, SQLFreeStmt, SQLDisconnect (01002 at most) and the frees succeed. A connect that loses
 * its connection fails with 08S01 alone, a disconnect that does still succeeds. Last, the server
 * is killed under an open cursor, and a new connection to a fresh server (argv[1], ifxtestd)
 * works. */
#include <signal.h>
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "e2e_support.h"

enum {
    kRows = 200,  // rows of CHAR(100): about 20 kB, several fetch blocks
    kLobBytes = 5000
};

static const char* current = "";  // the case being run, for the failure lines

static void failed(const char* what)
{
    fprintf(stderr, "FAIL: %s: %s\n", current, what);
    ++failures;
}

/* The first record's state of a handle ("" without one). */
static const char* stateOf(SQLSMALLINT type, SQLHANDLE handle)
{
    static SQLCHAR state[6];
    SQLCHAR text[512] = "";
    SQLINTEGER native = 0;
    state[0] = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, NULL);
    return (const char*)state;
}

/* The call failed with `state` as its first record. */
static void expectError(const char* what, SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* state)
{
    char line[256];
    if (rc != SQL_ERROR) {
        snprintf(line, sizeof line, "%s returned %d, not SQL_ERROR", what, (int)rc);
        failed(line);
        return;
    }
    const char* got = stateOf(type, handle);
    if (strcmp(got, state) != 0) {
        snprintf(line, sizeof line, "%s failed with [%s], not [%s]", what, got, state);
        failed(line);
    }
}

static void expectOk(const char* what, SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle)
{
    if (ok(rc))
        return;
    char line[256];
    snprintf(line, sizeof line, "%s returned %d [%s]", what, (int)rc, stateOf(type, handle));
    failed(line);
}

/* Whether any record of the handle has `state`. */
static int hasState(SQLSMALLINT type, SQLHANDLE handle, const char* state)
{
    SQLCHAR got[6];
    SQLINTEGER native = 0;
    for (SQLSMALLINT i = 1; ok(SQLGetDiagRec(type, handle, i, got, &native, NULL, 0, NULL)); ++i)
        if (strcmp((const char*)got, state) == 0)
            return 1;
    return 0;
}

/* A disconnect of a lost session succeeds; a warning it gives is 01002. */
static void expectDisconnect(SQLHDBC dbc)
{
    const SQLRETURN rc = SQLDisconnect(dbc);
    expectOk("SQLDisconnect", rc, SQL_HANDLE_DBC, dbc);
    if (rc == SQL_SUCCESS_WITH_INFO && !hasState(SQL_HANDLE_DBC, dbc, "01002"))
        failed("SQLDisconnect's warning is not 01002");
}

static SQLRETURN run(SQLHDBC dbc, const char* text)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)text, SQL_NTS);
    if (!ok(rc) && rc != SQL_NO_DATA)
        fprintf(stderr, "note: %s: [%s]\n", text, stateOf(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rc;
}

/* ---- The cases: each gets a fresh connection and a statement on it. `setup` runs before the
 * drop is armed, `lose` is the call that meets it; `fetched` counts the rows it fetched first. */

typedef struct {
    SQLHDBC dbc;
    SQLHSTMT stmt;
    SQLINTEGER key;
    SQLLEN indicator;
    long fetched;
} Victim;

static int noSetup(Victim* v) { return (void)v, 1; }

static int manualCommit(Victim* v)
{
    return SQLSetConnectAttr(v->dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0) == SQL_SUCCESS &&
        SQLExecDirect(v->stmt, (SQLCHAR*)"INSERT INTO wide VALUES (-1, 'open')", SQL_NTS) == SQL_SUCCESS &&
        SQLFreeStmt(v->stmt, SQL_CLOSE) == SQL_SUCCESS;
}

static int preparedInsert(Victim* v)
{
    v->key = 42;
    return SQLPrepare(v->stmt, (SQLCHAR*)"INSERT INTO wide VALUES (?, 'x')", SQL_NTS) == SQL_SUCCESS &&
        SQLBindParameter(v->stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &v->key, 0, NULL) == SQL_SUCCESS;
}

static int openWide(Victim* v)
{
    return SQLExecDirect(v->stmt, (SQLCHAR*)"SELECT k, v FROM wide WHERE k >= 0 ORDER BY k", SQL_NTS) == SQL_SUCCESS &&
        SQLBindCol(v->stmt, 1, SQL_C_LONG, &v->key, 0, &v->indicator) == SQL_SUCCESS;
}

static int fetchedText(Victim* v)
{
    return SQLExecDirect(v->stmt, (SQLCHAR*)"SELECT t FROM lobs", SQL_NTS) == SQL_SUCCESS &&
        SQLFetch(v->stmt) == SQL_SUCCESS;
}

static int fetchedBlob(Victim* v)
{
    return SQLExecDirect(v->stmt, (SQLCHAR*)"SELECT b FROM lobs", SQL_NTS) == SQL_SUCCESS &&
        SQLFetch(v->stmt) == SQL_SUCCESS;
}

static SQLRETURN prepare(Victim* v) { return SQLPrepare(v->stmt, (SQLCHAR*)"SELECT k FROM wide", SQL_NTS); }
static SQLRETURN execute(Victim* v) { return SQLExecute(v->stmt); }
static SQLRETURN execDirect(Victim* v)
{
    return SQLExecDirect(v->stmt, (SQLCHAR*)"SELECT k, v FROM wide ORDER BY k", SQL_NTS);
}
static SQLRETURN fetch(Victim* v) { return SQLFetch(v->stmt); }

/* Fetches until a call does not succeed: its code; the rows before it are counted. */
static SQLRETURN fetchAll(Victim* v)
{
    SQLRETURN rc;
    while ((rc = SQLFetch(v->stmt)) == SQL_SUCCESS)
        ++v->fetched;
    return rc;
}

static SQLRETURN getLob(Victim* v, SQLSMALLINT type)
{
    char piece[kLobBytes * 2 + 1];
    SQLLEN length = 0;
    return SQLGetData(v->stmt, 1, type, piece, sizeof piece, &length);
}
static SQLRETURN getText(Victim* v) { return getLob(v, SQL_C_CHAR); }
static SQLRETURN getBlob(Victim* v) { return getLob(v, SQL_C_BINARY); }

static SQLRETURN tables(Victim* v) { return SQLTables(v->stmt, NULL, 0, NULL, 0, (SQLCHAR*)"wide", SQL_NTS, NULL, 0); }
static SQLRETURN commit(Victim* v) { return SQLEndTran(SQL_HANDLE_DBC, v->dbc, SQL_COMMIT); }
static SQLRETURN autocommitOn(Victim* v)
{
    return SQLSetConnectAttr(v->dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
}

typedef struct {
    const char* name;
    const char* drop;  // the value of SET ENVIRONMENT ifx_test_drop
    int (*setup)(Victim*);
    SQLRETURN (*lose)(Victim*);
    SQLSMALLINT handleType;  // where the call posts its diagnostics
    const char* state;
} Case;

static const Case cases[] = {
    {"SQLPrepare", "PREPARE", noSetup, prepare, SQL_HANDLE_STMT, "08S01"},
    {"SQLExecute of an INSERT", "EXECUTE", preparedInsert, execute, SQL_HANDLE_STMT, "08S01"},
    {"SQLExecDirect of a SELECT", "OPEN", noSetup, execDirect, SQL_HANDLE_STMT, "08S01"},
    {"the first SQLFetch", "FETCH", openWide, fetch, SQL_HANDLE_STMT, "08S01"},
    {"the first SQLFetch, its reply cut", "FETCH 1 40", openWide, fetch, SQL_HANDLE_STMT, "08S01"},
    {"an SQLFetch past the first block", "FETCH 2", openWide, fetchAll, SQL_HANDLE_STMT, "08S01"},
    {"SQLGetData of a TEXT", "BYTE_TEXT_FETCH", fetchedText, getText, SQL_HANDLE_STMT, "08S01"},
    {"SQLGetData of a BLOB", "EXECUTE_ROUTINE", fetchedBlob, getBlob, SQL_HANDLE_STMT, "08S01"},
    {"SQLTables", "PREPARE", noSetup, tables, SQL_HANDLE_STMT, "08S01"},
    {"SQLEndTran commit", "COMMIT", manualCommit, commit, SQL_HANDLE_DBC, "08007"},
    {"autocommit switched on", "COMMIT", manualCommit, autocommitOn, SQL_HANDLE_DBC, "08S01"},
};

static SQLUINTEGER dead(SQLHDBC dbc)
{
    SQLUINTEGER value = 99;
    SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &value, 0, NULL);
    return value;
}

/* What must work on a connection that is gone: a new statement fails with 08S01, the
 * statement closes and frees, the disconnect succeeds (01002 at most), the handle frees. */
static void endOfLife(SQLHDBC dbc, SQLHSTMT stmt)
{
    if (dead(dbc) != SQL_CD_TRUE)
        failed("the connection does not read dead");
    SQLHSTMT second = SQL_NULL_HSTMT;
    expectOk("allocating a second statement", SQLAllocHandle(SQL_HANDLE_STMT, dbc, &second), SQL_HANDLE_DBC, dbc);
    expectError("a second statement", SQLExecDirect(second, (SQLCHAR*)"SELECT k FROM wide", SQL_NTS), SQL_HANDLE_STMT,
                second, "08S01");
    expectOk("SQLFreeHandle of the second statement", SQLFreeHandle(SQL_HANDLE_STMT, second), SQL_HANDLE_STMT, second);
    expectOk("SQLFreeStmt SQL_CLOSE", SQLFreeStmt(stmt, SQL_CLOSE), SQL_HANDLE_STMT, stmt);
    expectOk("SQLFreeStmt SQL_UNBIND", SQLFreeStmt(stmt, SQL_UNBIND), SQL_HANDLE_STMT, stmt);
    expectOk("SQLFreeHandle of the statement", SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_HANDLE_STMT, stmt);
    expectDisconnect(dbc);
    expectOk("SQLFreeHandle of the connection", SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_HANDLE_DBC, dbc);
}

static void runCase(SQLHENV env, SQLHDBC control, const Case* c)
{
    current = c->name;
    Victim v = {.dbc = connectTo(env)};
    SQLAllocHandle(SQL_HANDLE_STMT, v.dbc, &v.stmt);
    if (!c->setup(&v)) {
        failed("its setup failed");
        return;
    }
    char arm[128];
    snprintf(arm, sizeof arm, "SET ENVIRONMENT ifx_test_drop '%s'", c->drop);
    if (run(control, arm) != SQL_SUCCESS) {
        failed("the drop could not be armed");
        return;
    }
    const SQLRETURN rc = c->lose(&v);
    expectError(c->name, rc, c->handleType, c->handleType == SQL_HANDLE_DBC ? v.dbc : v.stmt, c->state);
    // The rows of the first block came before the drop; the drop came before the end.
    if (c->lose == fetchAll && (v.fetched < 2 || v.fetched >= kRows))
        failed("the rows fetched before the drop are not those of the first block");
    endOfLife(v.dbc, v.stmt);
}

/* ---- The ends of a connection's life: its connect (the float probe is the first request after
 * the login) and its disconnect. Through the driver manager, which hands out a failed connect's
 * records last first, 08S01 must be the only one or the application reads another first. */
static void connectAndDisconnect(SQLHENV env, SQLHDBC control)
{
    current = "SQLDriverConnect";
    if (run(control, "SET ENVIRONMENT ifx_test_drop 'COMMAND'") != SQL_SUCCESS) {
        failed("the drop could not be armed");
        return;
    }
    char in[256];
    snprintf(in, sizeof in, "DSN=%s;UID=informix;PWD=informix", getenv("TZ_DSN"));
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLSMALLINT length = 0;
    expectError("the connect",
                SQLDriverConnect(dbc, NULL, (SQLCHAR*)in, SQL_NTS, NULL, 0, &length, SQL_DRIVER_NOPROMPT),
                SQL_HANDLE_DBC, dbc, "08S01");
    expectOk("SQLFreeHandle of the connection", SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_HANDLE_DBC, dbc);

    current = "SQLDisconnect";
    dbc = connectTo(env);
    if (run(control, "SET ENVIRONMENT ifx_test_drop 'SESSION_END'") != SQL_SUCCESS) {
        failed("the drop could not be armed");
        return;
    }
    expectDisconnect(dbc);
    expectOk("SQLFreeHandle of the connection", SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_HANDLE_DBC, dbc);
}

/* ---- The server killed, and a fresh one */

/* Starts ifxtestd on a port of its own: its process id, and its port in `port`. */
static pid_t startServer(const char* path, char port[8])
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(path, path, "--port", "0", "--idle-timeout", "60", (char*)NULL);
        _exit(127);
    }
    close(out[1]);
    char line[128] = "";
    FILE* f = fdopen(out[0], "r");
    const int read = f && fgets(line, sizeof line, f) != NULL;
    if (f)
        fclose(f);
    if (pid < 0 || !read || sscanf(line, "listening on 127.0.0.1:%7[0-9]", port) != 1)
        return -1;
    return pid;
}

static void killedAndFresh(SQLHENV env, const char* serverPath)
{
    current = "the server killed";
    Victim v = {.dbc = connectTo(env)};
    SQLAllocHandle(SQL_HANDLE_STMT, v.dbc, &v.stmt);
    if (!openWide(&v)) {
        failed("its setup failed");
        return;
    }
    const pid_t server = (pid_t)atol(getenv("TZ_SERVER_PID"));
    if (kill(server, SIGTERM) != 0) {
        failed("the server could not be killed");
        return;
    }
    // The server shuts every connection down as it stops.
    for (int i = 0; i < 1000 && kill(server, 0) == 0; ++i)
        nanosleep(&(struct timespec){0, 10 * 1000 * 1000}, NULL);
    expectError("SQLFetch", fetchAll(&v), SQL_HANDLE_STMT, v.stmt, "08S01");
    endOfLife(v.dbc, v.stmt);

    current = "a fresh server";
    char port[8] = "";
    const pid_t fresh = startServer(serverPath, port);
    if (fresh < 0) {
        failed("no fresh server started");
        return;
    }
    char in[256];
    snprintf(in, sizeof in,
             "DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=%s;SRVR=ol_test;DB=testdb;UID=informix;PWD=informix", port);
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLSMALLINT length = 0;
    expectOk("the connect", SQLDriverConnect(dbc, NULL, (SQLCHAR*)in, SQL_NTS, NULL, 0, &length, SQL_DRIVER_NOPROMPT),
             SQL_HANDLE_DBC, dbc);
    check("a statement on the fresh server", run(dbc, "CREATE TABLE fresh (k INTEGER)"), SQL_SUCCESS);
    check("its disconnect", SQLDisconnect(dbc), SQL_SUCCESS);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    kill(fresh, SIGTERM);
    waitpid(fresh, NULL, 0);
}

/* The tables every case reads, made through the control connection. */
static void fixture(SQLHDBC control)
{
    check("CREATE TABLE wide", run(control, "CREATE TABLE wide (k INTEGER, v CHAR(100))"), SQL_SUCCESS);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, control, &stmt);
    SQLINTEGER keys[kRows];
    for (int i = 0; i < kRows; ++i)
        keys[i] = i;
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(SQLULEN)kRows, 0);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, keys, 0, NULL);
    check("INSERT INTO wide", SQLExecDirect(stmt, (SQLCHAR*)"INSERT INTO wide VALUES (?, 'row')", SQL_NTS),
          SQL_SUCCESS);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    check("CREATE TABLE lobs", run(control, "CREATE TABLE lobs (t TEXT, b BLOB)"), SQL_SUCCESS);
    SQLAllocHandle(SQL_HANDLE_STMT, control, &stmt);
    static char value[kLobBytes];
    memset(value, 'x', sizeof value);
    SQLLEN length = kLobBytes;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, kLobBytes, 0, value, kLobBytes, &length);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, kLobBytes, 0, value, kLobBytes,
                     &length);
    check("INSERT INTO lobs", SQLExecDirect(stmt, (SQLCHAR*)"INSERT INTO lobs VALUES (?, ?)", SQL_NTS), SQL_SUCCESS);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: lostconn_test IFXTESTD\n");
        return 2;
    }
    SQLHENV env = odbc3Environment();
    SQLHDBC control = connectTo(env);
    fixture(control);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        runCase(env, control, &cases[i]);
    connectAndDisconnect(env, control);
    SQLDisconnect(control);
    SQLFreeHandle(SQL_HANDLE_DBC, control);
    killedAndFresh(env, argv[1]);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures)
        return 1;
    puts("lost connections: all checks passed");
    return 0;
}
