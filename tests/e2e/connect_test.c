/* The connect functions through the driver manager against the test server (odbc-env.sh
 * --server, with the users informix/informix, semi/"a;b", quoted/"'pw'" and apos/"it's"):
 * SQLDriverConnect's completed string connects again as it stands, a password holding ";" or
 * quotes included; the data source's name comes back in it; missing values are refused without a
 * prompt unless a window allows one (then IM008, as no display is named); a port or host that is
 * none is refused before any connect; a counted argument holding a NUL is refused; each
 * connection keeps its own application code page; SQLConnect with a wrong password reports the
 * server's -951; SQLBrowseConnect asks for the driver's keywords that the data source does not
 * keep, survives a failed login, takes an apostrophe, keeps DRIVER and ends with a connection the
 * information functions work on. */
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

struct Diag {
    char state[6];
    SQLINTEGER native;
    char text[1024];
};

static struct Diag firstRecord(SQLHDBC dbc)
{
    struct Diag d;
    memset(&d, 0, sizeof d);
    SQLSMALLINT length = 0;
    SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, (SQLCHAR*)d.state, &d.native, (SQLCHAR*)d.text, sizeof d.text, &length);
    return d;
}

static SQLHENV env;

static SQLHDBC newConnection(void)
{
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc) != SQL_SUCCESS)
        fail("connection handle", NULL);
    return dbc;
}

