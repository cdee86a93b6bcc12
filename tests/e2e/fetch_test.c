/* Rows through the driver manager against the test server (odbc-env.sh --server), as an ODBC 3
 * application: rowsets of 1, 7 and 100 rows bound column-wise and row-wise through a bind
 * offset, with the row statuses, the rows fetched and NULL indicators checked row by row; every
 * column bound as text, with values the buffer cuts in the middle of rowsets; then a
 * 30,000-byte LVARCHAR value read back by SQLGetData in pieces of about 1,000 bytes, as
 * SQL_C_CHAR and SQL_C_WCHAR into odd and even buffer sizes, and put together byte for byte. */
#include <string.h>

#include "e2e_support.h"

static void report(SQLHSTMT stmt, const char* what)
{
    SQLCHAR state[6] = "", text[512] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, text, sizeof text, &length);
    fprintf(stderr, "FAIL: %.60s: %s %s\n", what, state, text);
    ++failures;
}

static int run(SQLHSTMT stmt, const char* text)
{
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)text, SQL_NTS);
    if (!ok(rc)) {
        report(stmt, text);
        return 0;
    }
    return 1;
}

enum {
    kRows = 150,
    kTextSize = 21
};

/* One row as row-wise binding lays it out. */
struct RowBuffer {
    SQLINTEGER k;
    SQLLEN kIndicator;
    char v[kTextSize];
    SQLLEN vIndicator;
};

/* The value the table holds for row k: its text, or NULL for every tenth row. */
static const char* expectedText(int k, char* buffer)
{
    if (k % 10 == 0)
        return NULL;
    snprintf(buffer, 32, "row %d", k);
    return buffer;
}

static void fetchRowsets(SQLHSTMT stmt, SQLULEN size, int rowWise)
{
    char what[96];
    snprintf(what, sizeof what, "%s rowset of %lu", rowWise ? "row-wise" : "column-wise", (unsigned long)size);
    /* Bound addresses lie three rows (row-wise) or one SQLLEN (column-wise) before the buffers
     * the rows land in; the bind offset moves them there. */
    struct RowBuffer* rows = calloc(size + 3, sizeof *rows);
    SQLINTEGER* ks = calloc(size + 2, sizeof *ks);
    SQLLEN* kIndicators = calloc(size + 1, sizeof *kIndicators);
    char* vs = calloc(size + 1, kTextSize);
    SQLLEN* vIndicators = calloc(size + 1, sizeof *vIndicators);
    SQLUSMALLINT* statuses = calloc(size, sizeof *statuses);
    SQLULEN fetched = 0;
    SQLLEN offset = rowWise ? (SQLLEN)(3 * sizeof *rows) : (SQLLEN)sizeof(SQLLEN);

    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)size, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)(rowWise ? sizeof *rows : SQL_BIND_BY_COLUMN), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    if (rowWise) {
        SQLBindCol(stmt, 1, SQL_C_SLONG, &rows[0].k, 0, &rows[0].kIndicator);
        SQLBindCol(stmt, 2, SQL_C_CHAR, rows[0].v, kTextSize, &rows[0].vIndicator);
    } else {
        /* sizeof(SQLLEN) bytes further on: one indicator, two numbers, eight characters. */
        SQLBindCol(stmt, 1, SQL_C_SLONG, ks, 0, kIndicators);
        SQLBindCol(stmt, 2, SQL_C_CHAR, vs, kTextSize, vIndicators);
    }
    if (run(stmt, "SELECT k, v FROM ft ORDER BY k")) {
        int seen = 0;
        SQLRETURN rc;
        while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) {
            const SQLULEN expectedRows = size < (SQLULEN)(kRows - seen) ? size : (SQLULEN)(kRows - seen);
            check(what, (long long)fetched, (long long)expectedRows);
            for (SQLULEN i = 0; i < size; ++i) {
                if (i >= fetched) {
                    check("status beyond the rows", statuses[i], SQL_ROW_NOROW);
                    continue;
                }
                const int k = seen + (int)i + 1;
                char buffer[32];
                const char* text = expectedText(k, buffer);
                const SQLINTEGER gotK = rowWise ? rows[i + 3].k : ks[i + 2];
                const SQLLEN kIndicator = rowWise ? rows[i + 3].kIndicator : kIndicators[i + 1];
                const char* gotV = rowWise ? rows[i + 3].v : vs + 8 + i * kTextSize;
                const SQLLEN vIndicator = rowWise ? rows[i + 3].vIndicator : vIndicators[i + 1];
                check("status", statuses[i], SQL_ROW_SUCCESS);
                check(what, gotK, k);
                check("number indicator", kIndicator, 4);
                if (!text) {
                    check("NULL indicator", vIndicator, SQL_NULL_DATA);
                } else {
                    check("text indicator", vIndicator, (long long)strlen(text));
                    if (strcmp(gotV, text) != 0) {
                        fprintf(stderr, "FAIL: %s row %d: \"%s\", not \"%s\"\n", what, k, gotV, text);
                        ++failures;
                    }
                }
            }
            seen += (int)fetched;
        }
        check("the end", rc, SQL_NO_DATA);
        check("every row", seen, kRows);
        check("rows fetched at the end", (long long)fetched, 0);
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_UNBIND);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, NULL, 0);
    free(rows);
    free(ks);
    free(kIndicators);
    free(vs);
    free(vIndicators);
    free(statuses);
}

