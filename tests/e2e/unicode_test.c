/* A Unicode application through the driver manager against the test server (odbc-env.sh
 * --server): SQLDriverConnectW hands its completed string back in UTF-16, cut in characters of
 * the application's buffer and never inside a surrogate pair; SQLConnectW connects to the data
 * source and a wrong password reads back through SQLGetDiagRecW; SQLBrowseConnectW asks for the
 * driver's keywords in UTF-16; SQLGetInfoW answers in bytes, an odd buffer holding whole units;
 * SQLPrepareW and SQLExecDirectW take their text in UTF-16; SQLGetDiagRecW and SQLDescribeColW
 * cut on whole characters, never inside a surrogate pair. A user name beyond ASCII reaches the
 * server in the code page the connection string names (IACP), also when the string comes in
 * UTF-16, and comes back in the server's error text in that code page, narrow and wide. */
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <uchar.h>

static int failures = 0;

static void fail(const char* what, const char* detail)
{
    fprintf(stderr, "FAIL: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    ++failures;
}

static size_t units(const char16_t* text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

static int sameText(const SQLWCHAR* got, const char16_t* wanted)
{
    return memcmp(got, wanted, (units(wanted) + 1) * sizeof(char16_t)) == 0;
}

/* ASCII and "?" for the rest, for messages. */
static const char* shown(const SQLWCHAR* text)
{
    static char out[1024];
    size_t i = 0;
    for (; text[i] && i + 1 < sizeof out; ++i)
        out[i] = text[i] < 0x80 ? (char)text[i] : '?';
    out[i] = '\0';
    return out;
}

static SQLHENV env;

static SQLHDBC newConnection(void)
{
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc) != SQL_SUCCESS)
        fail("connection handle", NULL);
    return dbc;
}

static const char* firstState(SQLHDBC dbc, SQLWCHAR* text, SQLSMALLINT size)
{
    static char state[6];
    SQLWCHAR wideState[6] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    text[0] = 0;
    SQLGetDiagRecW(SQL_HANDLE_DBC, dbc, 1, wideState, &native, text, size, &length);
    for (int i = 0; i < 6; ++i)
        state[i] = (char)wideState[i];
    return state;
}

