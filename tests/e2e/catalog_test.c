/* Catalog results through the driver manager against the test server (odbc-env.sh --server),
 * as an ODBC 3 application: SQLTables in each of its forms (catalogs, schemas, table types, a
 * table list of one type), its rows read by SQLFetch with bound columns and by SQLGetData alike,
 * SQLFetchScroll past the last row, and SQLGetTypeInfo ordered by DATA_TYPE. */
#include <string.h>

#include "e2e_support.h"

static void checkText(const char* what, const char* got, const char* expected)
{
    if (strcmp(got, expected) != 0) {
        fprintf(stderr, "FAIL: %s: got \"%s\", expected \"%s\"\n", what, got, expected);
        ++failures;
    }
}

/* Column `column` of every row as one "a,b,c" text; NULL reads "-". */
static void collect(SQLHSTMT stmt, SQLUSMALLINT column, char* out, size_t size)
{
    out[0] = 0;
    while (ok(SQLFetch(stmt))) {
        char value[256];
        SQLLEN length = 0;
        SQLGetData(stmt, column, SQL_C_CHAR, value, sizeof value, &length);
        if (out[0])
            strncat(out, ",", size - strlen(out) - 1);
        strncat(out, length == SQL_NULL_DATA ? "-" : value, size - strlen(out) - 1);
    }
    SQLCloseCursor(stmt);
}

int main(void)
{
    SQLHENV env = odbc3Environment();
    SQLHDBC dbc = connectTo(env);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLExecDirect(stmt, (SQLCHAR*)"CREATE TABLE cat_t (k INTEGER)", SQL_NTS);
    SQLExecDirect(stmt, (SQLCHAR*)"CREATE VIEW cat_v AS SELECT k FROM cat_t", SQL_NTS);

    char got[4096];
    /* Catalogs: "%" with empty schema and table. */
    check("catalogs", SQLTables(stmt, (SQLCHAR*)"%", SQL_NTS, (SQLCHAR*)"", 0, (SQLCHAR*)"", 0, NULL, 0), SQL_SUCCESS);
    collect(stmt, 1, got, sizeof got);
    checkText("catalog list", got, "testdb");
    /* Schemas: empty catalog, "%" schema, empty table; only TABLE_SCHEM is filled. */
    check("schemas", SQLTables(stmt, (SQLCHAR*)"", 0, (SQLCHAR*)"%", SQL_NTS, (SQLCHAR*)"", 0, NULL, 0), SQL_SUCCESS);
    collect(stmt, 1, got, sizeof got);
    check("schema rows carry no catalog", strspn(got, "-,") == strlen(got) && got[0], 1);
    /* Table types: all empty and "%" type. */
    check("types", SQLTables(stmt, (SQLCHAR*)"", 0, (SQLCHAR*)"", 0, (SQLCHAR*)"", 0, (SQLCHAR*)"%", SQL_NTS),
          SQL_SUCCESS);
    collect(stmt, 4, got, sizeof got);
    checkText("type list", got, "SYNONYM,SYSTEM TABLE,TABLE,VIEW");

    /* A table list: bound columns and SQLGetData read the same values. */
    check("tables",
          SQLTables(stmt, NULL, 0, NULL, 0, (SQLCHAR*)"cat\\_%", SQL_NTS, (SQLCHAR*)"'TABLE','VIEW'", SQL_NTS),
          SQL_SUCCESS);
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    check("SQLTables columns", columns, 5);
    char name[130] = "", type[130] = "";
    SQLLEN nameLength = 0, typeLength = 0;
    SQLBindCol(stmt, 3, SQL_C_CHAR, name, sizeof name, &nameLength);
    SQLBindCol(stmt, 4, SQL_C_CHAR, type, sizeof type, &typeLength);
    check("first row", SQLFetch(stmt), SQL_SUCCESS);
    checkText("first name", name, "cat_t");
    checkText("first type", type, "TABLE");
    char again[130] = "";
    SQLLEN againLength = 0;
    SQLGetData(stmt, 4, SQL_C_CHAR, again, sizeof again, &againLength);
    checkText("SQLGetData type", again, type);
    SQLGetData(stmt, 5, SQL_C_CHAR, again, sizeof again, &againLength);
    check("REMARKS", againLength, SQL_NULL_DATA);
    check("second row", SQLFetch(stmt), SQL_SUCCESS);
    checkText("second name", name, "cat_v");
    checkText("second type", type, "VIEW");
    check("end", SQLFetch(stmt), SQL_NO_DATA);
    SQLFreeStmt(stmt, SQL_UNBIND);
    SQLCloseCursor(stmt);

    /* A scrollable cursor: absolute positions within the rows and past them. */
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_STATIC, 0);
    check("tables again", SQLTables(stmt, NULL, 0, NULL, 0, (SQLCHAR*)"cat\\_%", SQL_NTS, NULL, 0), SQL_SUCCESS);
    check("row 2", SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 2), SQL_SUCCESS);
    SQLGetData(stmt, 3, SQL_C_CHAR, again, sizeof again, &againLength);
    checkText("row 2 name", again, "cat_v");
    check("row 3", SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 3), SQL_NO_DATA);
    SQLCloseCursor(stmt);
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_FORWARD_ONLY, 0);

    /* Every type, ordered by DATA_TYPE. */
    check("type info", SQLGetTypeInfo(stmt, SQL_ALL_TYPES), SQL_SUCCESS);
    int previous = -32768, rows = 0, ordered = 1;
    while (ok(SQLFetch(stmt))) {
        SQLSMALLINT dataType = 0;
        SQLGetData(stmt, 2, SQL_C_SSHORT, &dataType, 0, NULL);
        ordered &= previous <= dataType;
        previous = dataType;
        ++rows;
    }
    check("type rows in DATA_TYPE order", ordered, 1);
    check("type rows", rows > 15, 1);

    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures)
        return 1;
    printf("catalog: all checks passed\n");
    return 0;
}
