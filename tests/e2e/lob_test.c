/* Large objects through the driver manager against the test server (odbc-env.sh --server): TEXT,
 * BYTE, CLOB and BLOB values of 0, 1, 31,999, 32,000, 32,001 bytes and 3 MiB sent by SQLPutData
 * and read back by SQLGetData in pieces of 7 bytes, 1,000 bytes and 64 kB, compared byte for
 * byte; the first piece tells the whole length, and a NULL value is not an empty one. Texts go
 * narrow into testdb and wide (SQL_C_WCHAR, beyond Latin-1) into utf8db. An UPDATE of a BLOB or
 * CLOB column with a long-data parameter, whose markers the server does not describe, stores its
 * value; a static cursor over a TEXT and over a BLOB column scrolls with the right values. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "e2e_support.h"

enum {
    kSizes = 6,
    kPieces = 3
};
static const size_t sizes[kSizes] = {0, 1, 31999, 32000, 32001, 3u * 1024u * 1024u};
static const size_t pieces[kPieces] = {7, 1000, 65536};

typedef struct {
    const char* name;
    SQLSMALLINT sqlType;
    int text;
} LobType;
static const LobType types[] = {
    {"TEXT", SQL_LONGVARCHAR, 1},
    {"BYTE", SQL_LONGVARBINARY, 0},
    {"CLOB", SQL_LONGVARCHAR, 1},
    {"BLOB", SQL_LONGVARBINARY, 0},
};

static void note(SQLSMALLINT kind, SQLHANDLE handle, const char* what)
{
    SQLCHAR state[6] = "", message[512] = "";
    SQLINTEGER native = 0;
    SQLGetDiagRec(kind, handle, 1, state, &native, message, sizeof message, NULL);
    fprintf(stderr, "note: %s: [%s] %s\n", what, state, message);
}

static SQLRETURN run(SQLHSTMT stmt, const char* text)
{
    const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)text, SQL_NTS);
    if (rc == SQL_ERROR)
        note(SQL_HANDLE_STMT, stmt, text);
    return rc;
}

/* Value `seed` of `size` bytes: every byte value for binary, printable characters for text. */
static unsigned char* valueOf(size_t size, unsigned seed, int text)
{
    unsigned char* v = malloc(size + 1);
    for (size_t i = 0; i < size; ++i) {
        const unsigned b = (unsigned)(i * 131u + seed * 7u + (i >> 10));
        v[i] = text ? (unsigned char)(' ' + b % 95u) : (unsigned char)b;
    }
    v[size] = 0;
    return v;
}

/* UTF-8 text of exactly `size` bytes with characters of one, two and three bytes. */
static unsigned char* utf8Of(size_t size)
{
    static const char* cycle[] = {"a", "\xc3\xa9", "\xe2\x82\xac", "\xd0\x91"};
    unsigned char* v = malloc(size + 1);
    size_t at = 0;
    for (unsigned i = 0; at < size; ++i) {
        const char* c = cycle[i % 4];
        const size_t n = strlen(c);
        if (at + n > size)
            c = "z";
        memcpy(v + at, c, strlen(c));
        at += strlen(c);
    }
    v[size] = 0;
    return v;
}

/* The UTF-16 units of UTF-8 text (characters of up to three bytes); *units gets the count. */
static SQLWCHAR* utf16Of(const unsigned char* s, size_t size, size_t* units)
{
    SQLWCHAR* w = malloc((size + 1) * sizeof(SQLWCHAR));
    size_t n = 0;
    for (size_t i = 0; i < size;) {
        unsigned c = s[i];
        if (c < 0x80) {
            i += 1;
        } else if (c < 0xE0) {
            c = (c & 0x1Fu) << 6 | (s[i + 1] & 0x3Fu);
            i += 2;
        } else {
            c = (c & 0x0Fu) << 12 | (s[i + 1] & 0x3Fu) << 6 | (s[i + 2] & 0x3Fu);
            i += 3;
        }
        w[n++] = (SQLWCHAR)c;
    }
    *units = n;
    return w;
}

/* Sends row (key, value) through SQLParamData and SQLPutData in pieces of `piece` bytes; a null
 * value sends SQL_NULL_DATA. */