static void endConnection(SQLHDBC dbc, int connected)
{
    if (connected && SQLDisconnect(dbc) != SQL_SUCCESS)
        fail("disconnect", NULL);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

static int ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

/* A value the driver does not know is kept in the completed string (01S00): it carries the
 * non-ASCII text back. */
static void completedStringComesBackWide(const char* port)
{
    char16_t in[512];
    char narrow[512];
    snprintf(narrow, sizeof narrow,
             "DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=%s;SRVR=ol_test;DB=testdb;"
             "UID=informix;PWD=informix;Note=",
             port);
    size_t n = 0;
    for (; narrow[n]; ++n)
        in[n] = (char16_t)narrow[n];
    const char16_t note[] = u"\u00fc\u20ac\U0001D11E"; /* 4 units */
    memcpy(in + n, note, sizeof note);

    SQLWCHAR out[512];
    SQLSMALLINT length = 0;
    SQLHDBC dbc = newConnection();
    SQLRETURN rc = SQLDriverConnectW(dbc, NULL, (SQLWCHAR*)in, SQL_NTS, out, 512, &length, SQL_DRIVER_NOPROMPT);
    if (!ok(rc)) {
        fail("SQLDriverConnectW", shown(out));
        endConnection(dbc, 0);
        return;
    }
    const char16_t* tail = u"Note=\u00fc\u20ac\U0001D11E";
    const size_t whole = (size_t)length;
    if (whole != units(out) || whole < units(tail) ||
        memcmp(out + whole - units(tail), tail, units(tail) * sizeof(char16_t)) != 0)
        fail("the completed string ends with the note, its length in characters", shown(out));
    endConnection(dbc, 1);

    /* Room for all but the pair's second half: the cut keeps the pair whole or leaves it out. */
    dbc = newConnection();
    SQLWCHAR small[512];
    memset(small, 0x5A, sizeof small);
    const SQLSMALLINT size = (SQLSMALLINT)(whole); /* whole units minus one, and the terminator */
    rc = SQLDriverConnectW(dbc, NULL, (SQLWCHAR*)in, SQL_NTS, small, size, &length, SQL_DRIVER_NOPROMPT);
    if (rc != SQL_SUCCESS_WITH_INFO || (size_t)length != whole)
        fail("a cut completed string reports the whole length", NULL);
    if (units(small) != whole - 2 || small[whole - 2] != 0 || memcmp(small, out, (whole - 2) * sizeof(SQLWCHAR)) != 0)
        fail("a cut ends before the surrogate pair, terminated", shown(small));
    endConnection(dbc, ok(rc));
}

static void connectAndInformation(const char* dsn)
{
    char16_t name[64];
    size_t n = 0;
    for (; dsn[n] && n + 1 < 64; ++n)
        name[n] = (char16_t)dsn[n];
    name[n] = 0;
    SQLWCHAR text[512];

    SQLHDBC dbc = newConnection();
    SQLRETURN rc =
        SQLConnectW(dbc, (SQLWCHAR*)name, SQL_NTS, (SQLWCHAR*)u"informix", SQL_NTS, (SQLWCHAR*)u"wrong", SQL_NTS);
    const char* state = firstState(dbc, text, 512);
    if (rc != SQL_ERROR || strcmp(state, "28000") != 0)
        fail("a wrong password through SQLConnectW", state);
    if (!strstr(shown(text), "The user informix"))
        fail("the -951 message through SQLGetDiagRecW", shown(text));
    endConnection(dbc, 0);

    dbc = newConnection();
    rc = SQLConnectW(dbc, (SQLWCHAR*)name, (SQLSMALLINT)n, (SQLWCHAR*)u"informix", 8, (SQLWCHAR*)u"informix", 8);
    if (!ok(rc)) {
        fail("SQLConnectW", firstState(dbc, text, 512));
        endConnection(dbc, 0);
        return;
    }
    /* "Informix": 16 bytes; 7 bytes hold two units and the terminator. */
    const struct {
        SQLSMALLINT bufferLength;
        const char16_t* written;
        SQLRETURN rc;
    } cases[] = {{18, u"Informix", SQL_SUCCESS},
                 {17, u"Informi", SQL_SUCCESS_WITH_INFO},
                 {7, u"In", SQL_SUCCESS_WITH_INFO},
                 {2, u"", SQL_SUCCESS_WITH_INFO}};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SQLWCHAR answer[16];
        memset(answer, 0x5A, sizeof answer);
        SQLSMALLINT length = 0;
        rc = SQLGetInfoW(dbc, SQL_DBMS_NAME, answer, cases[i].bufferLength, &length);
        if (rc != cases[i].rc || length != 16 || !sameText(answer, cases[i].written)) {
            char detail[1200];
            snprintf(detail, sizeof detail, "buffer %d: rc %d, length %d, \"%s\"", cases[i].bufferLength, rc, length,
                     shown(answer));
            fail("SQLGetInfoW(SQL_DBMS_NAME)", detail);
        }
    }
    endConnection(dbc, 1);
}

static void browseAsksInUtf16(const char* dsn)
{
    char16_t in[64] = u"DSN=";
    size_t n = 4;
    for (size_t i = 0; dsn[i] && n + 1 < 64; ++i)
        in[n++] = (char16_t)dsn[i];
    in[n] = 0;
    SQLWCHAR out[512];
    SQLSMALLINT length = 0;
    SQLHDBC dbc = newConnection();
    SQLRETURN rc = SQLBrowseConnectW(dbc, (SQLWCHAR*)in, SQL_NTS, out, 512, &length);
    if (rc != SQL_NEED_DATA || (size_t)length != units(out) || !strstr(shown(out), "UID:LogonID=?;"))
        fail("SQLBrowseConnectW asks for the logon id", shown(out));
    rc = SQLBrowseConnectW(dbc, (SQLWCHAR*)u"UID=informix;PWD=informix", SQL_NTS, out, 512, &length);
    if (!ok(rc) || !strstr(shown(out), "UID=informix"))
        fail("SQLBrowseConnectW completes", shown(out));
    endConnection(dbc, ok(rc));
}

/* The server's text of the last error (it names a table with a surrogate pair) read again by
 * SQLGetDiagRecW into buffers of odd and even sizes around the pair: each cut is terminated,
 * ends before the pair rather than inside it, says 01004's SQL_SUCCESS_WITH_INFO and gives the
 * whole length in characters. */
