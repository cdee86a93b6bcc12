/* The translation library through the driver manager against the test server (odbc-env.sh
 * --server): a connection whose TranslationDLL is the tests' upper-casing library (its path is
 * the first argument) sends its SQL text through it, so a condition written in lower case finds
 * the row stored in upper case, and reads fetched text and column names through it; a library
 * that does not load fails the connect with IM009 and the loader's reason. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "e2e_support.h"

static SQLRETURN translatedConnect(SQLHDBC dbc, const char* library)
{
    char in[1024];
    snprintf(in, sizeof in, "DSN=%s;UID=informix;PWD=informix;TranslationDLL=%s", getenv("TZ_DSN"), library);
    SQLSMALLINT length = 0;
    return SQLDriverConnect(dbc, NULL, (SQLCHAR*)in, SQL_NTS, NULL, 0, &length, SQL_DRIVER_NOPROMPT);
}

static void run(SQLHSTMT stmt, const char* text)
{
    if (!ok(SQLExecDirect(stmt, (SQLCHAR*)text, SQL_NTS))) {
        SQLCHAR state[6] = "", message[512] = "";
        SQLINTEGER native = 0;
        SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, message, sizeof message, NULL);
        fprintf(stderr, "FAIL: %s: [%s] %s\n", text, state, message);
        ++failures;
    }
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: translate_test TRANSLATOR\n");
        return 2;
    }
    SQLHENV env = odbc3Environment();
    SQLHDBC plain = connectTo(env);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, plain, &stmt);
    run(stmt, "CREATE TABLE tr (k INTEGER, v VARCHAR(20))");
    run(stmt, "INSERT INTO tr VALUES (1, 'ABC')");
    run(stmt, "INSERT INTO tr VALUES (2, 'mixed Case')");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!ok(translatedConnect(dbc, argv[1]))) {
        fprintf(stderr, "FAIL: connect with the translation library\n");
        return 1;
    }
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    /* The server sees "WHERE V = 'ABC'": the lower-case literal reached it upper-cased. */
    run(stmt, "select k, v as value from tr where v = 'abc'");
    SQLINTEGER k = 0;
    check("the row the translated condition finds", ok(SQLFetch(stmt)) ? 1 : 0, 1);
    SQLGetData(stmt, 1, SQL_C_SLONG, &k, 0, NULL);
    check("its key", k, 1);
    SQLCHAR name[32] = "";
    SQLSMALLINT nameLength = 0;
    SQLDescribeCol(stmt, 2, name, sizeof name, &nameLength, NULL, NULL, NULL, NULL);
    check("the column name comes translated", strcmp((const char*)name, "VALUE"), 0);
    check("no second row", SQLFetch(stmt), SQL_NO_DATA);
    SQLFreeStmt(stmt, SQL_CLOSE);

    /* Fetched text comes through it too, bound or read by SQLGetData. */
    run(stmt, "select v from tr where k = 2");
    char bound[32] = "";
    SQLLEN indicator = 0;
    SQLBindCol(stmt, 1, SQL_C_CHAR, bound, sizeof bound, &indicator);
    check("fetch the mixed-case row", SQLFetch(stmt), SQL_SUCCESS);
    check("its text upper-cased", strcmp(bound, "MIXED CASE"), 0);
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_UNBIND);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);

    /* A library the loader cannot find: IM009, and the loader's own words. */
    check("connect with a missing library", translatedConnect(dbc, "/nonexistent/translator.so"), SQL_ERROR);
    SQLCHAR state[6] = "", message[512] = "";
    SQLINTEGER native = 0;
    SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, message, sizeof message, NULL);
    check("is IM009", strcmp((const char*)state, "IM009"), 0);
    if (!strstr((const char*)message, "No such file or directory")) {
        fprintf(stderr, "FAIL: the loader's reason is missing: %s\n", message);
        ++failures;
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);

    SQLAllocHandle(SQL_HANDLE_STMT, plain, &stmt);
    run(stmt, "DROP TABLE tr");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(plain);
    SQLFreeHandle(SQL_HANDLE_DBC, plain);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures)
        return 1;
    puts("translate: all checks passed");
    return 0;
}
