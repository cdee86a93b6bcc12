/* Row operations through the driver manager against the test server, under the default
 * autocommit: WHERE CURRENT OF of the application's own statement, SQLSetPos UPDATE and DELETE
 * on a keyset-driven cursor (the row named by its ROWID), an update on a static cursor over two
 * identical rows (01001, both rows changed), REFRESH on both cursor kinds after another
 * connection's change, SQLBulkOperations adding three rows bound row-wise behind a bind offset,
 * a bound column's value given at execution, SQL_COLUMN_IGNORE, rows the row operation array
 * ignores, and the row numbers of a failed row's diagnostics. The statements the driver
 * generated are checked in the server's trace (odbc-env.sh --server --trace @WORK@/trace). */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "e2e_support.h"

/* Prints the first diagnostic record of a handle whose call went wrong and adds one to failures,
   so the run goes on and main's exit status tells of it at the end. It has to follow the failed
   call at once, because the next ODBC call on the handle discards the records. */
static void report(SQLSMALLINT type, SQLHANDLE handle, const char* what)
{
    /* Both buffers start empty, so a handle without a diagnostic record prints an empty state
       instead of uninitialised bytes. A SQLSTATE is five characters plus the terminator, hence the
       six. */
    SQLCHAR state[6] = "", text[512] = "";
    SQLINTEGER native = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, NULL);
    fprintf(stderr, "FAIL: %s: [%s] %s\n", what, state, text);
    ++failures;
}

/* Executes one statement on a handle of its own, so the cursors a test holds open are left alone.
   Under autocommit the change is committed by itself, which is what lets the tests read it back or
   see it from another connection. */
static void run(SQLHDBC dbc, const char* text)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (!ok(SQLExecDirect(stmt, (SQLCHAR*)text, SQL_NTS)))
        report(SQL_HANDLE_STMT, stmt, text);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* The one integer a query answers, -1 when it answers none. */
static long long scalar(SQLHDBC dbc, const char* text)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    /* A failed statement, an empty result and a NULL all come back as -1 and are not reported
       here; they show up only when the caller compares the answer with the value it expects. */
    SQLINTEGER value = -1;
    SQLLEN indicator = 0;
    /* The tests run left to right and stop at the first failure, so the indicator is looked at
       only after SQLGetData has filled it. A NULL leaves the value buffer without meaning, so it
       is set back to -1. */
    if (!ok(SQLExecDirect(stmt, (SQLCHAR*)text, SQL_NTS)) || !ok(SQLFetch(stmt)) ||
        !ok(SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &indicator)) || indicator == SQL_NULL_DATA)
        value = -1;
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return value;
}

/* Compares the SQLSTATE of the first record only, so it must directly follow the call under test.
   With no record the state stays empty and differs from every state the tests expect. */
static void expectState(SQLHSTMT stmt, const char* what, const char* expected)
{
    SQLCHAR state[6] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, NULL, 0, &length);
    if (strcmp((const char*)state, expected) != 0) {
        fprintf(stderr, "FAIL: %s: state %s, expected %s\n", what, (const char*)state, expected);
        ++failures;
    }
}

/* How often the server was asked to prepare exactly this text. */
static int prepared(const char* text)
{
    char path[1024];
    snprintf(path, sizeof path, "%s/trace", getenv("TZ_E2E_WORK"));
    /* A trace that cannot be opened counts as no preparation at all, so the checks built on this
       count fail instead of passing unnoticed. */
    FILE* trace = fopen(path, "r");
    if (!trace)
        return 0;
    char line[4096];
    int found = 0;
    while (fgets(line, sizeof line, trace)) {
        /* A line counts only if it holds the PREPARE mark and a double quote after it; that quote
           opens the statement text. */
        const char* at = strstr(line, " C PREPARE markers=");
        const char* open = at ? strchr(at, '"') : NULL;
        if (!open)
            continue;
        const size_t n = strlen(text);
        /* The closing quote must follow right after the text, so a longer statement that merely
           starts with it does not match. The whole trace is searched, with the preparations of
           every earlier block, so an expected count of 1 needs a text that no other block
           produces. */
        found += strncmp(open + 1, text, n) == 0 && open[1 + n] == '"';
    }
    fclose(trace);
    return found;
}

/* The row number of diagnostic record `record`. */
static SQLLEN diagRow(SQLHSTMT stmt, SQLSMALLINT record)
{
    /* Rows of a rowset count from 1 and the special values of this field are negative, so 0 cannot
       be mistaken for either when the field could not be read. */
    SQLLEN row = 0;
    if (!ok(SQLGetDiagField(SQL_HANDLE_STMT, stmt, record, SQL_DIAG_ROW_NUMBER, &row, 0, NULL)))
        row = 0;
    return row;
}

/* Every diagnostic of the statement names row `row`, and one of them is the server's refusal of
 * a NULL in a NOT NULL column. */