static void diagnosticCuts(SQLHSTMT stmt)
{
    SQLWCHAR state[6], whole[512];
    SQLINTEGER native = 0;
    SQLSMALLINT full = 0;
    SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, whole, 512, &full);
    SQLSMALLINT pair = -1;
    for (SQLSMALLINT i = 0; i < full && pair < 0; ++i)
        if (whole[i] >= 0xD800 && whole[i] < 0xDC00)
            pair = i;
    if (pair < 1) {
        fail("the message to cut has a surrogate pair", shown(whole));
        return;
    }
    for (SQLSMALLINT size = (SQLSMALLINT)(pair - 1); size <= pair + 3; ++size) {
        SQLWCHAR cut[512];
        memset(cut, 0x5A, sizeof cut);
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, cut, size, &length);
        /* A buffer whose last place would hold the pair's first half stops before the pair. */
        const SQLSMALLINT kept = size - 1 == pair + 1 ? pair : (SQLSMALLINT)(size - 1);
        if (rc != SQL_SUCCESS_WITH_INFO || length != full || cut[kept] != 0 ||
            memcmp(cut, whole, (size_t)kept * sizeof(SQLWCHAR)) != 0) {
            char detail[64];
            snprintf(detail, sizeof detail, "buffer of %d characters: rc %d, length %d", size, rc, length);
            fail("SQLGetDiagRecW cuts on whole characters", detail);
        }
    }
}

/* Statement text in UTF-16: prepared and executed directly, counted in units; the server's
 * text of a missing table names it in the application's characters again. */
static void statementsTakeWideText(const char* port)
{
    char16_t in[512];
    char narrow[512];
    snprintf(narrow, sizeof narrow,
             "DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=%s;SRVR=ol_test;DB=utf8db;"
             "UID=informix;PWD=informix;IANAAppCodePage=106",
             port);
    size_t n = 0;
    for (; narrow[n]; ++n)
        in[n] = (char16_t)narrow[n];
    in[n] = 0;
    SQLHDBC dbc = newConnection();
    SQLSMALLINT length = 0;
    if (!ok(SQLDriverConnectW(dbc, NULL, (SQLWCHAR*)in, SQL_NTS, NULL, 0, &length, SQL_DRIVER_NOPROMPT))) {
        fail("SQLDriverConnectW to utf8db", NULL);
        endConnection(dbc, 0);
        return;
    }
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (SQLPrepareW(stmt, (SQLWCHAR*)u"CREATE TABLE wide (k INTEGER)", SQL_NTS) != SQL_SUCCESS ||
        SQLExecute(stmt) != SQL_SUCCESS)
        fail("SQLPrepareW and SQLExecute", NULL);
    /* 27 units: the text ends before the garbage. */
    if (SQLExecDirectW(stmt, (SQLWCHAR*)u"INSERT INTO wide VALUES (1) garbage", 27) != SQL_SUCCESS)
        fail("SQLExecDirectW of a counted text", NULL);

    const char16_t* missing = u"t\u00e9\u20ac\U0001D11E";
    char16_t text[64] = u"DELETE FROM ";
    memcpy(text + units(text), missing, (units(missing) + 1) * sizeof(char16_t));
    for (int prepared = 0; prepared < 2; ++prepared) {
        const SQLRETURN rc =
            prepared ? SQLPrepareW(stmt, (SQLWCHAR*)text, SQL_NTS) : SQLExecDirectW(stmt, (SQLWCHAR*)text, SQL_NTS);
        SQLWCHAR state[6] = {0}, message[512] = {0};
        SQLINTEGER native = 0;
        SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, message, 512, &length);
        int named = 0;
        for (size_t i = 0; message[i] && !named; ++i)
            named = memcmp(message + i, missing, units(missing) * sizeof(char16_t)) == 0;
        if (rc != SQL_ERROR || native != -206 || !named)
            fail(prepared ? "SQLPrepareW of a missing table names it" : "SQLExecDirectW of a missing table names it",
                 shown(message));
    }
    diagnosticCuts(stmt);

    /* A column name with a surrogate pair, "gä𝄞x" (5 units), by SQLDescribeColW into buffers of
     * 1 to 6 characters: cut before the pair, never inside it, the length always 5. */
    if (SQLExecDirectW(stmt, (SQLWCHAR*)u"SELECT k AS g\u00e4\U0001D11Ex FROM wide", SQL_NTS) != SQL_SUCCESS)
        fail("a query with a column name beyond the BMP", NULL);
    static const struct {
        SQLSMALLINT bufferLength;
        const char16_t* written;
        SQLRETURN rc;
    } names[] = {{6, u"g\u00e4\U0001D11Ex", SQL_SUCCESS},
                 {5, u"g\u00e4\U0001D11E", SQL_SUCCESS_WITH_INFO},
                 {4, u"g\u00e4", SQL_SUCCESS_WITH_INFO},
                 {3, u"g\u00e4", SQL_SUCCESS_WITH_INFO},
                 {1, u"", SQL_SUCCESS_WITH_INFO}};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        SQLWCHAR name[8];
        memset(name, 0x5A, sizeof name);
        SQLSMALLINT nameLength = 0;
        const SQLRETURN rc = SQLDescribeColW(stmt, 1, name, names[i].bufferLength, &nameLength, NULL, NULL, NULL, NULL);
        if (rc != names[i].rc || nameLength != 5 || !sameText(name, names[i].written)) {
            char detail[64];
            snprintf(detail, sizeof detail, "buffer of %d characters: rc %d, length %d", names[i].bufferLength, rc,
                     nameLength);
            fail("SQLDescribeColW cuts on whole characters", detail);
        }
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    if (SQLExecDirectW(stmt, (SQLWCHAR*)u"DROP TABLE wide", -5) != SQL_ERROR)
        fail("a negative length other than SQL_NTS", NULL);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    endConnection(dbc, 1);
}