static int putRow(SQLHSTMT insert, SQLINTEGER* key, SQLINTEGER k, const void* value, size_t size, size_t piece)
{
    *key = k;
    SQLRETURN rc = SQLExecute(insert);
    if (rc != SQL_NEED_DATA) {
        note(SQL_HANDLE_STMT, insert, "execute for data");
        return 0;
    }
    SQLPOINTER token = NULL;
    if (SQLParamData(insert, &token) != SQL_NEED_DATA)
        return 0;
    if (!value) {
        if (!ok(SQLPutData(insert, NULL, SQL_NULL_DATA)))
            return 0;
    } else if (size == 0) {
        if (!ok(SQLPutData(insert, (SQLPOINTER) "", 0)))
            return 0;
    }
    for (size_t at = 0; value && at < size; at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        if (!ok(SQLPutData(insert, (SQLPOINTER)((const char*)value + at), (SQLLEN)n))) {
            note(SQL_HANDLE_STMT, insert, "put data");
            return 0;
        }
    }
    rc = SQLParamData(insert, &token);
    if (!ok(rc))
        note(SQL_HANDLE_STMT, insert, "last param data");
    return ok(rc);
}

/* Reads column 2 of the current row in pieces of a buffer of `buffer` bytes as `cType` into a
 * new block; *length gets the bytes read, *first the length the first piece told. NULL when the
 * value is NULL (*length -1) or a call failed (*length -2). */
static unsigned char* getColumn(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, size_t buffer, size_t* length,
                                SQLLEN* first)
{
    const size_t terminator = cType == SQL_C_CHAR ? 1 : cType == SQL_C_WCHAR ? sizeof(SQLWCHAR) : 0;
    unsigned char* piece = malloc(buffer);
    size_t capacity = 1024, used = 0;
    unsigned char* all = malloc(capacity);
    *first = -3;
    for (int call = 0;; ++call) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt, column, cType, piece, (SQLLEN)buffer, &indicator);
        if (rc == SQL_NO_DATA && call > 0)
            break;
        if (!ok(rc)) {
            note(SQL_HANDLE_STMT, stmt, "get data");
            free(piece);
            free(all);
            *length = (size_t)-2;
            return NULL;
        }
        if (call == 0)
            *first = indicator;
        if (indicator == SQL_NULL_DATA) {
            free(piece);
            free(all);
            *length = (size_t)-1;
            return NULL;
        }
        size_t n = rc == SQL_SUCCESS_WITH_INFO || indicator == SQL_NO_TOTAL ? buffer - terminator : (size_t)indicator;
        if (cType == SQL_C_WCHAR)
            n -= n % sizeof(SQLWCHAR);
        if (used + n > capacity) {
            while (used + n > capacity)
                capacity *= 2;
            all = realloc(all, capacity);
        }
        memcpy(all + used, piece, n);
        used += n;
        if (rc == SQL_SUCCESS)
            break;
    }
    free(piece);
    *length = used;
    return all;
}

static void checkValue(const char* what, const unsigned char* got, size_t gotLength, const void* expected,
                       size_t expectedLength)
{
    if (gotLength != expectedLength) {
        fprintf(stderr, "FAIL: %s: %zu bytes read, %zu expected\n", what, gotLength, expectedLength);
        ++failures;
    } else if (expectedLength > 0 && memcmp(got, expected, expectedLength) != 0) {
        fprintf(stderr, "FAIL: %s: the bytes differ\n", what);
        ++failures;
    }
}

