/* The driver manager loads the driver and the driver's own functions answer: a connect without a
 * reachable server fails with the driver's diagnostic, never the driver manager's IM002/IM003/IM004. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <string.h>

/* Returns 1 so that main can print the reason and leave with a failing exit status in one
   statement. */
static int fail(const char* what)
{
    fprintf(stderr, "FAIL: %s\n", what);
    return 1;
}

int main(void)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) != SQL_SUCCESS)
        return fail("environment");
    /* The version must be set before a connection handle is allocated; without it the driver
       manager refuses the next SQLAllocHandle with a sequence error. */
    if (SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0) != SQL_SUCCESS)
        return fail("ODBC version");
    if (SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc) != SQL_SUCCESS)
        return fail("connection");

    SQLCHAR out[512];
    SQLSMALLINT outLength = 0;
    /* DRIVER= names the installed driver directly, so no data source has to be registered.
       SQL_DRIVER_NOPROMPT with a null window keeps the call from opening a dialog. */
    SQLRETURN rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)"DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=1", SQL_NTS,
                                    out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)
        return fail("connect without a server succeeded");

    /* Five SQLSTATE characters and the terminator; it starts empty so the length check below
       cannot pass on leftover bytes. */
    SQLCHAR state[6] = "";
    SQLINTEGER native = 0;
    SQLCHAR text[512] = "";
    SQLSMALLINT textLength = 0;
    if (SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, text, sizeof text, &textLength) != SQL_SUCCESS)
        return fail("no diagnostic after the failed connect");
    printf("connect: %s\n", state);
    if (!strcmp((char*)state, "IM002") || !strcmp((char*)state, "IM003") || !strcmp((char*)state, "IM004"))
        return fail("the driver manager could not load the driver");
    if (strlen((char*)state) != 5)
        return fail("the diagnostic has no SQLSTATE");

    /* The connect failed, so there is nothing to disconnect; the connection still has to go before
       its environment. */
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    printf("ok\n");
    return 0;
}