/* The server knows "jürgen" in Latin-1 (password "pw") and "jü𝄞" in UTF-8. */
static SQLRETURN connectAs(SQLHDBC dbc, const char* dsn, const char16_t* user, const char* password, int latin1)
{
    char16_t in[256];
    size_t n = 0;
    char head[128];
    snprintf(head, sizeof head, "DSN=%s;UID=", dsn);
    for (const char* p = head; *p; ++p)
        in[n++] = (char16_t)*p;
    for (const char16_t* p = user; *p; ++p)
        in[n++] = *p;
    char tail[64];
    snprintf(tail, sizeof tail, ";PWD=%s%s", password, latin1 ? ";IACP=4" : "");
    for (const char* p = tail; *p; ++p)
        in[n++] = (char16_t)*p;
    in[n] = 0;
    return SQLDriverConnectW(dbc, NULL, (SQLWCHAR*)in, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
}

static int contains(const SQLWCHAR* text, const char16_t* part)
{
    const size_t n = units(part);
    for (; *text; ++text)
        if (memcmp(text, part, n * sizeof(char16_t)) == 0)
            return 1;
    return 0;
}

static void userNamesInTheirCodePage(const char* dsn)
{
    SQLWCHAR text[512];
    /* The string comes in UTF-16 and names Latin-1: the name goes as Latin-1, and the server
     * knows it. */
    SQLHDBC dbc = newConnection();
    SQLRETURN rc = connectAs(dbc, dsn, u"j\u00fcrgen", "pw", 1);
    if (!ok(rc))
        fail("a Latin-1 user through SQLDriverConnectW", shown((firstState(dbc, text, 512), text)));
    endConnection(dbc, ok(rc));

    /* The server's text names the user as it was sent; it reads back as the same characters. */
    static const struct {
        const char16_t* user;
        int latin1;
        const char16_t* named;
    } refused[] = {{u"j\u00fcrgen", 1, u"The user j\u00fcrgen is not known"},
                   {u"j\u00fc\U0001D11E", 0, u"The user j\u00fc\U0001D11E is not known"}};
    for (size_t i = 0; i < sizeof refused / sizeof refused[0]; ++i) {
        dbc = newConnection();
        rc = connectAs(dbc, dsn, refused[i].user, "wrong", refused[i].latin1);
        const char* state = firstState(dbc, text, 512);
        if (rc != SQL_ERROR || strcmp(state, "28000") != 0)
            fail("a wrong password for a user beyond ASCII", state);
        else if (!contains(text, refused[i].named))
            fail("the server's text names the user in its own characters", shown(text));
        endConnection(dbc, 0);
    }

    /* The same through the narrow functions, in Latin-1 bytes. */
    dbc = newConnection();
    char in[256];
    snprintf(in, sizeof in, "DSN=%s;UID=j\xfcrgen;PWD=wrong;IACP=4", dsn);
    rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)in, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    SQLCHAR state[6] = "", message[512] = "";
    SQLINTEGER native = 0;
    SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, message, sizeof message, NULL);
    if (rc != SQL_ERROR || !strstr((const char*)message, "The user j\xfcrgen is not known"))
        fail("the narrow text names the user in Latin-1", (const char*)message);
    endConnection(dbc, 0);
}

int main(void)
{
    const char* dsn = getenv("TZ_DSN");
    const char* port = getenv("TZ_PORT");
    if (!dsn || !port) {
        fprintf(stderr, "run me through odbc-env.sh --server\n");
        return 2;
    }
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    completedStringComesBackWide(port);
    connectAndInformation(dsn);
    browseAsksInUtf16(dsn);
    statementsTakeWideText(port);
    userNamesInTheirCodePage(dsn);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures == 0)
        printf("unicode: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