/* Every size in every piece size into one table of `type`, read back and compared; -1 is NULL. */
static void roundTrip(SQLHDBC dbc, const LobType* type, int wide)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    char text[160];
    snprintf(text, sizeof text, "CREATE TABLE lob_%s%s (k INTEGER, v %s)", type->name, wide ? "_w" : "", type->name);
    check(text, run(stmt, text), SQL_SUCCESS);
    snprintf(text, sizeof text, "INSERT INTO lob_%s%s VALUES (?, ?)", type->name, wide ? "_w" : "");
    SQLHSTMT insert = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &insert);
    check("prepare the insert", SQLPrepare(insert, (SQLCHAR*)text, SQL_NTS), SQL_SUCCESS);
    SQLINTEGER key = 0;
    SQLLEN dataAtExec = SQL_DATA_AT_EXEC;
    const SQLSMALLINT cType = wide ? SQL_C_WCHAR : type->text ? SQL_C_CHAR : SQL_C_BINARY;
    SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, NULL);
    SQLBindParameter(insert, 2, SQL_PARAM_INPUT, cType, type->sqlType, 0, 0, (SQLPOINTER)2, 0, &dataAtExec);

    void* values[kSizes];
    size_t lengths[kSizes];
    for (int s = 0; s < kSizes; ++s) {
        if (wide) {
            unsigned char* utf8 = utf8Of(sizes[s]);
            size_t units = 0;
            values[s] = utf16Of(utf8, sizes[s], &units);
            lengths[s] = units * sizeof(SQLWCHAR);
            free(utf8);
        } else {
            values[s] = valueOf(sizes[s], (unsigned)s, type->text);
            lengths[s] = sizes[s];
        }
        for (int p = 0; p < kPieces; ++p) {
            const size_t piece = wide ? pieces[p] - pieces[p] % sizeof(SQLWCHAR) : pieces[p];
            snprintf(text, sizeof text, "%s%s: put %zu bytes in pieces of %zu", type->name, wide ? " wide" : "",
                     sizes[s], piece);
            check(text, putRow(insert, &key, s * 10 + p, values[s], lengths[s], piece), 1);
        }
    }
    check("put NULL", putRow(insert, &key, -1, NULL, 0, 1), 1);
    SQLFreeHandle(SQL_HANDLE_STMT, insert);

    snprintf(text, sizeof text, "SELECT k, v FROM lob_%s%s ORDER BY k", type->name, wide ? "_w" : "");
    check("select", run(stmt, text), SQL_SUCCESS);
    int rows = 0;
    while (ok(SQLFetch(stmt))) {
        SQLINTEGER k = 0;
        SQLGetData(stmt, 1, SQL_C_SLONG, &k, 0, NULL);
        size_t length = 0;
        SQLLEN first = 0;
        ++rows;
        if (k < 0) {
            unsigned char* got = getColumn(stmt, 2, cType, 64, &length, &first);
            check("the NULL value reads as NULL", (long long)first, SQL_NULL_DATA);
            free(got);
            continue;
        }
        const int s = k / 10, p = k % 10;
        const size_t terminator = cType == SQL_C_CHAR ? 1 : cType == SQL_C_WCHAR ? sizeof(SQLWCHAR) : 0;
        unsigned char* got = getColumn(stmt, 2, cType, pieces[p] + terminator, &length, &first);
        snprintf(text, sizeof text, "%s%s: %zu bytes in pieces of %zu", type->name, wide ? " wide" : "", sizes[s],
                 pieces[p]);
        check(text, got != NULL, 1);
        if (got) {
            checkValue(text, got, length, values[s], lengths[s]);
            check("the first piece tells the whole length", (long long)first, (long long)lengths[s]);
        }
        free(got);
    }
    check("rows read", rows, kSizes * kPieces + 1);
    SQLCloseCursor(stmt);

    /* Bytes of the 3 MiB value in pieces of changing size: a small first one, then pieces
     * larger than any the driver keeps for the next ones, and a last small one. */
    if (!wide) {
        snprintf(text, sizeof text, "SELECT v FROM lob_%s WHERE k = %d", type->name, (kSizes - 1) * 10);
        check("select the largest value", run(stmt, text), SQL_SUCCESS);
        check("fetch the largest value", SQLFetch(stmt), SQL_SUCCESS);
        static const size_t steps[] = {1000, 300000, 1000, 700000, 7};
        unsigned char* got = malloc(lengths[kSizes - 1]);
        size_t used = 0;
        for (size_t i = 0;; ++i) {
            const size_t size = steps[i < 4 ? i : 3 + i % 2];
            SQLLEN indicator = 0;
            const SQLRETURN rc = SQLGetData(stmt, 1, SQL_C_BINARY, got + used, (SQLLEN)size, &indicator);
            if (!ok(rc)) {
                check("pieces of changing size", rc, SQL_SUCCESS);
                break;
            }
            check("the length left", (long long)indicator, (long long)(lengths[kSizes - 1] - used));
            used += rc == SQL_SUCCESS ? (size_t)indicator : size;
            if (rc == SQL_SUCCESS)
                break;
        }
        checkValue("pieces of changing size", got, used, values[kSizes - 1], lengths[kSizes - 1]);
        free(got);
        SQLCloseCursor(stmt);
    }
    for (int s = 0; s < kSizes; ++s)
        free(values[s]);

    /* An UPDATE's markers are not described: the server refuses long data for a smart object's
     * column once, and the driver sends the value again as the object. */
    if (!wide && (strcmp(type->name, "CLOB") == 0 || strcmp(type->name, "BLOB") == 0)) {
        unsigned char* value = valueOf(40000, 99, type->text);
        SQLLEN length = 40000;
        snprintf(text, sizeof text, "UPDATE lob_%s SET v = ? WHERE k = 1", type->name);
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, type->text ? SQL_C_CHAR : SQL_C_BINARY, type->sqlType, 40000, 0,
                         value, 40000, &length);
        check("update a smart object's column with long data", ok(run(stmt, text)), 1);
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        snprintf(text, sizeof text, "SELECT v FROM lob_%s WHERE k = 1", type->name);
        check("select the updated row", run(stmt, text), SQL_SUCCESS);
        check("fetch the updated row", SQLFetch(stmt), SQL_SUCCESS);
        size_t read = 0;
        SQLLEN first = 0;
        unsigned char* got = getColumn(stmt, 1, type->text ? SQL_C_CHAR : SQL_C_BINARY, 65536, &read, &first);
        checkValue("the updated value", got, read, value, 40000);
        free(got);
        free(value);
        SQLCloseCursor(stmt);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* A static cursor over a large-object column: rows by absolute position, backwards and past the
 * end, each with its own value. */
