/* Fetched values in the application's C types, through the driver manager against the test
 * server (odbc-env.sh --server), as an ODBC 3 application: one row of the common Informix types
 * read by SQLGetData into C types by a table of (column, C type, buffer length) against what the
 * buffer shows, the length and the SQLSTATE; a conversion's diagnostic names its column; and a
 * text read in pieces, narrow and as UTF-16 into an odd buffer, reassembles byte for byte. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "e2e_support.h"

static void hex(char* out, const unsigned char* bytes, SQLLEN n)
{
    for (SQLLEN i = 0; i < n; ++i)
        sprintf(out + 2 * i, "%02X", bytes[i]);
    out[2 * (n > 0 ? n : 0)] = '\0';
}

/* The buffer as text: numbers in decimal, dates and timestamps in their ODBC text form, text as
 * it stands, UTF-16 and binary in hexadecimal. */
static void show(char* out, SQLSMALLINT cType, const unsigned char* buffer, SQLLEN length)
{
    switch (cType) {
    case SQL_C_SLONG: sprintf(out, "%d", *(const SQLINTEGER*)buffer); break;
    case SQL_C_SSHORT: sprintf(out, "%d", *(const SQLSMALLINT*)buffer); break;
    case SQL_C_SBIGINT: sprintf(out, "%lld", (long long)*(const SQLBIGINT*)buffer); break;
    case SQL_C_BIT: sprintf(out, "%u", buffer[0]); break;
    case SQL_C_DOUBLE: sprintf(out, "%g", *(const double*)buffer); break;
    case SQL_C_FLOAT: sprintf(out, "%g", *(const float*)buffer); break;
    case SQL_C_TYPE_DATE: {
        const SQL_DATE_STRUCT* d = (const SQL_DATE_STRUCT*)buffer;
        sprintf(out, "%04d-%02u-%02u", d->year, d->month, d->day);
        break;
    }
    case SQL_C_TYPE_TIMESTAMP: {
        const SQL_TIMESTAMP_STRUCT* t = (const SQL_TIMESTAMP_STRUCT*)buffer;
        sprintf(out, "%04d-%02u-%02u %02u:%02u:%02u.%09u", t->year, t->month, t->day, t->hour, t->minute, t->second,
                (unsigned)t->fraction);
        break;
    }
    case SQL_C_CHAR: strcpy(out, (const char*)buffer); break;
    default: hex(out, buffer, length > 0 && length < 100 ? length : 0); break;
    }
}

static SQLHSTMT stmt;

static SQLRETURN readColumn(SQLUSMALLINT column, SQLSMALLINT cType, void* buffer, SQLLEN size, SQLLEN* length)
{
    SQLCloseCursor(stmt);
    if (!ok(SQLExecDirect(stmt, (SQLCHAR*)"SELECT i, s, b, d, f, r, c, v, dt, ts, bo FROM t", SQL_NTS)) ||
        !ok(SQLFetch(stmt))) {
        fprintf(stderr, "FAIL: the row could not be read\n");
        exit(1);
    }
    return SQLGetData(stmt, column, cType, buffer, size, length);
}

/* "héllo wörld 中" in the connection's UTF-8 and in UTF-16. */
static const char kText[] = "h\xC3\xA9llo w\xC3\xB6rld \xE4\xB8\xAD";
static const unsigned short kWide[] = {'h', 0xE9, 'l', 'l', 'o', ' ', 'w', 0xF6, 'r', 'l', 'd', ' ', 0x4E2D};