/* Every column bound as text, so the driver's own writers read each value of a row; the text
 * buffer of seven bytes cuts "row 100" to "row 150", which the conversion engine then writes
 * with 01004 in the middle of a rowset, and the wide padding column (NULL throughout) spreads
 * the rows over several fetch blocks. */
static void fetchAsText(SQLHSTMT stmt, SQLULEN size)
{
    enum {
        kNumberSize = 12,
        kCutSize = 7,
        kPadSize = 4
    };
    char what[64];
    snprintf(what, sizeof what, "as text, rowset of %lu", (unsigned long)size);
    char* ks = calloc(size, kNumberSize);
    char* vs = calloc(size, kCutSize);
    char* pads = calloc(size, kPadSize);
    SQLLEN* kIndicators = calloc(size, sizeof(SQLLEN));
    SQLLEN* vIndicators = calloc(size, sizeof(SQLLEN));
    SQLLEN* padIndicators = calloc(size, sizeof(SQLLEN));
    SQLUSMALLINT* statuses = calloc(size, sizeof *statuses);
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)size, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)SQL_BIND_BY_COLUMN, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLBindCol(stmt, 1, SQL_C_CHAR, ks, kNumberSize, kIndicators);
    SQLBindCol(stmt, 2, SQL_C_CHAR, vs, kCutSize, vIndicators);
    SQLBindCol(stmt, 3, SQL_C_CHAR, pads, kPadSize, padIndicators);
    if (run(stmt, "SELECT k, v, pad FROM ft ORDER BY k")) {
        int seen = 0;
        SQLRETURN rc;
        while ((rc = SQLFetch(stmt)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
            for (SQLULEN i = 0; i < fetched; ++i) {
                const int k = seen + (int)i + 1;
                char number[kNumberSize], buffer[32];
                snprintf(number, sizeof number, "%d", k);
                const char* text = expectedText(k, buffer);
                const int cut = text && strlen(text) >= kCutSize;
                check(what, statuses[i], cut ? SQL_ROW_SUCCESS_WITH_INFO : SQL_ROW_SUCCESS);
                check("number as text", strcmp(ks + i * kNumberSize, number), 0);
                check("number's length", kIndicators[i], (long long)strlen(number));
                check("NULL padding", padIndicators[i], SQL_NULL_DATA);
                if (!text) {
                    check("NULL indicator", vIndicators[i], SQL_NULL_DATA);
                    continue;
                }
                check("whole length", vIndicators[i], (long long)strlen(text));
                const char* got = vs + i * kCutSize;
                if (strncmp(got, text, kCutSize - 1) != 0 || strlen(got) != (cut ? kCutSize - 1 : strlen(text))) {
                    fprintf(stderr, "FAIL: %s row %d: \"%s\" for \"%s\"\n", what, k, got, text);
                    ++failures;
                }
            }
            seen += (int)fetched;
        }
        check("the end", rc, SQL_NO_DATA);
        check("every row as text", seen, kRows);
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_UNBIND);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, NULL, 0);
    free(ks);
    free(vs);
    free(pads);
    free(kIndicators);
    free(vIndicators);
    free(padIndicators);
    free(statuses);
}

enum {
    kLongSize = 30000
};

/* The long value in pieces of `bufferLength` bytes: narrow text as it stands, wide text as
 * UTF-16 units of the same characters. */