static void scroll(SQLHDBC dbc, const LobType* type)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    char text[160];
    snprintf(text, sizeof text, "CREATE TABLE scroll_%s (k INTEGER, v %s)", type->name, type->name);
    check(text, run(stmt, text), SQL_SUCCESS);
    enum {
        kRows = 5
    };
    unsigned char* values[kRows];
    for (int r = 0; r < kRows; ++r) {
        values[r] = valueOf(3000 + (size_t)r * 1000, (unsigned)r + 40, type->text);
        SQLINTEGER k = r + 1;
        SQLLEN length = (SQLLEN)(3000 + (size_t)r * 1000);
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, NULL);
        SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, type->text ? SQL_C_CHAR : SQL_C_BINARY, type->sqlType,
                         (SQLULEN)length, 0, values[r], length, &length);
        snprintf(text, sizeof text, "INSERT INTO scroll_%s VALUES (?, ?)", type->name);
        check("insert a row to scroll", run(stmt, text), SQL_SUCCESS);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    check("a static cursor", SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_STATIC, 0), SQL_SUCCESS);
    snprintf(text, sizeof text, "SELECT k, v FROM scroll_%s ORDER BY k", type->name);
    check("select on a static cursor", run(stmt, text), SQL_SUCCESS);
    static const struct {
        SQLSMALLINT orientation;
        SQLLEN offset;
        int row; /* 0: no row */
    } moves[] = {{SQL_FETCH_ABSOLUTE, 3, 3}, {SQL_FETCH_PRIOR, 0, 2},    {SQL_FETCH_LAST, 0, 5},
                 {SQL_FETCH_FIRST, 0, 1},    {SQL_FETCH_ABSOLUTE, 9, 0}, {SQL_FETCH_PRIOR, 0, 5}};
    for (size_t m = 0; m < sizeof moves / sizeof moves[0]; ++m) {
        const SQLRETURN rc = SQLFetchScroll(stmt, moves[m].orientation, moves[m].offset);
        snprintf(text, sizeof text, "%s scroll move %zu", type->name, m);
        if (moves[m].row == 0) {
            check(text, rc, SQL_NO_DATA);
            continue;
        }
        if (rc == SQL_ERROR)
            note(SQL_HANDLE_STMT, stmt, text);
        check(text, rc, SQL_SUCCESS);
        SQLINTEGER k = 0;
        SQLGetData(stmt, 1, SQL_C_SLONG, &k, 0, NULL);
        check(text, k, moves[m].row);
        size_t read = 0;
        SQLLEN first = 0;
        unsigned char* got = getColumn(stmt, 2, type->text ? SQL_C_CHAR : SQL_C_BINARY, 1001, &read, &first);
        checkValue(text, got, read, values[moves[m].row - 1], 3000 + (size_t)(moves[m].row - 1) * 1000);
        free(got);
    }
    SQLCloseCursor(stmt);
    for (int r = 0; r < kRows; ++r)
        free(values[r]);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* An UPDATE that sets a number, a literal holding a marker and a comma, a TEXT, a BLOB and a
 * CLOB: only the values assigned to the BLOB and CLOB are sent again as objects, and every
 * column keeps the value meant for it. */
