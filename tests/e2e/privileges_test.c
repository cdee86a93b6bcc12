/* SQLTablePrivileges and SQLColumnPrivileges through the driver manager against the test server
 * (odbc-env.sh --server), as an ODBC 3 application, after GRANTs of its own: a table privilege
 * with and without the grant option, a column privilege, PUBLIC's default privileges and the
 * owner's. Each row is read as "grantor>grantee:PRIVILEGE:grantable" (with the column name in
 * front for column privileges) in the order ODBC lists them; a column privilege is a privilege on
 * its table too. The W forms give the same rows, and a null table name to SQLColumnPrivileges is
 * HY009. */
#include <string.h>

#include "e2e_support.h"

static void checkText(const char* what, const char* got, const char* expected)
{
    if (strcmp(got, expected) != 0) {
        fprintf(stderr, "FAIL: %s:\n  got      \"%s\"\n  expected \"%s\"\n", what, got, expected);
        ++failures;
    }
}

static void run(SQLHSTMT stmt, const char* sql)
{
    if (!ok(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS))) {
        fprintf(stderr, "FAIL: %s\n", sql);
        ++failures;
    }
}

/* The rows of the open result as "[column/]grantor>grantee:privilege:grantable" joined by ",";
 * `first` is the GRANTOR column (4 for table privileges, 5 for column privileges). Every row
 * must be of table `table`. */
static void collect(SQLHSTMT stmt, SQLUSMALLINT first, const char* table, char* out, size_t size)
{
    out[0] = 0;
    while (ok(SQLFetch(stmt))) {
        char values[5][130];
        for (SQLUSMALLINT i = 0; i < 5; ++i) {
            SQLLEN length = 0;
            values[i][0] = 0;
            SQLGetData(stmt, (SQLUSMALLINT)(first - 1 + i), SQL_C_CHAR, values[i], sizeof values[i], &length);
            if (length == SQL_NULL_DATA)
                strcpy(values[i], "-");
        }
        char name[130] = "";
        SQLLEN length = 0;
        SQLGetData(stmt, 3, SQL_C_CHAR, name, sizeof name, &length);
        checkText("TABLE_NAME", name, table);
        char row[700];
        if (first == 5)
            snprintf(row, sizeof row, "%s/%s>%s:%s:%s", values[0], values[1], values[2], values[3], values[4]);
        else
            snprintf(row, sizeof row, "%s>%s:%s:%s", values[1], values[2], values[3], values[4]);
        if (out[0])
            strncat(out, ",", size - strlen(out) - 1);
        strncat(out, row, size - strlen(out) - 1);
    }
    SQLCloseCursor(stmt);
}