static void endConnection(SQLHDBC dbc, int connected)
{
    if (connected && SQLDisconnect(dbc) != SQL_SUCCESS)
        fail("disconnect", firstRecord(dbc).text);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

/* SQLDriverConnect with an application window (opaque: the driver never reads it) or none; the
 * completed string lands in `out`. */
static SQLRETURN driverConnectWith(SQLHDBC dbc, SQLHWND window, const char* in, char* out, SQLSMALLINT size,
                                   SQLUSMALLINT completion)
{
    SQLSMALLINT length = 0;
    return SQLDriverConnect(dbc, window, (SQLCHAR*)in, SQL_NTS, (SQLCHAR*)out, size, &length, completion);
}

static SQLRETURN driverConnect(SQLHDBC dbc, const char* in, char* out, SQLSMALLINT size, SQLUSMALLINT completion)
{
    return driverConnectWith(dbc, NULL, in, out, size, completion);
}

static int ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

static void expectIn(const char* what, const char* text, const char* part)
{
    if (!strstr(text, part)) {
        char detail[2048];
        snprintf(detail, sizeof detail, "no \"%s\" in \"%s\"", part, text);
        fail(what, detail);
    }
}

static void completedStringConnectsAgain(const char* port)
{
    char in[512], out[1024], again[1024];
    snprintf(in, sizeof in,
             "DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=%s;SRVR=ol_test;DB=testdb;UID=semi;PWD={a;b}", port);
    SQLHDBC dbc = newConnection();
    if (!ok(driverConnect(dbc, in, out, sizeof out, SQL_DRIVER_NOPROMPT))) {
        fail("connect with PWD={a;b}", firstRecord(dbc).text);
        endConnection(dbc, 0);
        return;
    }
    expectIn("completed string", out, "DB=testdb");
    expectIn("completed string", out, "HOST=127.0.0.1");
    expectIn("completed string", out, "PORT=");
    expectIn("completed string", out, "SRVR=ol_test");
    expectIn("completed string", out, "UID=semi");
    expectIn("completed string", out, "PWD={a;b}");
    endConnection(dbc, 1);

    dbc = newConnection();
    if (!ok(driverConnect(dbc, out, again, sizeof again, SQL_DRIVER_NOPROMPT)))
        fail("the completed string connects again", firstRecord(dbc).text);
    else if (strcmp(out, again) != 0)
        fail("the completed string changed on the second connect", again);
    endConnection(dbc, 1);
}

/* A braced value is taken as it stands: {'pw'} is the password 'pw', quotes and all. */
static void bracedValueStandsAsItIs(const char* port)
{
    char in[512], out[1024], again[1024];
    snprintf(in, sizeof in,
             "DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=%s;SRVR=ol_test;DB=testdb;UID=quoted;PWD={'pw'}", port);
    SQLHDBC dbc = newConnection();
    if (!ok(driverConnect(dbc, in, out, sizeof out, SQL_DRIVER_NOPROMPT))) {
        fail("connect with PWD={'pw'}", firstRecord(dbc).text);
        endConnection(dbc, 0);
        return;
    }
    expectIn("completed string", out, "PWD={'pw'}");
    endConnection(dbc, 1);
    dbc = newConnection();
    if (!ok(driverConnect(dbc, out, again, sizeof again, SQL_DRIVER_NOPROMPT)))
        fail("the completed string with PWD={'pw'} connects again", firstRecord(dbc).text);
    endConnection(dbc, 1);
}

/* A port is digits only, 1 to 65535, and a host is one word: HOST={127.0.0.1,PORT} must not
 * reach the port after its comma. */
static void portAndHostAreChecked(const char* port)
{
    char host[64];
    snprintf(host, sizeof host, "{127.0.0.1,%s}", port);
    const struct {
        const char* host;
        const char* port;
        const char* text;
    } cases[] = {
        {"127.0.0.1", "Pxyz", "port number \"Pxyz\""},
        {"127.0.0.1", "12x", "port number \"12x\""},
        {"127.0.0.1", "70000", "port number \"70000\""},
        {"127.0.0.1", "0", "port number \"0\""},
        {host, "1", "host name"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        char in[512], out[1024];
        snprintf(in, sizeof in,
                 "DRIVER={Norvane Informix};HOST=%s;PORT=%s;SRVR=ol_test;DB=testdb;UID=informix;PWD=informix",
                 cases[i].host, cases[i].port);
        SQLHDBC dbc = newConnection();
        const int connected = ok(driverConnect(dbc, in, out, sizeof out, SQL_DRIVER_NOPROMPT));
        if (connected)
            fail("a connect with a bad port or host succeeded", in);
        struct Diag d = firstRecord(dbc);
        if (strcmp(d.state, "08001") != 0)
            fail("a bad port or host", d.state);
        expectIn("a bad port or host", d.text, cases[i].text);
        endConnection(dbc, connected);
    }
}

/* A counted argument holding a NUL is refused: the driver would otherwise read it only up to
 * the NUL ("informix\0x" logging in as informix, "testdb\0evil" opening testdb). */
static void nulInACountedArgumentIsRefused(const char* dsn, const char* port)
{
    static const char user[] = "informix\0x";
    SQLHDBC dbc = newConnection();
    SQLRETURN rc = SQLConnect(dbc, (SQLCHAR*)dsn, SQL_NTS, (SQLCHAR*)user, (SQLSMALLINT)(sizeof user - 1),
                              (SQLCHAR*)"informix", SQL_NTS);
    if (rc != SQL_ERROR || strcmp(firstRecord(dbc).state, "HY090") != 0)
        fail("SQLConnect with a NUL in the user", firstRecord(dbc).state);
    endConnection(dbc, ok(rc));

    char in[512];
    const int n = snprintf(in, sizeof in,
                           "DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=%s;SRVR=ol_test;DB=testdb;UID=informix;"
                           "PWD=informix",
                           port);
    memcpy(in + n, "\0x", 3); /* "...PWD=informix\0x", counted */
    dbc = newConnection();
    char out[1024];
    SQLSMALLINT length = 0;
    rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)in, (SQLSMALLINT)(n + 2), (SQLCHAR*)out, sizeof out, &length,
                          SQL_DRIVER_NOPROMPT);
    if (rc != SQL_ERROR || strcmp(firstRecord(dbc).state, "HY090") != 0)
        fail("SQLDriverConnect with a NUL in the string", firstRecord(dbc).state);
    endConnection(dbc, ok(rc));

    static const char catalog[] = "testdb\0evil";
    dbc = newConnection();
    if (!ok(SQLConnect(dbc, (SQLCHAR*)dsn, SQL_NTS, (SQLCHAR*)"informix", SQL_NTS, (SQLCHAR*)"informix", SQL_NTS))) {
        fail("connect for the catalog", firstRecord(dbc).text);
        endConnection(dbc, 0);
        return;
    }
    rc = SQLSetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, (SQLPOINTER)catalog, (SQLINTEGER)(sizeof catalog - 1));
    if (rc != SQL_ERROR || strcmp(firstRecord(dbc).state, "HY090") != 0)
        fail("a catalog with a NUL", firstRecord(dbc).state);
    endConnection(dbc, 1);
}

/* The application code page belongs to its connection: a second connection's IACP changes
 * nothing for the first. A cut of the narrow text "a\xE9b" into 2 bytes keeps "a\xE9" in
 * windows-1252 (IACP=2252), but only "a" in Shift_JIS (IACP=17), where "\xE9b" is one
 * character. */