static void retypeAmongOthers(SQLHDBC dbc)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    check("create mixed", run(stmt, "CREATE TABLE mixed (k INTEGER, n INTEGER, x CHAR(8), t TEXT, b BLOB, c CLOB)"),
          SQL_SUCCESS);
    check("insert mixed", run(stmt, "INSERT INTO mixed (k, n) VALUES (4, 0)"), SQL_SUCCESS);
    SQLINTEGER n = 77, k = 4;
    unsigned char* t = valueOf(5000, 1, 1);
    unsigned char* b = valueOf(33000, 2, 0);
    unsigned char* c = valueOf(70000, 3, 1);
    SQLLEN tLength = 5000, bLength = 33000, cLength = 70000;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &n, 0, NULL);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 5000, 0, t, 5000, &tLength);
    SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 33000, 0, b, 33000, &bLength);
    SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 70000, 0, c, 70000, &cLength);
    SQLBindParameter(stmt, 5, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, NULL);
    check("update the mixed row", ok(run(stmt, "UPDATE mixed SET n = ?, x = 'a?,b', t = ?, b = ?, c = ? WHERE k = ?")),
          1);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    check("select the mixed row", run(stmt, "SELECT n, x, t, b, c FROM mixed WHERE k = 4"), SQL_SUCCESS);
    check("fetch the mixed row", SQLFetch(stmt), SQL_SUCCESS);
    SQLINTEGER gotN = 0;
    char x[16] = "";
    SQLGetData(stmt, 1, SQL_C_SLONG, &gotN, 0, NULL);
    SQLGetData(stmt, 2, SQL_C_CHAR, x, sizeof x, NULL);
    check("the number", gotN, 77);
    check("the literal", strncmp(x, "a?,b", 4), 0);
    const struct {
        SQLUSMALLINT column;
        SQLSMALLINT cType;
        const unsigned char* value;
        size_t length;
    } longs[] = {{3, SQL_C_CHAR, t, 5000}, {4, SQL_C_BINARY, b, 33000}, {5, SQL_C_CHAR, c, 70000}};
    for (size_t i = 0; i < sizeof longs / sizeof longs[0]; ++i) {
        size_t read = 0;
        SQLLEN first = 0;
        unsigned char* got = getColumn(stmt, longs[i].column, longs[i].cType, 4097, &read, &first);
        checkValue("a long value of the mixed row", got, read, longs[i].value, longs[i].length);
        free(got);
    }
    free(t);
    free(b);
    free(c);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

int main(void)
{
    SQLHENV env = odbc3Environment();
    SQLHDBC dbc = connectTo(env);
    for (size_t t = 0; t < sizeof types / sizeof types[0]; ++t)
        roundTrip(dbc, &types[t], 0);
    scroll(dbc, &types[0]);
    scroll(dbc, &types[3]);
    retypeAmongOthers(dbc);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);

    SQLHDBC utf8 = connectToDatabase(env, "utf8db");
    roundTrip(utf8, &types[0], 1);
    roundTrip(utf8, &types[2], 1);
    SQLDisconnect(utf8);
    SQLFreeHandle(SQL_HANDLE_DBC, utf8);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures)
        fprintf(stderr, "%d failures\n", failures);
    return failures ? 1 : 0;
}
