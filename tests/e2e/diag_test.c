/* Diagnostics through the driver manager: an ODBC 3 and an ODBC 2 application, each once as an
 * ANSI and once as a Unicode application, make the driver fail a connect and read the record
 * back. The ODBC 2 one gets the ODBC 2 form of the state
 * ("S1" for the HY class), and both get five-character states and the driver's prefix and text,
 * also when the driver's resource library is missing: the catalogue built into the driver gives
 * the same texts then (driver-elsewhere.sh bare). */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <string.h>

#define PREFIX "[Norvane][ODBC Informix driver]"

struct Record {
    SQLCHAR state[6];
    SQLCHAR text[512];
    SQLCHAR fieldState[6];
    SQLSMALLINT textLength;
};

static int fail(const char* what, const char* detail)
{
    fprintf(stderr, "FAIL: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    return 1;
}

/* A Unicode application: it connects and reads diagnostics through the W functions, which the
 * driver manager then passes to the driver's W functions. The texts are ASCII, so they narrow
 * unit by unit. */
static void narrowUnits(const SQLWCHAR* wide, SQLCHAR* out, size_t size)
{
    size_t i = 0;
    for (; i + 1 < size && wide[i]; ++i)
        out[i] = wide[i] < 0x80 ? (SQLCHAR)wide[i] : '?';
    out[i] = '\0';
}

/* A connect to a port nobody listens on, retried once without a delay. The Unicode application
 * names an application code page that does not exist, so that its record is of the HY class,
 * which an ODBC 2 application reads as S1. */
#define REFUSED_CONNECT "DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=1;DB=d;UID=u;CRC=1;CRD=0"
#define UNUSABLE_CONNECT REFUSED_CONNECT ";IACP=9999"

static int failedConnectW(SQLHDBC dbc, struct Record* record)
{
    static const char connect[] = UNUSABLE_CONNECT;
    SQLWCHAR text[sizeof connect];
    for (size_t i = 0; i < sizeof connect; ++i)
        text[i] = (SQLWCHAR)(unsigned char)connect[i];
    SQLRETURN rc = SQLDriverConnectW(dbc, NULL, text, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)
        return fail("connect without a server succeeded", NULL);
    SQLWCHAR state[6], message[512], fieldState[6];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (SQLGetDiagRecW(SQL_HANDLE_DBC, dbc, 1, state, &native, message, 512, &record->textLength) != SQL_SUCCESS)
        return fail("no diagnostic after the failed connect", "W");
    if (SQLGetDiagFieldW(SQL_HANDLE_DBC, dbc, 1, SQL_DIAG_SQLSTATE, fieldState, sizeof fieldState, &length) !=
        SQL_SUCCESS)
        return fail("no SQLSTATE field", "W");
    narrowUnits(state, record->state, sizeof record->state);
    narrowUnits(message, record->text, sizeof record->text);
    narrowUnits(fieldState, record->fieldState, sizeof record->fieldState);
    return 0;
}

/* Makes a connection of an application of the given ODBC version fail and reads record 1. */
static int failedConnect(SQLINTEGER version, int unicode, struct Record* record)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) != SQL_SUCCESS)
        return fail("environment", NULL);
    if (SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)(SQLLEN)version, 0) != SQL_SUCCESS)
        return fail("ODBC version", NULL);
    if (SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc) != SQL_SUCCESS)
        return fail("connection", NULL);
    memset(record, 0, sizeof *record);
    if (unicode) {
        if (failedConnectW(dbc, record))
            return 1;
        printf("ODBC %d W: %s %s\n", (int)version, record->state, record->text);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        return 0;
    }
    SQLRETURN rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)REFUSED_CONNECT, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)
        return fail("connect without a server succeeded", NULL);
    SQLINTEGER native = 0;
    rc = SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, record->state, &native, record->text, sizeof record->text,
                       &record->textLength);
    if (rc != SQL_SUCCESS)
        return fail("no diagnostic after the failed connect", NULL);
    SQLSMALLINT length = 0;
    if (SQLGetDiagField(SQL_HANDLE_DBC, dbc, 1, SQL_DIAG_SQLSTATE, record->fieldState, sizeof record->fieldState,
                        &length) != SQL_SUCCESS)
        return fail("no SQLSTATE field", NULL);
    printf("ODBC %d: %s %s\n", (int)version, record->state, record->text);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}