static void expectRowRefused(SQLHSTMT stmt, const char* what, SQLLEN row)
{
    /* The number of records is a header field, asked for with record number 0. If it cannot be
       read it stays 0, the loop does not run and the check for one refusal fails. */
    SQLSMALLINT records = 0;
    SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &records, 0, NULL);
    int refused = 0;
    for (SQLSMALLINT n = 1; n <= records; ++n) {
        SQLINTEGER native = 0;
        SQLGetDiagField(SQL_HANDLE_STMT, stmt, n, SQL_DIAG_NATIVE, &native, 0, NULL);
        /* Adds one for each record carrying native code -391. The total must be exactly 1, so a
           refusal reported twice fails the test as well as a missing one. */
        refused += native == -391;
        if (diagRow(stmt, n) != row) {
            fprintf(stderr, "FAIL: %s: record %d names row %lld, expected %lld\n", what, n, (long long)diagRow(stmt, n),
                    (long long)row);
            ++failures;
        }
    }
    check(what, refused, 1);
}

/* Asks for at least one preparation of the text anywhere in the trace so far. Where the number
   matters, the tests compare the result of prepared with 1 themselves. */
static void expectPrepared(const char* text)
{
    if (!prepared(text)) {
        fprintf(stderr, "FAIL: not prepared: %s\n", text);
        ++failures;
    }
}

/* One row of the table as the tests bind it. */
typedef struct {
    /* Each value has its length or indicator beside it in the same struct, because row-wise
       binding moves both from row to row by sizeof(Row). */
    SQLINTEGER k;
    SQLLEN kInd;
    /* Eight characters of the CHAR(8) column and the terminator. */
    SQLCHAR a[9];
    SQLLEN aInd;
    SQLINTEGER b;
    SQLLEN bInd;
} Row;

/* Sets up and executes a query with the three columns bound to rows, but fetches nothing; the
   caller positions the cursor and frees the statement. The statement keeps the addresses of rows
   and statuses, so both must outlive it. A failure is reported and the handle is returned all the
   same. */
static SQLHSTMT openNamedCursor(SQLHDBC dbc, const char* name, SQLULEN type, const char* query, Row* rows,
                                SQLULEN count, SQLUSMALLINT* statuses)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    /* Without a name the cursor keeps the one generated for it. */
    if (name && !ok(SQLSetCursorName(stmt, (SQLCHAR*)name, SQL_NTS)))
        report(SQL_HANDLE_STMT, stmt, name);
    /* Cursor type and concurrency have to be set before the statement is executed, since they
       cannot be changed on an open cursor. */
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)type, 0);
    /* The default concurrency is read-only, which would not allow SQLSetPos to update or delete. */
    SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_VALUES, 0);
    /* Binding by row: only the fields of rows[0] are bound below, and row i is found i *
       sizeof(Row) bytes further on. */
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)sizeof(Row), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)count, 0);
    /* The same array receives the status of each row from fetches and later from SQLSetPos and
       SQLBulkOperations, which is how the tests see what happened to a row. */
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
    SQLBindCol(stmt, 1, SQL_C_SLONG, &rows[0].k, 0, &rows[0].kInd);
    SQLBindCol(stmt, 2, SQL_C_CHAR, rows[0].a, sizeof rows[0].a, &rows[0].aInd);
    SQLBindCol(stmt, 3, SQL_C_SLONG, &rows[0].b, 0, &rows[0].bInd);
    if (!ok(SQLExecDirect(stmt, (SQLCHAR*)query, SQL_NTS)))
        report(SQL_HANDLE_STMT, stmt, query);
    return stmt;
}

static SQLHSTMT openCursor(SQLHDBC dbc, SQLULEN type, const char* query, Row* rows, SQLULEN count,
                           SQLUSMALLINT* statuses)
{
    return openNamedCursor(dbc, NULL, type, query, rows, count, statuses);
}

/* The blocks depend on their order because they share tables. The keyset block deletes row 3 of sp
   and leaves b = 222 in row 2, which the refresh block expects; the bulk block adds the row k =
   101 that is later updated with data at execution; the ODBC 2 block uses nm and ba as earlier
   blocks left them. */