int main(void)
{
    SQLHENV env = odbc3Environment();
    SQLHDBC dbc = connectTo(env);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    run(stmt, "CREATE TABLE priv_t (a INTEGER, b CHAR(5))");
    run(stmt, "CREATE TABLE priv_other (a INTEGER)");
    run(stmt, "GRANT SELECT ON priv_t TO joe");
    run(stmt, "GRANT INSERT ON priv_t TO joe WITH GRANT OPTION");
    run(stmt, "GRANT UPDATE (b) ON priv_t TO ann");
    run(stmt, "REVOKE ALL ON priv_other FROM PUBLIC");

    char got[8192];
    /* The owner's privileges (granted by and to the owner, grantable), PUBLIC's defaults (index
     * is no ODBC privilege), joe's two grants and ann's column grant, ordered by privilege and
     * grantee. */
    static const char tableRows[] = "informix>informix:DELETE:YES,informix>public:DELETE:NO,"
                                    "informix>informix:INSERT:YES,informix>joe:INSERT:YES,informix>public:INSERT:NO,"
                                    "informix>informix:SELECT:YES,informix>joe:SELECT:NO,informix>public:SELECT:NO,"
                                    "informix>ann:UPDATE:NO,informix>informix:UPDATE:YES,informix>public:UPDATE:NO";
    check("table privileges",
          SQLTablePrivileges(stmt, NULL, 0, (SQLCHAR*)"informix", SQL_NTS, (SQLCHAR*)"priv_t", SQL_NTS), SQL_SUCCESS);
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    check("SQLTablePrivileges columns", columns, 7);
    collect(stmt, 4, "priv_t", got, sizeof got);
    checkText("table privilege rows", got, tableRows);

    /* Naming the database puts it before every system table of the query. */
    check("table privileges in testdb",
          SQLTablePrivileges(stmt, (SQLCHAR*)"testdb", SQL_NTS, NULL, 0, (SQLCHAR*)"priv_t", SQL_NTS), SQL_SUCCESS);
    collect(stmt, 4, "priv_t", got, sizeof got);
    checkText("testdb rows", got, tableRows);
    check("column privileges in testdb",
          SQLColumnPrivileges(stmt, (SQLCHAR*)"testdb", SQL_NTS, (SQLCHAR*)"informix", SQL_NTS, (SQLCHAR*)"priv_t",
                              SQL_NTS, (SQLCHAR*)"b", SQL_NTS),
          SQL_SUCCESS);
    collect(stmt, 5, "priv_t", got, sizeof got);
    check("testdb column rows", strncmp(got, "b/_SYSTEM>informix:DELETE:YES", 29) == 0, 1);

    /* A pattern: "priv\_t%" matches priv_t only; a table of which PUBLIC lost everything keeps its
     * owner's rows. */
    check("table privileges by pattern", SQLTablePrivileges(stmt, NULL, 0, NULL, 0, (SQLCHAR*)"priv\\_t%", SQL_NTS),
          SQL_SUCCESS);
    collect(stmt, 4, "priv_t", got, sizeof got);
    checkText("pattern rows", got, tableRows);
    check("revoked table", SQLTablePrivileges(stmt, NULL, 0, NULL, 0, (SQLCHAR*)"priv_other", SQL_NTS), SQL_SUCCESS);
    collect(stmt, 4, "priv_other", got, sizeof got);
    checkText("revoked table rows", got,
              "informix>informix:DELETE:YES,informix>informix:INSERT:YES,"
              "informix>informix:SELECT:YES,informix>informix:UPDATE:YES");

    /* Column privileges of b: the table's privileges hold for every column, ann's UPDATE for b
     * alone; the owner's show the grantor _SYSTEM. */
    check("column privileges",
          SQLColumnPrivileges(stmt, NULL, 0, NULL, 0, (SQLCHAR*)"priv_t", SQL_NTS, (SQLCHAR*)"b", SQL_NTS),
          SQL_SUCCESS);
    SQLNumResultCols(stmt, &columns);
    check("SQLColumnPrivileges columns", columns, 8);
    collect(stmt, 5, "priv_t", got, sizeof got);
    checkText("column privilege rows", got,
              "b/_SYSTEM>informix:DELETE:YES,b/informix>public:DELETE:NO,"
              "b/_SYSTEM>informix:INSERT:YES,b/informix>joe:INSERT:YES,b/informix>public:INSERT:NO,"
              "b/_SYSTEM>informix:SELECT:YES,b/informix>joe:SELECT:NO,b/informix>public:SELECT:NO,"
              "b/informix>ann:UPDATE:NO,b/_SYSTEM>informix:UPDATE:YES,b/informix>public:UPDATE:NO");
    /* Every column, ordered by column before privilege: a's rows come first and ann has none. */
    check("all columns", SQLColumnPrivileges(stmt, NULL, 0, NULL, 0, (SQLCHAR*)"priv_t", SQL_NTS, NULL, 0),
          SQL_SUCCESS);
    collect(stmt, 5, "priv_t", got, sizeof got);
    check("a before b", strncmp(got, "a/", 2) == 0 && strstr(got, "a/informix>ann") == NULL, 1);
    check("b rows follow a's", strstr(got, ",b/_SYSTEM>informix:DELETE:YES") != NULL, 1);

    /* The W forms take the same path. */
    SQLWCHAR table[] = {'p', 'r', 'i', 'v', '_', 't', 0}, column[] = {'b', 0};
    check("table privileges W", SQLTablePrivilegesW(stmt, NULL, 0, NULL, 0, table, SQL_NTS), SQL_SUCCESS);
    collect(stmt, 4, "priv_t", got, sizeof got);
    checkText("W table privilege rows", got, tableRows);
    check("column privileges W", SQLColumnPrivilegesW(stmt, NULL, 0, NULL, 0, table, SQL_NTS, column, SQL_NTS),
          SQL_SUCCESS);
    collect(stmt, 5, "priv_t", got, sizeof got);
    check("W column rows", strncmp(got, "b/_SYSTEM>informix:DELETE:YES", 29) == 0, 1);

    /* A null table name. */
    check("null table", SQLColumnPrivileges(stmt, NULL, 0, NULL, 0, NULL, 0, NULL, 0), SQL_ERROR);
    SQLCHAR state[6] = "";
    SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, NULL, NULL, 0, NULL);
    checkText("null table state", (const char*)state, "HY009");

    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures)
        return 1;
    printf("privileges: all checks passed\n");
    return 0;
}