int main(void)
{
    SQLHENV env = odbc3Environment();
    SQLHDBC dbc = connectTo(env);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    char insert[512];
    snprintf(insert, sizeof insert,
             "INSERT INTO t VALUES (42, -7, 1234567890123, 12.5, 0.125, 1.5, 'abc', '%s', '2009-03-01', "
             "'2009-03-01 10:20:30.123', 't')",
             kText);
    if (!ok(SQLExecDirect(stmt,
                          (SQLCHAR*)"CREATE TABLE t (i INTEGER, s SMALLINT, b INT8, d DECIMAL(8,3), f FLOAT, "
                                    "r SMALLFLOAT, c CHAR(10), v VARCHAR(40), dt DATE, "
                                    "ts DATETIME YEAR TO FRACTION(3), bo BOOLEAN)",
                          SQL_NTS)) ||
        !ok(SQLExecDirect(stmt, (SQLCHAR*)insert, SQL_NTS))) {
        fprintf(stderr, "FAIL: the table could not be made\n");
        return 1;
    }

    static const struct {
        const char* name;
        SQLUSMALLINT column;
        SQLSMALLINT cType;
        SQLLEN size;
        const char* shown; /* NULL: the call fails */
        SQLLEN length;
        const char* state; /* of the first record, "" for none */
    } cases[] = {
        {"INTEGER as SLONG", 1, SQL_C_SLONG, 4, "42", 4, ""},
        {"INTEGER as text", 1, SQL_C_CHAR, 10, "42", 2, ""},
        {"INTEGER into too little text", 1, SQL_C_CHAR, 2, NULL, 0, "22003"},
        {"INTEGER as 3 bytes of binary", 1, SQL_C_BINARY, 3, NULL, 0, "22003"},
        {"SMALLINT as SSHORT", 2, SQL_C_SSHORT, 2, "-7", 2, ""},
        {"INT8 as SBIGINT", 3, SQL_C_SBIGINT, 8, "1234567890123", 8, ""},
        {"INT8 beyond SLONG", 3, SQL_C_SLONG, 4, NULL, 0, "22003"},
        {"DECIMAL as text", 4, SQL_C_CHAR, 20, "12.500", 6, ""},
        {"DECIMAL as DOUBLE", 4, SQL_C_DOUBLE, 8, "12.5", 8, ""},
        {"DECIMAL as SLONG loses the fraction", 4, SQL_C_SLONG, 4, "12", 4, "01S07"},
        {"FLOAT as text", 5, SQL_C_CHAR, 30, ".125", 4, ""},
        {"SMALLFLOAT as FLOAT", 6, SQL_C_FLOAT, 4, "1.5", 4, ""},
        {"CHAR(10) as text", 7, SQL_C_CHAR, 20, "abc       ", 10, ""},
        {"VARCHAR as bytes", 8, SQL_C_BINARY, 40, "68C3A96C6C6F2077C3B6726C6420E4B8AD", 17, ""},
        {"DATE as a structure", 9, SQL_C_TYPE_DATE, 6, "2009-03-01", 6, ""},
        {"DATE into 10 bytes of text", 9, SQL_C_CHAR, 10, NULL, 0, "22003"},
        {"DATE into 11 bytes of text", 9, SQL_C_CHAR, 11, "2009-03-01", 10, ""},
        {"DATE is no SLONG", 9, SQL_C_SLONG, 4, NULL, 0, "07006"},
        {"DATETIME as a timestamp", 10, SQL_C_TYPE_TIMESTAMP, 16, "2009-03-01 10:20:30.123000000", 16, ""},
        {"DATETIME as a date loses the time", 10, SQL_C_TYPE_DATE, 6, "2009-03-01", 6, "01S07"},
        {"DATETIME as text", 10, SQL_C_CHAR, 40, "2009-03-01 10:20:30.123", 23, ""},
        {"BOOLEAN as BIT", 11, SQL_C_BIT, 1, "1", 1, ""},
        {"no C type of ODBC", 1, 1234, 8, NULL, 0, "HY003"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        unsigned char buffer[128];
        memset(buffer, 0xEE, sizeof buffer);
        SQLLEN length = -99;
        const SQLRETURN rc = readColumn(cases[i].column, cases[i].cType, buffer, cases[i].size, &length);
        SQLCHAR state[6] = "";
        if (rc != SQL_SUCCESS)
            SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, NULL, NULL, 0, NULL);
        char got[300] = "";
        if (ok(rc))
            show(got, cases[i].cType, buffer, length);
        const int failed =
            !cases[i].shown ? ok(rc) : !ok(rc) || strcmp(got, cases[i].shown) != 0 || length != cases[i].length;
        if (failed || strcmp((const char*)state, cases[i].state) != 0 || buffer[cases[i].size] != 0xEE) {
            fprintf(stderr, "FAIL: %s: rc %d, \"%s\", length %lld, state \"%s\"\n", cases[i].name, rc, got,
                    (long long)length, state);
            ++failures;
        }
    }

    /* A conversion's diagnostic says which column it concerns. */
    SQLLEN length = 0;
    SQLINTEGER small = 0;
    readColumn(3, SQL_C_SLONG, &small, sizeof small, &length);
    SQLCHAR text[512] = "";
    SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, NULL, NULL, text, sizeof text, NULL);
    if (!strstr((const char*)text, "(column 3)")) {
        fprintf(stderr, "FAIL: the message names no column: %s\n", text);
        ++failures;
    }

    /* The VARCHAR in pieces: 4 bytes of narrow text at a time, then UTF-16 into 9-byte buffers,
     * which hold 3 units and the terminator; each piece but the last comes with 01004 and the
     * length of the text still to come. */
    for (int wide = 0; wide < 2; ++wide) {
        const SQLSMALLINT cType = wide ? SQL_C_WCHAR : SQL_C_CHAR;
        const SQLLEN size = wide ? 9 : 5;
        const size_t whole = wide ? sizeof kWide : strlen(kText);
        unsigned char joined[128];
        size_t n = 0;
        SQLRETURN rc = readColumn(8, cType, joined, 0, &length);
        if (rc != SQL_SUCCESS_WITH_INFO || (size_t)length != whole) {
            fprintf(stderr, "FAIL: %s pieces: the first call gave rc %d, length %lld\n", wide ? "wide" : "narrow", rc,
                    (long long)length);
            ++failures;
            continue;
        }
        for (int piece = 0; piece < 100; ++piece) {
            unsigned char buffer[16];
            rc = SQLGetData(stmt, 8, cType, buffer, size, &length);
            if (rc == SQL_NO_DATA)
                break;
            if (!ok(rc) || (size_t)length != whole - n) {
                fprintf(stderr, "FAIL: %s piece %d: rc %d, length %lld\n", wide ? "wide" : "narrow", piece, rc,
                        (long long)length);
                ++failures;
                break;
            }
            size_t got = 0;
            if (wide)
                while (buffer[got] || buffer[got + 1])
                    got += 2;
            else
                got = strlen((const char*)buffer);
            memcpy(joined + n, buffer, got);
            n += got;
        }
        if (n != whole || memcmp(joined, wide ? (const void*)kWide : (const void*)kText, whole) != 0) {
            fprintf(stderr, "FAIL: %s pieces reassemble %zu bytes, not the %zu of the value\n",
                    wide ? "wide" : "narrow", n, whole);
            ++failures;
        }
    }

    SQLCloseCursor(stmt);
    SQLExecDirect(stmt, (SQLCHAR*)"DROP TABLE t", SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures)
        fprintf(stderr, "%d failures\n", failures);
    return failures ? 1 : 0;
}