int main(void)
{
    SQLHENV env = odbc3Environment();
    SQLHDBC dbc = connectTo(env);
    /* A second connection, used to change rows behind the back of cursors that are open on the
       first. */
    SQLHDBC other = connectTo(env);
    run(dbc, "CREATE TABLE sp (k INTEGER, a CHAR(8), b INTEGER)");
    run(dbc, "INSERT INTO sp VALUES (1, 'one', 10)");
    run(dbc, "INSERT INTO sp VALUES (2, 'two', 20)");
    run(dbc, "INSERT INTO sp VALUES (3, 'three', 30)");
    /* The NULL in a gives this row another WHERE text than the other three, which the first block
       relies on. */
    run(dbc, "INSERT INTO sp VALUES (4, NULL, 40)");

    /* WHERE CURRENT OF under autocommit: the cursor's current values name the row, a NULL one by IS NULL. */
    {
        SQLHSTMT cursor = SQL_NULL_HSTMT, change = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &cursor);
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &change);
        /* The positioned UPDATE finds its cursor by this name, so the name is set before that
           statement is prepared. */
        SQLSetCursorName(cursor, (SQLCHAR*)"c1", SQL_NTS);
        if (!ok(SQLExecDirect(cursor, (SQLCHAR*)"SELECT k, a, b FROM sp WHERE k >= 1 FOR UPDATE", SQL_NTS)) ||
            !ok(SQLFetch(cursor)))
            report(SQL_HANDLE_STMT, cursor, "cursor c1");
        /* Prepared once: the rows with the same NULL pattern share one preparation. */
        if (!ok(SQLPrepare(change, (SQLCHAR*)"UPDATE sp SET b = b + 1 WHERE CURRENT OF c1", SQL_NTS)) ||
            !ok(SQLExecute(change)))
            report(SQL_HANDLE_STMT, change, "update where current of");
        SQLLEN count = 0;
        SQLRowCount(change, &count);
        check("rows updated where current of", count, 1);
        /* The cursor moves on and the UPDATE is executed again without a new SQLPrepare. Row 2 has
           no NULL either, so the same text serves with the values 2, 'two' and 20, and the trace
           must show it once. */
        if (!ok(SQLFetch(cursor)) || !ok(SQLExecute(change)))
            report(SQL_HANDLE_STMT, change, "update of row 2");
        check("one preparation for rows alike",
              prepared("UPDATE sp SET b = b + 1 WHERE (k =     ?) AND (a =     ?) AND (b =     ?)"), 1);
        /* This fetch passes over row 3 without executing the UPDATE, which is why its b must still
           be 30 below. */
        SQLFetch(cursor);
        SQLFetch(cursor); /* row 4, whose a is NULL */
        if (!ok(SQLExecute(change)))
            report(SQL_HANDLE_STMT, change, "update of a row with a NULL");
        /* A comparison with = is never true for NULL, so the same prepared statement now needs a
           text with IS NULL and one marker less. */
        expectPrepared("UPDATE sp SET b = b + 1 WHERE (k =     ?) AND (a IS NULL) AND (b =     ?)");
        SQLFreeHandle(SQL_HANDLE_STMT, change);
        SQLFreeHandle(SQL_HANDLE_STMT, cursor);
        check("row 1 after where current of", scalar(dbc, "SELECT b FROM sp WHERE k = 1"), 11);
        check("row 2 after where current of", scalar(dbc, "SELECT b FROM sp WHERE k = 2"), 21);
        check("row 3 untouched", scalar(dbc, "SELECT b FROM sp WHERE k = 3"), 30);
        check("row 4 after where current of", scalar(dbc, "SELECT b FROM sp WHERE k = 4"), 41);
        /* Sets b back to 20, 30 and 40 for the rows 2 to 4. Row 1 keeps 11. */
        run(dbc, "UPDATE sp SET b = 10 * k WHERE k > 1");
    }

    /* The application's own prepared DELETE on a keyset-driven cursor: each execution names
     * the row the cursor stands on then, by its ROWID. */
    {
        SQLHSTMT cursor = SQL_NULL_HSTMT, change = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &cursor);
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &change);
        run(dbc, "CREATE TABLE kd (k INTEGER)");
        run(dbc, "INSERT INTO kd VALUES (1)");
        run(dbc, "INSERT INTO kd VALUES (2)");
        run(dbc, "INSERT INTO kd VALUES (3)");
        SQLSetStmtAttr(cursor, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_KEYSET_DRIVEN, 0);
        SQLSetCursorName(cursor, (SQLCHAR*)"kc", SQL_NTS);
        if (!ok(SQLExecDirect(cursor, (SQLCHAR*)"SELECT k FROM kd FOR UPDATE", SQL_NTS)) ||
            !ok(SQLFetchScroll(cursor, SQL_FETCH_ABSOLUTE, 1)))
            report(SQL_HANDLE_STMT, cursor, "cursor kc");
        if (!ok(SQLPrepare(change, (SQLCHAR*)"DELETE FROM kd WHERE CURRENT OF kc", SQL_NTS)) || !ok(SQLExecute(change)))
            report(SQL_HANDLE_STMT, change, "delete at row 1");
        /* Moves from row 1 straight to row 3 and executes the DELETE prepared while the cursor
           stood on row 1. Had the row been fixed at preparation, row 3 would survive and the count
           below would be 1. */
        if (!ok(SQLFetchScroll(cursor, SQL_FETCH_ABSOLUTE, 3)) || !ok(SQLExecute(change)))
            report(SQL_HANDLE_STMT, change, "delete at row 3");
        check("the rows named were deleted", scalar(dbc, "SELECT COUNT(*) FROM kd WHERE k <> 2"), 0);
        check("the row between them stays", scalar(dbc, "SELECT COUNT(*) FROM kd WHERE k = 2"), 1);
        SQLFreeHandle(SQL_HANDLE_STMT, change);
        SQLFreeHandle(SQL_HANDLE_STMT, cursor);
    }

    /* A keyset-driven cursor: UPDATE and DELETE of exactly the named row, by its ROWID. */
    {
        Row rows[3];
        SQLUSMALLINT statuses[3] = {0, 0, 0};
        /* The rowset of three takes in the whole result, and the checks below take row n of it to
           be the row with k = n. */
        SQLHSTMT stmt =
            openCursor(dbc, SQL_CURSOR_KEYSET_DRIVEN, "SELECT k, a, b FROM sp WHERE k <= 3", rows, 3, statuses);
        if (!ok(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0)))
            report(SQL_HANDLE_STMT, stmt, "keyset fetch");
        /* Read from the server so that the expected statement text, which holds the ROWID as a
           literal, can be put together below. */
        const long long rowid2 = scalar(dbc, "SELECT ROWID FROM sp WHERE k = 2");
        /* Only b is changed in the buffer, yet the expected text sets all three columns: a bound
           column is sent unless its indicator says to ignore it. */
        rows[1].b = 222;
        if (!ok(SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE)))
            report(SQL_HANDLE_STMT, stmt, "keyset update");
        check("updated row's status", statuses[1], SQL_ROW_UPDATED);
        /* Row 1 was not named by the call, so it keeps the status the fetch gave it. */
        check("other row's status", statuses[0], SQL_ROW_SUCCESS);
        char text[256];
        snprintf(text, sizeof text, " UPDATE sp SET k=?,a=?,b=? WHERE ROWID = '%lld'", rowid2);
        expectPrepared(text);
        check("keyset update", scalar(dbc, "SELECT b FROM sp WHERE k = 2"), 222);
        check("keyset update touched one row", scalar(dbc, "SELECT COUNT(*) FROM sp WHERE b = 222"), 1);

        /* SQL_COLUMN_IGNORE leaves a column out; with every column ignored there is nothing to set. */
        rows[0].b = 111;
        /* With a and k ignored only b is left in the SET list. The indicators stay as they are for
           the following calls on this rowset. */
        rows[0].aInd = SQL_COLUMN_IGNORE;
        rows[0].kInd = SQL_COLUMN_IGNORE;
        if (!ok(SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE)))
            report(SQL_HANDLE_STMT, stmt, "update with ignored columns");
        const long long rowid1 = scalar(dbc, "SELECT ROWID FROM sp WHERE k = 1");
        snprintf(text, sizeof text, " UPDATE sp SET b=? WHERE ROWID = '%lld'", rowid1);
        expectPrepared(text);
        check("ignored columns, set column", scalar(dbc, "SELECT b FROM sp WHERE k = 1"), 111);
        /* Ignores b as well, on top of the two columns ignored above, so no column is left to set. */
        rows[0].bInd = SQL_COLUMN_IGNORE;
        check("every column ignored", SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_ERROR);
        expectState(stmt, "every column ignored", "21S02");

        /* A row operation on all rows of a rowset of three is refused. */
        check("delete of all rows", SQLSetPos(stmt, 0, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_ERROR);
        expectState(stmt, "delete of all rows", "HYC00");
        /* This refusal concerns the call and not a row, so its record must say that it belongs to
           no row. */
        check("a refusal before the rows names none", diagRow(stmt, 1), SQL_NO_ROW_NUMBER);

        if (!ok(SQLSetPos(stmt, 3, SQL_DELETE, SQL_LOCK_NO_CHANGE)))
            report(SQL_HANDLE_STMT, stmt, "keyset delete");
        check("deleted row's status", statuses[2], SQL_ROW_DELETED);
        /* Of the four rows of sp, 1, 2 and 4 remain. */
        check("keyset delete", scalar(dbc, "SELECT COUNT(*) FROM sp"), 3);
        check("deleted row gone", scalar(dbc, "SELECT COUNT(*) FROM sp WHERE k = 3"), 0);
        /* The rowset still has a place for the deleted row, but it can no longer be operated on.
           Unlike the refusal above, this one concerns a single row, so the record carries its
           number, 3. */
        check("deleted row again", SQLSetPos(stmt, 3, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_ERROR);
        expectState(stmt, "deleted row again", "HY109");
        check("the named row's number", diagRow(stmt, 1), 3);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }

    /* A static cursor over two identical rows: its values name both, and the update says so. */
    {
        run(dbc, "CREATE TABLE twin (k INTEGER, a CHAR(8), b INTEGER)");
        run(dbc, "INSERT INTO twin VALUES (7, 'same', 1)");
        run(dbc, "INSERT INTO twin VALUES (7, 'same', 1)");
        Row rows[1];
        SQLUSMALLINT statuses[1] = {0};
        SQLHSTMT stmt = openCursor(dbc, SQL_CURSOR_STATIC, "SELECT k, a, b FROM twin", rows, 1, statuses);
        if (!ok(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0)))
            report(SQL_HANDLE_STMT, stmt, "static fetch");
        /* The buffer now holds 5, while the WHERE clause must still use the fetched values 7,
           'same' and 1; otherwise it would match neither row. */
        rows[0].b = 5;
        /* The update succeeds but hits two rows where one was named, so the result is success with
           a warning instead of plain success. */
        check("update of twin rows", SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS_WITH_INFO);
        expectState(stmt, "update of twin rows", "01001");
        check("both twins changed", scalar(dbc, "SELECT COUNT(*) FROM twin WHERE b = 5"), 2);
        expectPrepared(" UPDATE twin SET k=?,a=?,b=? WHERE (k =     ?) AND (a =     ?) AND (b =     ?)");
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }

    /* REFRESH after another connection's change: a keyset row is read again, a static one is not. */
    {
        Row keyRows[1], staticRows[1];
        SQLUSMALLINT keyStatus[1] = {0}, staticStatus[1] = {0};
        SQLHSTMT keyset =
            openCursor(dbc, SQL_CURSOR_KEYSET_DRIVEN, "SELECT k, a, b FROM sp WHERE k = 2", keyRows, 1, keyStatus);
        SQLHSTMT fixed =
            openCursor(dbc, SQL_CURSOR_STATIC, "SELECT k, a, b FROM sp WHERE k = 2", staticRows, 1, staticStatus);
        /* Both cursors read the row before the other connection changes it, so each holds b = 222
           at that point. */
        SQLFetchScroll(keyset, SQL_FETCH_FIRST, 0);
        SQLFetchScroll(fixed, SQL_FETCH_FIRST, 0);
        run(other, "UPDATE sp SET b = 2000 WHERE k = 2");
        /* Clears both buffers, so the values checked below can only have been written by the
           refresh and not left over from the fetch. */
        keyRows[0].b = staticRows[0].b = 0;
        if (!ok(SQLSetPos(keyset, 1, SQL_REFRESH, SQL_LOCK_NO_CHANGE)))
            report(SQL_HANDLE_STMT, keyset, "keyset refresh");
        if (!ok(SQLSetPos(fixed, 1, SQL_REFRESH, SQL_LOCK_NO_CHANGE)))
            report(SQL_HANDLE_STMT, fixed, "static refresh");
        check("keyset refresh reads the change", keyRows[0].b, 2000);
        check("static refresh keeps the row it opened with", staticRows[0].b, 222);
        SQLFreeHandle(SQL_HANDLE_STMT, keyset);
        SQLFreeHandle(SQL_HANDLE_STMT, fixed);
    }

    /* SQLBulkOperations: three rows bound row-wise, found behind the bind offset. */
    {
        /* One element more than the rowset has rows: rows[0] is only the place the columns are
           bound to, and the data goes into rows[1] to rows[3]. */
        Row rows[4];
        SQLUSMALLINT statuses[3] = {0, 0, 0};
        memset(rows, 0, sizeof rows);
        SQLHSTMT stmt = openCursor(dbc, SQL_CURSOR_KEYSET_DRIVEN, "SELECT k, a, b FROM sp", rows, 3, statuses);
        /* An offset of one Row shifts every bound address, values and indicators alike, from
           rows[0] to rows[1]. The attribute takes the address of the variable, so it must live as
           long as the statement uses it. */
        SQLLEN offset = (SQLLEN)sizeof(Row);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0);
        for (int i = 1; i <= 3; ++i) {
            rows[i].k = 100 + i;
            rows[i].kInd = 0;
            /* Copies the terminator too, then the fourth character is replaced by the row's digit,
               giving add1, add2 and add3. SQL_NTS as the length relies on that terminator. */
            memcpy(rows[i].a, "add0", 5);
            rows[i].a[3] = (SQLCHAR)('0' + i);
            rows[i].aInd = SQL_NTS;
            rows[i].b = i;
            rows[i].bInd = 0;
        }
        /* The rows are added without a fetch before; the open cursor and its bindings are enough. */
        if (!ok(SQLBulkOperations(stmt, SQL_ADD)))
            report(SQL_HANDLE_STMT, stmt, "bulk add");
        for (int i = 0; i < 3; ++i)
            check("added row's status", statuses[i], SQL_ROW_ADDED);
        check("rows added", scalar(dbc, "SELECT COUNT(*) FROM sp WHERE k > 100"), 3);
        check("third row's value", scalar(dbc, "SELECT b FROM sp WHERE a = 'add3'"), 3);
        /* Three rows were inserted, but the text may appear in the trace only once. */
        check("one preparation for the rows of the call", prepared(" INSERT INTO sp(k,a,b)values(?,?,?)"), 1);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }

    /* The row operation array over all rows of a rowset: an ignored row is neither refreshed,
     * updated nor deleted, and its status stays as it was. (Updates and deletes of all rows
     * need a rowset of one row.) */
    {
        run(dbc, "CREATE TABLE ig (k INTEGER, a CHAR(8), b INTEGER)");
        run(dbc, "INSERT INTO ig VALUES (1, 'i1', 10)");
        run(dbc, "INSERT INTO ig VALUES (2, 'i2', 20)");
        run(dbc, "INSERT INTO ig VALUES (3, 'i3', 30)");
        run(dbc, "INSERT INTO ig VALUES (4, 'i4', 40)");
        Row rows[4];
        SQLUSMALLINT statuses[4] = {0, 0, 0, 0};
        SQLUSMALLINT operations[4] = {SQL_ROW_PROCEED, SQL_ROW_IGNORE, SQL_ROW_PROCEED, SQL_ROW_IGNORE};
        SQLHSTMT stmt = openCursor(dbc, SQL_CURSOR_KEYSET_DRIVEN, "SELECT k, a, b FROM ig", rows, 4, statuses);
        /* The array is read when an operation runs, so the later changes to operations[0] take
           effect without setting the attribute again. */
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_OPERATION_PTR, operations, 0);
        if (!ok(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0)))
            report(SQL_HANDLE_STMT, stmt, "fetch of four rows");
        /* The stored values become 11, 21, 31 and 41 while the rowset still holds the old ones. */
        run(other, "UPDATE ig SET b = b + 1");
        for (int i = 0; i < 4; ++i)
            rows[i].b = -1;
        if (!ok(SQLSetPos(stmt, 0, SQL_REFRESH, SQL_LOCK_NO_CHANGE)))
            report(SQL_HANDLE_STMT, stmt, "refresh of all rows");
        /* The buffers were set to -1, a value not in the table, so -1 shows that a row was passed
           over. Rows 1 and 3 are read again and give 11 and 31. */
        const long long refreshed[4] = {11, -1, 31, -1};
        for (int i = 0; i < 4; ++i)
            check("refreshed unless ignored", rows[i].b, refreshed[i]);

        /* The new rowset size counts from the next fetch. That fetch stands on row 2 alone, so
           element 0 of the buffers, statuses and operations now belongs to the row with k = 2. */
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)1, 0);
        if (!ok(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 2)))
            report(SQL_HANDLE_STMT, stmt, "fetch of row 2");
        /* The new value is in place before the ignored operations, so an UPDATE that took no
           notice of the array would show as 500 instead of 21. */
        rows[0].b = 500;
        operations[0] = SQL_ROW_IGNORE;
        const SQLUSMALLINT changes[2] = {SQL_UPDATE, SQL_DELETE};
        for (int i = 0; i < 2; ++i) {
            check("an ignored row's operation", SQLSetPos(stmt, 0, changes[i], SQL_LOCK_NO_CHANGE), SQL_SUCCESS);
            check("an ignored row's status", statuses[0], SQL_ROW_SUCCESS);
        }
        check("the ignored row unchanged", scalar(dbc, "SELECT COUNT(*) FROM ig WHERE k = 2 AND b = 21"), 1);
        /* The buffer still holds 500; only the operation array differs from the ignored call
           before. */
        operations[0] = SQL_ROW_PROCEED;
        if (!ok(SQLSetPos(stmt, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE)))
            report(SQL_HANDLE_STMT, stmt, "update of a proceeding row");
        check("a proceeding row's status", statuses[0], SQL_ROW_UPDATED);
        check("a proceeding row updated", scalar(dbc, "SELECT b FROM ig WHERE k = 2"), 500);
        check("the others untouched", scalar(dbc, "SELECT SUM(b) FROM ig WHERE k <> 2"), 11 + 31 + 41);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }

    /* SQLBulkOperations over the row operation array: the ignored row is not added and keeps
     * its status; a row that fails is SQL_ROW_ERROR, and its diagnostics carry its number in
     * the rowset (row 3, though it is the second row worked on). */
    {
        /* NOT NULL on b lets a test make one chosen row fail by giving it a NULL. */
        run(dbc, "CREATE TABLE ba (k INTEGER, a CHAR(8), b INTEGER NOT NULL)");
        Row rows[3];
        SQLUSMALLINT statuses[3];
        SQLUSMALLINT operations[3] = {SQL_ROW_PROCEED, SQL_ROW_IGNORE, SQL_ROW_PROCEED};
        memset(rows, 0, sizeof rows);
        SQLHSTMT stmt = openCursor(dbc, SQL_CURSOR_KEYSET_DRIVEN, "SELECT k, a, b FROM ba", rows, 3, statuses);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_OPERATION_PTR, operations, 0);
        for (int i = 0; i < 3; ++i) {
            rows[i].k = i + 1;
            rows[i].aInd = SQL_NTS;
            memcpy(rows[i].a, "ba", 3);
            rows[i].b = i + 1;
            /* No row status has this value, so finding it afterwards proves that the status of the
               ignored row was not written. It is set after the cursor is opened and before the
               call under test. */
            statuses[i] = 0xFFFF;
        }
        if (!ok(SQLBulkOperations(stmt, SQL_ADD)))
            report(SQL_HANDLE_STMT, stmt, "bulk add with a row ignored");
        check("row 1 added", statuses[0], SQL_ROW_ADDED);
        check("the ignored row's status", statuses[1], 0xFFFF);
        check("row 3 added", statuses[2], SQL_ROW_ADDED);
        check("the ignored row not added", scalar(dbc, "SELECT COUNT(*) FROM ba WHERE k = 2"), 0);
        check("the other rows added", scalar(dbc, "SELECT COUNT(*) FROM ba"), 2);

        /* The keys become 11, 12 and 13, so counting k > 10 leaves out the rows of the first call. */
        for (int i = 0; i < 3; ++i)
            rows[i].k += 10;
        /* Row 2 is still ignored, so row 1 goes in and row 3 is refused. One success and one
           failure together make the call return success with information, not an error. */
        rows[2].bInd = SQL_NULL_DATA;
        check("bulk add with a failing row", SQLBulkOperations(stmt, SQL_ADD), SQL_SUCCESS_WITH_INFO);
        check("row 1 added beside the failure", statuses[0], SQL_ROW_ADDED);
        check("the failed row's status", statuses[2], SQL_ROW_ERROR);
        check("the rows added beside the failure", scalar(dbc, "SELECT COUNT(*) FROM ba WHERE k > 10"), 1);
        /* Row 3 is the second row worked on; a number counted over processed rows would be 2 and
           fail here. */
        expectRowRefused(stmt, "the failed row", 3);

        /* A row whose value comes at execution fails in SQLParamData, which tells its number too. */
        for (int i = 0; i < 3; ++i)
            rows[i].k += 10;
        /* The keys are now 21, 22 and 23. Row 1 is added directly, row 2 waits for its data and
           row 3, whose b is still marked NULL, is left out. */
        operations[1] = SQL_ROW_PROCEED;
        operations[2] = SQL_ROW_IGNORE;
        rows[1].aInd = SQL_DATA_AT_EXEC;
        /* The NULL makes row 2 fail, but only once its data is complete and it can be sent. */
        rows[1].bInd = SQL_NULL_DATA;
        check("bulk add waits for data", SQLBulkOperations(stmt, SQL_ADD), SQL_NEED_DATA);
        SQLPOINTER token = NULL;
        /* The first SQLParamData names the column that wants data by returning its bound address,
           here the a buffer of rows[1]. */
        check("data asked for row 2", SQLParamData(stmt, &token), SQL_NEED_DATA);
        check("the token is row 2's buffer", token == (SQLPOINTER)rows[1].a, 1);
        if (!ok(SQLPutData(stmt, "late", SQL_NTS)))
            report(SQL_HANDLE_STMT, stmt, "put data of row 2");
        /* The second SQLParamData ends the data of row 2 and carries out its insert, so the
           refusal of the NULL arrives from this call and not from SQLBulkOperations. */
        check("row 2 fails after its data", SQLParamData(stmt, &token), SQL_SUCCESS_WITH_INFO);
        check("row 2's status after its data", statuses[1], SQL_ROW_ERROR);
        expectRowRefused(stmt, "the row failed after its data", 2);
        check("row 1 added before it", scalar(dbc, "SELECT COUNT(*) FROM ba WHERE k > 20"), 1);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }

    /* A bound column's value given at execution. */
    {
        Row rows[1];
        SQLUSMALLINT statuses[1] = {0};
        SQLHSTMT stmt =
            openCursor(dbc, SQL_CURSOR_KEYSET_DRIVEN, "SELECT k, a, b FROM sp WHERE k = 101", rows, 1, statuses);
        SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0);
        /* Only a is supplied later; k and b keep the values just fetched. */
        rows[0].aInd = SQL_DATA_AT_EXEC;
        check("update waits for data", SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_NEED_DATA);
        SQLPOINTER token = NULL;
        check("data asked for", SQLParamData(stmt, &token), SQL_NEED_DATA);
        check("the token is the column's buffer", token == (SQLPOINTER)rows[0].a, 1);
        /* Two pieces for one value, which are joined to 'dae'. Their lengths are given explicitly,
           without the terminator. */
        if (!ok(SQLPutData(stmt, "da", 2)) || !ok(SQLPutData(stmt, "e", 1)))
            report(SQL_HANDLE_STMT, stmt, "put data");
        /* With no further column waiting, this call carries out the update, so the row's status is
           checked only after it. */
        if (!ok(SQLParamData(stmt, &token)))
            report(SQL_HANDLE_STMT, stmt, "update after data");
        check("updated row's status", statuses[0], SQL_ROW_UPDATED);
        check("value given at execution", scalar(dbc, "SELECT COUNT(*) FROM sp WHERE k = 101 AND a = 'dae'"), 1);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }

    /* The row operation's statement is handed its cursor: a cursor name holding blanks, whose
     * first word names another statement, reaches neither that statement nor the SQL text. */
    {
        run(dbc, "CREATE TABLE nm (k INTEGER, a CHAR(8), b INTEGER)");
        run(dbc, "INSERT INTO nm VALUES (1, 'n1', 1)");
        run(dbc, "INSERT INTO nm VALUES (2, 'n2', 2)");
        run(dbc, "INSERT INTO nm VALUES (3, 'n3', 3)");
        Row first[1], last[1];
        SQLUSMALLINT firstStatus[1] = {0}, lastStatus[1] = {0};
        /* This cursor bears the name that is also the first word of the other cursor's name. */
        SQLHSTMT named = openNamedCursor(dbc, "c9", SQL_CURSOR_STATIC, "SELECT k, a, b FROM nm", first, 1, firstStatus);
        SQLHSTMT stmt =
            openNamedCursor(dbc, "c9 OR 1=1", SQL_CURSOR_STATIC, "SELECT k, a, b FROM nm", last, 1, lastStatus);
        /* The cursors stand on different rows, k = 1 here and k = 3 for the other. A name cut at
           the blank would delete row 1, and a name pasted into the SQL text would let OR 1=1 reach
           further rows; the counts below tell both cases from the right one. */
        SQLFetchScroll(named, SQL_FETCH_FIRST, 0);
        if (!ok(SQLFetchScroll(stmt, SQL_FETCH_LAST, 0)))
            report(SQL_HANDLE_STMT, stmt, "cursor with blanks");
        if (!ok(SQLSetPos(stmt, 1, SQL_DELETE, SQL_LOCK_NO_CHANGE)))
            report(SQL_HANDLE_STMT, stmt, "delete through a name with blanks");
        check("only the last row deleted", scalar(dbc, "SELECT COUNT(*) FROM nm"), 2);
        check("the other cursor's row stays", scalar(dbc, "SELECT COUNT(*) FROM nm WHERE k = 1"), 1);
        expectPrepared(" DELETE FROM nm WHERE (k =     ?) AND (a =     ?) AND (b =     ?)");
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLFreeHandle(SQL_HANDLE_STMT, named);
    }

    /* An ODBC 2 application: SQLExtendedFetch's status array shows the update, and SQLSetPos
     * adds a row. */
    {
        SQLHENV env2 = SQL_NULL_HENV;
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env2);
        /* The version belongs to the environment and must be set before a connection is made from
           it, so this block needs an environment of its own. */
        SQLSetEnvAttr(env2, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC2, 0);
        SQLHDBC dbc2 = connectTo(env2);
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc2, &stmt);
        SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_KEYSET_DRIVEN, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_VALUES, 0);
        Row row;
        /* Without a row size the binding is by column, which makes no difference for a rowset of
           one row. */
        SQLBindCol(stmt, 1, SQL_C_SLONG, &row.k, 0, &row.kInd);
        SQLBindCol(stmt, 2, SQL_C_CHAR, row.a, sizeof row.a, &row.aInd);
        SQLBindCol(stmt, 3, SQL_C_SLONG, &row.b, 0, &row.bInd);
        SQLULEN fetched = 0;
        /* Given to SQLExtendedFetch directly and not set as a statement attribute; the update
           afterwards must write its result to this same array. */
        SQLUSMALLINT status[1] = {0};
        if (!ok(SQLExecDirect(stmt, (SQLCHAR*)"SELECT k, a, b FROM nm WHERE k = 2", SQL_NTS)) ||
            !ok(SQLExtendedFetch(stmt, SQL_FETCH_FIRST, 0, &fetched, status)))
            report(SQL_HANDLE_STMT, stmt, "extended fetch");
        row.b = 2222;
        if (!ok(SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE)))
            report(SQL_HANDLE_STMT, stmt, "ODBC 2 update");
        check("the extended fetch's status", status[0], SQL_ROW_UPDATED);
        check("ODBC 2 update", scalar(dbc, "SELECT b FROM nm WHERE k = 2"), 2222);
        /* Only k and b are replaced, so the added row takes a from the row fetched before. */
        row.k = 9;
        row.b = 9;
        if (!ok(SQLSetPos(stmt, 1, SQL_ADD, SQL_LOCK_NO_CHANGE)))
            report(SQL_HANDLE_STMT, stmt, "ODBC 2 add");
        check("ODBC 2 add", scalar(dbc, "SELECT COUNT(*) FROM nm WHERE k = 9 AND b = 9"), 1);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);

        /* A row that fails in an operation over all rows is told behind 01S01, as a fetch tells it. */
        SQLAllocHandle(SQL_HANDLE_STMT, dbc2, &stmt);
        SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_KEYSET_DRIVEN, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_VALUES, 0);
        SQLBindCol(stmt, 1, SQL_C_SLONG, &row.k, 0, &row.kInd);
        SQLBindCol(stmt, 2, SQL_C_CHAR, row.a, sizeof row.a, &row.aInd);
        SQLBindCol(stmt, 3, SQL_C_SLONG, &row.b, 0, &row.bInd);
        if (!ok(SQLExecDirect(stmt, (SQLCHAR*)"SELECT k, a, b FROM ba", SQL_NTS)) ||
            !ok(SQLExtendedFetch(stmt, SQL_FETCH_FIRST, 0, &fetched, status)))
            report(SQL_HANDLE_STMT, stmt, "extended fetch of ba");
        /* Turns the fetched row into one that ba refuses; the other columns keep their values. */
        row.bInd = SQL_NULL_DATA;
        /* Row number 0 means all rows, here just one. As no row succeeds, the result is an error,
           unlike the bulk add above where one of two rows went in. */
        check("ODBC 2 add of a refused row", SQLSetPos(stmt, 0, SQL_ADD, SQL_LOCK_NO_CHANGE), SQL_ERROR);
        expectState(stmt, "the refused row", "01S01");
        SQLINTEGER native = 0;
        /* Record 1 is taken by the general 01S01, so the server's own code is looked for in record
           2. */
        SQLGetDiagField(SQL_HANDLE_STMT, stmt, 2, SQL_DIAG_NATIVE, &native, 0, NULL);
        check("the refusal behind it", native, -391);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc2);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc2);
        SQLFreeHandle(SQL_HANDLE_ENV, env2);
    }

    /* Each connection is closed before its handle is freed, and the environment goes last because
       both connections belong to it. */
    SQLDisconnect(other);
    SQLFreeHandle(SQL_HANDLE_DBC, other);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures)
        fprintf(stderr, "%d failure(s)\n", failures);
    /* The status is 1 for any number of failures, since a count used as exit status would read as
       success at 256 on systems that keep only eight bits. */
    return failures ? 1 : 0;
}