static void codePageBelongsToTheConnection(const char* port)
{
    const struct {
        int mib;
        const char* kept;
    } pages[] = {{2252, "a\xE9"}, {17, "a"}};
    SQLHDBC dbc[2];
    for (int i = 0; i < 2; ++i) {
        char in[512], out[1024];
        snprintf(in, sizeof in,
                 "DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=%s;SRVR=ol_test;DB=testdb;UID=informix;"
                 "PWD=informix;IACP=%d",
                 port, pages[i].mib);
        dbc[i] = newConnection();
        if (!ok(driverConnect(dbc[i], in, out, sizeof out, SQL_DRIVER_NOPROMPT))) {
            fail("connect with IACP", firstRecord(dbc[i]).text);
            endConnection(dbc[i], 0);
            if (i == 1)
                endConnection(dbc[0], 1);
            return;
        }
    }
    for (int i = 0; i < 2; ++i) {
        char cut[3] = "";
        SQLINTEGER length = 0;
        const SQLRETURN rc = SQLNativeSql(dbc[i],
                                          (SQLCHAR*)"a\xE9"
                                                    "b",
                                          3, (SQLCHAR*)cut, sizeof cut, &length);
        if (rc != SQL_SUCCESS_WITH_INFO || length != 3 || strcmp(cut, pages[i].kept) != 0) {
            char detail[64];
            snprintf(detail, sizeof detail, "IACP=%d kept %zu bytes", pages[i].mib, strlen(cut));
            fail("a cut in the connection's own code page", detail);
        }
    }
    endConnection(dbc[0], 1);
    endConnection(dbc[1], 1);
}

static void dataSourceNameComesBack(const char* dsn)
{
    char in[256], out[1024];
    snprintf(in, sizeof in, "DSN=%s;UID=informix;PWD=informix", dsn);
    SQLHDBC dbc = newConnection();
    if (!ok(driverConnect(dbc, in, out, sizeof out, SQL_DRIVER_NOPROMPT))) {
        fail("connect through the data source", firstRecord(dbc).text);
        endConnection(dbc, 0);
        return;
    }
    expectIn("data source string", out, "DSN=IFXTEST");
    /* What the data source supplied is written back under the driver's keys. */
    expectIn("data source string", out, "DB=testdb");
    expectIn("data source string", out, "Port=");
    endConnection(dbc, 1);
}

static void missingValuesAreRefused(const char* dsn)
{
    /* No display is named (main): a window allows a dialog that cannot be shown. */
    static int applicationWindow;
    const struct {
        SQLUSMALLINT completion;
        SQLHWND window;
        const char* state;
        const char* text;
    } cases[] = {
        {SQL_DRIVER_NOPROMPT, NULL, "HY000", "prompting is not allowed"},
        {SQL_DRIVER_COMPLETE, NULL, "HY000", "prompting is not allowed"},
        {SQL_DRIVER_COMPLETE_REQUIRED, NULL, "HY000", "prompting is not allowed"},
        {SQL_DRIVER_PROMPT, NULL, "HY092", ""}, /* the driver manager's own refusal */
        {SQL_DRIVER_COMPLETE, &applicationWindow, "IM008", "dialog"},
        {SQL_DRIVER_PROMPT, &applicationWindow, "IM008", "dialog"},
        {SQL_DRIVER_NOPROMPT, &applicationWindow, "HY000", "prompting is not allowed"},
    };
    char in[256], out[256];
    snprintf(in, sizeof in, "DSN=%s", dsn); /* no LogonID anywhere */
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SQLHDBC dbc = newConnection();
        if (ok(driverConnectWith(dbc, cases[i].window, in, out, sizeof out, cases[i].completion)))
            fail("a connect without LogonID succeeded", in);
        struct Diag d = firstRecord(dbc);
        if (strcmp(d.state, cases[i].state) != 0)
            fail("missing LogonID", d.state);
        expectIn("missing LogonID", d.text, cases[i].text);
        endConnection(dbc, 0);
    }
}

static void wrongPasswordIsTheServers(const char* dsn)
{
    SQLHDBC dbc = newConnection();
    if (ok(SQLConnect(dbc, (SQLCHAR*)dsn, SQL_NTS, (SQLCHAR*)"informix", SQL_NTS, (SQLCHAR*)"wrong", SQL_NTS)))
        fail("a wrong password connected", NULL);
    struct Diag d = firstRecord(dbc);
    if (strcmp(d.state, "28000") != 0 || d.native != -951)
        fail("wrong password", d.state);
    expectIn("wrong password", d.text, "informix");
    endConnection(dbc, 0);
}

static SQLRETURN browse(SQLHDBC dbc, const char* in, char* out, SQLSMALLINT size)
{
    SQLSMALLINT length = 0;
    return SQLBrowseConnect(dbc, (SQLCHAR*)in, SQL_NTS, (SQLCHAR*)out, size, &length);
}