/* What the refused connects say, with the resource library and without it. */
#define REFUSED_TEXT PREFIX "The database server at 127.0.0.1:1 cannot be reached: connection refused."
#define UNUSABLE_TEXT PREFIX "The application code page 9999 cannot hold the narrow text of the connection."

static int checkRecord(const struct Record* record, const char* wanted)
{
    if (strlen((const char*)record->state) != 5)
        return fail("the SQLSTATE is not five characters", (const char*)record->state);
    if (strcmp((const char*)record->state, (const char*)record->fieldState) != 0)
        return fail("SQLGetDiagField disagrees on the SQLSTATE", (const char*)record->fieldState);
    if (!strncmp((const char*)record->state, "IM", 2))
        return fail("the driver manager answered instead of the driver", (const char*)record->state);
    size_t prefix = strlen(PREFIX);
    if (strncmp((const char*)record->text, PREFIX, prefix) != 0)
        return fail("the message lacks the driver's prefix", (const char*)record->text);
    if (strcmp((const char*)record->text, wanted) != 0)
        return fail("the message text is not the catalogue's", (const char*)record->text);
    if (record->textLength != (SQLSMALLINT)strlen((const char*)record->text))
        return fail("the message length is wrong", NULL);
    return 0;
}

/* The ODBC 2 application of a pair gets the ODBC 2 form of the ODBC 3 one's state: the HY class
 * becomes S1, the 42S class S00, most others stay; and the same message. */
static int checkPair(const struct Record* odbc3, const struct Record* odbc2)
{
    if (!strncmp((const char*)odbc3->state, "S1", 2))
        return fail("an ODBC 3 application got an ODBC 2 state", (const char*)odbc3->state);
    char expected[6];
    memcpy(expected, odbc3->state, sizeof expected);
    if (!strncmp(expected, "HY", 2))
        memcpy(expected, "S1", 2);
    if (!strncmp(expected, "42S", 3))
        memcpy(expected, "S00", 3);
    if (strcmp((const char*)odbc2->state, expected) != 0)
        return fail("the ODBC 2 application did not get the ODBC 2 state", (const char*)odbc2->state);
    if (strcmp((const char*)odbc2->text, (const char*)odbc3->text) != 0)
        return fail("the two applications got different messages", NULL);
    return 0;
}

int main(void)
{
    struct Record odbc3, odbc2, odbc3W, odbc2W;
    if (failedConnect(SQL_OV_ODBC3, 0, &odbc3) || failedConnect(SQL_OV_ODBC2, 0, &odbc2) ||
        failedConnect(SQL_OV_ODBC3, 1, &odbc3W) || failedConnect(SQL_OV_ODBC2, 1, &odbc2W))
        return 1;
    if (checkRecord(&odbc3, REFUSED_TEXT) || checkRecord(&odbc2, REFUSED_TEXT) || checkRecord(&odbc3W, UNUSABLE_TEXT) ||
        checkRecord(&odbc2W, UNUSABLE_TEXT))
        return 1;
    if (strcmp((const char*)odbc3.state, "08001") != 0)
        return fail("the refused connect is not 08001", (const char*)odbc3.state);
    if (strcmp((const char*)odbc3W.state, "HY000") != 0)
        return fail("the unusable code page is not HY000", (const char*)odbc3W.state);
    if (checkPair(&odbc3, &odbc2) || checkPair(&odbc3W, &odbc2W))
        return 1;
    printf("ok\n");
    return 0;
}