static void readInPieces(SQLHSTMT stmt, const char* value, SQLSMALLINT cType, SQLLEN bufferLength)
{
    const int wide = cType == SQL_C_WCHAR;
    const size_t whole = wide ? 2 * kLongSize : kLongSize;
    char* assembled = malloc(whole + 4);
    char* buffer = malloc((size_t)bufferLength);
    size_t got = 0;
    int pieces = 0;
    char what[64];
    snprintf(what, sizeof what, "%s pieces of %ld", wide ? "SQL_C_WCHAR" : "SQL_C_CHAR", (long)bufferLength);
    int fetched = run(stmt, "SELECT v FROM lt") && ok(SQLFetch(stmt));
    check("the long value's row", fetched, 1);
    if (fetched) {
        SQLRETURN rc = SQL_SUCCESS_WITH_INFO;
        while (rc == SQL_SUCCESS_WITH_INFO) {
            SQLLEN length = 0;
            rc = SQLGetData(stmt, 1, cType, buffer, bufferLength, &length);
            if (!ok(rc)) {
                report(stmt, what);
                break;
            }
            check(what, (long long)length, (long long)(whole - got));
            /* A piece fills the buffer less its terminator, in whole UTF-16 units. */
            size_t room = wide ? (size_t)(bufferLength - 2) / 2 * 2 : (size_t)bufferLength - 1;
            size_t n = (size_t)length < room ? (size_t)length : room;
            if (got + n > whole)
                break;
            memcpy(assembled + got, buffer, n);
            got += n;
            ++pieces;
        }
        SQLLEN length = 99;
        check("after the last piece", SQLGetData(stmt, 1, cType, buffer, bufferLength, &length), SQL_NO_DATA);
        check(what, (long long)got, (long long)whole);
        int same = got == whole;
        for (size_t i = 0; same && i < kLongSize; ++i)
            same = wide ? assembled[2 * i] == value[i] && assembled[2 * i + 1] == 0 : assembled[i] == value[i];
        check("put together byte for byte", same, 1);
        check("pieces", pieces >= 30, 1);
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    free(assembled);
    free(buffer);
}

int main(void)
{
    SQLHENV env = odbc3Environment();
    SQLHDBC dbc = connectTo(env);
    static const SQLUSMALLINT offered[] = {SQL_API_SQLFETCH, SQL_API_SQLFETCHSCROLL, SQL_API_SQLEXTENDEDFETCH,
                                           SQL_API_SQLGETDATA};
    for (size_t i = 0; i < sizeof offered / sizeof offered[0]; ++i) {
        SQLUSMALLINT supported = 0;
        SQLGetFunctions(dbc, offered[i], &supported);
        check("SQLGetFunctions offers the fetch function", supported, SQL_TRUE);
    }
    SQLUINTEGER extensions = 0;
    SQLGetInfo(dbc, SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, NULL);
    check("SQL_GETDATA_EXTENSIONS", extensions, SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND);

    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    run(stmt, "CREATE TABLE ft (k INTEGER, v VARCHAR(20), pad CHAR(200))");
    for (int k = 1; k <= kRows; ++k) {
        char text[96], buffer[32];
        const char* v = expectedText(k, buffer);
        if (v)
            snprintf(text, sizeof text, "INSERT INTO ft (k, v) VALUES (%d, '%s')", k, v);
        else
            snprintf(text, sizeof text, "INSERT INTO ft (k, v) VALUES (%d, NULL)", k);
        run(stmt, text);
    }
    static const SQLULEN sizes[] = {1, 7, 100};
    for (int rowWise = 0; rowWise <= 1; ++rowWise)
        for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i)
            fetchRowsets(stmt, sizes[i], rowWise);
    for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i)
        fetchAsText(stmt, sizes[i]);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)1, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, NULL, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, NULL, 0);

    /* Letters in an uneven run, so a piece given twice or skipped shows. */
    char* value = malloc(kLongSize + 1);
    for (int i = 0; i < kLongSize; ++i)
        value[i] = (char)('a' + (i * 7 + i / 26) % 26);
    value[kLongSize] = '\0';
    /* Quoted strings longer than 256 bytes are refused: the value goes in as a concatenation. */
    char* insert = malloc(2 * kLongSize);
    size_t at = (size_t)snprintf(insert, 64, "INSERT INTO lt VALUES ('");
    for (int i = 0; i < kLongSize; i += 250)
        at += (size_t)snprintf(insert + at, 300, "%s%.250s", i == 0 ? "" : "' || '", value + i);
    snprintf(insert + at, 8, "')");
    run(stmt, "CREATE TABLE lt (v LVARCHAR(30000))");
    run(stmt, insert);
    static const struct {
        SQLSMALLINT cType;
        SQLLEN bufferLength;
    } pieces[] = {{SQL_C_CHAR, 1000}, {SQL_C_CHAR, 1001}, {SQL_C_WCHAR, 1000}, {SQL_C_WCHAR, 1001}};
    for (size_t i = 0; i < sizeof pieces / sizeof pieces[0]; ++i)
        readInPieces(stmt, value, pieces[i].cType, pieces[i].bufferLength);
    free(insert);
    free(value);

    run(stmt, "DROP TABLE lt");
    run(stmt, "DROP TABLE ft");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures == 0)
        printf("fetch_test: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