#define BROWSE_OPTIONAL                                                                                                \
    "*AUT:ApplicationUsingThreads=?;*TBFIN:TrimBlankFromIndexName=?;*UDI:UseDelimitedIdentifier=?;"                    \
    "*LB:LoadBalancing=?;*CRC:ConnectionRetryCount=?;*CRD:ConnectionRetryDelay=?;*ASRV:AlternateServers=?;"

static void browseAsksAndConnects(const char* dsn, const char* port)
{
    /* The data source keeps the host, port, server and database: only the user is asked for. */
    static const char request[] = "UID:LogonID=?;" BROWSE_OPTIONAL "PWD:Password=?;";
    char in[256], out[1024];
    SQLHDBC dbc = newConnection();
    snprintf(in, sizeof in, "DSN=%s", dsn);
    if (browse(dbc, in, out, sizeof out) != SQL_NEED_DATA || strcmp(out, request) != 0)
        fail("the first browse request", out);

    if (browse(dbc, "UID=informix;PWD=wrong", out, sizeof out) != SQL_NEED_DATA)
        fail("a browse with a wrong password", out);
    struct Diag d = firstRecord(dbc);
    if (strcmp(d.state, "28000") != 0)
        fail("the failed browse login's record", d.state);

    if (!ok(browse(dbc, "UID=informix;PWD=informix", out, sizeof out))) {
        fail("the completing browse", firstRecord(dbc).text);
        endConnection(dbc, 0);
        return;
    }
    expectIn("completed browse", out, "UID=informix");
    expectIn("completed browse", out, "DSN=IFXTEST");
    char name[64] = "";
    SQLSMALLINT length = 0;
    if (!ok(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length)) || strcmp(name, "Informix") != 0)
        fail("SQL_DBMS_NAME after a browse", name);
    endConnection(dbc, 1);

    /* Without a data source the database is asked for with the server; an apostrophe in a value
     * is an ordinary character; DRIVER comes back in the completed string. */
    static const char driverRequest[] =
        "Host:HostName=?;Port:PortNumber=?;SRVR:ServerName=?;DB:Database=?;UID:LogonID=?;" BROWSE_OPTIONAL
        "PWD:Password=?;";
    dbc = newConnection();
    if (browse(dbc, "DRIVER={Norvane Informix}", out, sizeof out) != SQL_NEED_DATA || strcmp(out, driverRequest) != 0)
        fail("the first browse request with DRIVER", out);
    snprintf(in, sizeof in, "HOST=127.0.0.1;PORT=%s;SRVR=ol_test;DB=testdb;UID=apos;PWD=it's", port);
    if (!ok(browse(dbc, in, out, sizeof out))) {
        fail("a browse with PWD=it's", firstRecord(dbc).text);
        endConnection(dbc, 0);
        return;
    }
    expectIn("completed browse with DRIVER", out, "DRIVER=");
    expectIn("completed browse with DRIVER", out, "DB=testdb");
    endConnection(dbc, 1);
}

static void manualCommitEnds(const char* dsn)
{
    SQLHDBC dbc = newConnection();
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    if (!ok(SQLConnect(dbc, (SQLCHAR*)dsn, SQL_NTS, (SQLCHAR*)"informix", SQL_NTS, (SQLCHAR*)"informix", SQL_NTS))) {
        fail("connect with autocommit off", firstRecord(dbc).text);
        endConnection(dbc, 0);
        return;
    }
    if (!ok(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)))
        fail("SQLEndTran with autocommit off", firstRecord(dbc).text);
    if (!ok(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0)))
        fail("autocommit back on", firstRecord(dbc).text);
    endConnection(dbc, 1);
}

int main(void)
{
    const char* dsn = getenv("TZ_DSN");
    const char* port = getenv("TZ_PORT");
    if (!dsn || !port) {
        fprintf(stderr, "run me through odbc-env.sh --server\n");
        return 2;
    }
    /* Nothing here may open a dialog on a display the machine happens to have. */
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    completedStringConnectsAgain(port);
    bracedValueStandsAsItIs(port);
    portAndHostAreChecked(port);
    nulInACountedArgumentIsRefused(dsn, port);
    codePageBelongsToTheConnection(port);
    dataSourceNameComesBack(dsn);
    missingValuesAreRefused(dsn);
    wrongPasswordIsTheServers(dsn);
    browseAsksAndConnects(dsn, port);
    manualCommitEnds(dsn);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures == 0)
        printf("connect: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
