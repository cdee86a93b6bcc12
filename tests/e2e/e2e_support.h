/* Helpers every C test against the test server shares: a check that counts failures, the
 * success test for a return code, an ODBC 3 environment, and a connection to the data source
 * odbc-env.sh --server registered (TZ_DSN) as user informix. A test includes it once, from its
 * one source file; the functions are static inline so a test that needs only some of them
 * compiles without unused-function warnings. */
#ifndef TZ_E2E_SUPPORT_H
#define TZ_E2E_SUPPORT_H

#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>

static int failures = 0;

static inline void check(const char* what, long long got, long long expected)
{
    if (got != expected) {
        fprintf(stderr, "FAIL: %s: got %lld, expected %lld\n", what, got, expected);
        ++failures;
    }
}

static inline int ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

static inline SQLHENV odbc3Environment(void)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    return env;
}

/* Connects to `database`, or to the data source's own database when it is NULL; a test cannot
 * go on without its connection, so a refusal ends the process with status 1. */
static inline SQLHDBC connectToDatabase(SQLHENV env, const char* database)
{
    char in[512];
    if (database)
        snprintf(in, sizeof in, "DSN=%s;DB=%s;UID=informix;PWD=informix", getenv("TZ_DSN"), database);
    else
        snprintf(in, sizeof in, "DSN=%s;UID=informix;PWD=informix", getenv("TZ_DSN"));
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLSMALLINT length = 0;
    if (!ok(SQLDriverConnect(dbc, NULL, (SQLCHAR*)in, SQL_NTS, NULL, 0, &length, SQL_DRIVER_NOPROMPT))) {
        fprintf(stderr, database ? "FAIL: connect to %s\n" : "FAIL: connect\n", database);
        exit(1);
    }
    return dbc;
}

static inline SQLHDBC connectTo(SQLHENV env) { return connectToDatabase(env, NULL); }

#endif
