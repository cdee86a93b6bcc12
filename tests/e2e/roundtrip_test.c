/* Values that go to the test server as parameters and come back by a SELECT, through the driver
 * manager (odbc-env.sh --server), in the UTF-8 database: each case inserts one value with
 * SQLBindParameter into a one-column table, reads it back by SQLGetData in the same C type and
 * compares it with what was sent (or with the stored form the column gives it), or expects the
 * SQLSTATE its execution must answer. Covered: every interval qualifier, positive, negative and
 * with a leading field of 100 or more; DATETIME YEAR TO FRACTION(5); DECIMAL(32,x) at its ends;
 * SQL_C_NUMERIC of 32 digits, and 22003 beyond them; and every SQL type but the large objects
 * times its main C types (narrow and wide text, integers, double, the numeric structure, the
 * date and time structures, binary), with text beyond Latin-1 in the text types. */
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "e2e_support.h"

struct Case {
    const char* column; /* the declaration of the column v */
    SQLSMALLINT cType, sqlType;
    SQLULEN size;
    SQLSMALLINT digits;
    const void* value;
    SQLLEN length;
    const char* state; /* NULL: the value comes back; else the SQLSTATE of the execution */
    const void* expected; /* the value read back when it differs from the one sent */
    SQLLEN expectedLength;
};

static const char* lastState(SQLHSTMT stmt, char* message, size_t size)
{
    static SQLCHAR state[6];
    SQLINTEGER native = 0;
    state[0] = 0;
    if (message)
        message[0] = 0;
    SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, (SQLCHAR*)message, (SQLSMALLINT)size, NULL);
    return (const char*)state;
}

static SQLRETURN run(SQLHSTMT stmt, const char* text)
{
    const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)text, SQL_NTS);
    if (!ok(rc)) {
        char message[512];
        const char* state = lastState(stmt, message, sizeof message);
        fprintf(stderr, "note: %s: [%s] %s\n", text, state, message);
    }
    return rc;
}

static int isInterval(SQLSMALLINT cType)
{
    return cType >= SQL_C_INTERVAL_YEAR && cType <= SQL_C_INTERVAL_MINUTE_TO_SECOND;
}

/* Two intervals are equal by their kind, sign and fields; the padding after the sign is not
 * part of the value. */
static int sameValue(const struct Case* c, const void* got, SQLLEN gotLength, const void* want, SQLLEN wantLength)
{
    if (isInterval(c->cType)) {
        const SQL_INTERVAL_STRUCT *a = got, *b = want;
        if (a->interval_type != b->interval_type || a->interval_sign != b->interval_sign)
            return 0;
        if (a->interval_type == SQL_IS_YEAR || a->interval_type == SQL_IS_MONTH ||
            a->interval_type == SQL_IS_YEAR_TO_MONTH)
            return a->intval.year_month.year == b->intval.year_month.year &&
                a->intval.year_month.month == b->intval.year_month.month;
        return memcmp(&a->intval.day_second, &b->intval.day_second, sizeof a->intval.day_second) == 0;
    }
    return gotLength == wantLength && memcmp(got, want, (size_t)wantLength) == 0;
}

static void dump(const char* what, const struct Case* c, const void* value, SQLLEN length)
{
    fprintf(stderr, "  %s (%lld bytes):", what, (long long)length);
    if (isInterval(c->cType)) {
        const SQL_INTERVAL_STRUCT* i = value;
        fprintf(stderr, " kind %d sign %d %u-%u or %u %u:%u:%u.%u", (int)i->interval_type, (int)i->interval_sign,
                i->intval.year_month.year, i->intval.year_month.month, i->intval.day_second.day,
                i->intval.day_second.hour, i->intval.day_second.minute, i->intval.day_second.second,
                i->intval.day_second.fraction);
    } else {
        for (SQLLEN k = 0; k < length && k < 80; ++k)
            fprintf(stderr, " %02x", ((const unsigned char*)value)[k]);
    }
    fputc('\n', stderr);
}

/* SQL_C_NUMERIC is read with the column's precision and scale set on the ARD, as ODBC asks. */
static SQLRETURN readBack(SQLHSTMT stmt, const struct Case* c, void* out, SQLLEN size, SQLLEN* length)
{
    if (c->cType != SQL_C_NUMERIC)
        return SQLGetData(stmt, 1, c->cType, out, size, length);
    SQLHDESC ard = SQL_NULL_HDESC;
    SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, NULL);
    SQLSetDescField(ard, 1, SQL_DESC_TYPE, (SQLPOINTER)SQL_C_NUMERIC, 0);
    SQLSetDescField(ard, 1, SQL_DESC_PRECISION, (SQLPOINTER)(SQLLEN)c->size, 0);
    SQLSetDescField(ard, 1, SQL_DESC_SCALE, (SQLPOINTER)(SQLLEN)c->digits, 0);
    return SQLGetData(stmt, 1, SQL_ARD_TYPE, out, size, length);
}

static void roundTrip(SQLHSTMT stmt, const struct Case* c)
{
    char text[256];
    snprintf(text, sizeof text, "CREATE TABLE rt (v %s)", c->column);
    if (!ok(run(stmt, text))) {
        ++failures;
        return;
    }
    SQLLEN indicator = c->length;
    check("bind",
          SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, c->cType, c->sqlType, c->size, c->digits, (SQLPOINTER)c->value,
                           c->length, &indicator),
          SQL_SUCCESS);
    const SQLRETURN inserted = SQLExecDirect(stmt, (SQLCHAR*)"INSERT INTO rt VALUES (?)", SQL_NTS);
    char message[512];
    if (c->state) {
        const char* state = lastState(stmt, message, sizeof message);
        if (inserted != SQL_ERROR || strcmp(state, c->state) != 0) {
            fprintf(stderr, "FAIL: %s: the insert gave %d [%s], expected [%s]\n", c->column, (int)inserted, state,
                    c->state);
            ++failures;
        }
    } else if (!ok(inserted)) {
        const char* state = lastState(stmt, message, sizeof message);
        fprintf(stderr, "FAIL: %s: the insert gave [%s] %s\n", c->column, state, message);
        ++failures;
    } else {
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        unsigned char got[512];
        memset(got, 0, sizeof got);
        SQLLEN length = -7;
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"SELECT v FROM rt", SQL_NTS);
        if (ok(rc))
            rc = SQLFetch(stmt);
        if (ok(rc))
            rc = readBack(stmt, c, got, sizeof got, &length);
        const void* want = c->expected ? c->expected : c->value;
        const SQLLEN wantLength = c->expected ? c->expectedLength : c->length;
        if (!ok(rc)) {
            const char* state = lastState(stmt, message, sizeof message);
            fprintf(stderr, "FAIL: %s: the read gave [%s] %s\n", c->column, state, message);
            ++failures;
        } else if (!sameValue(c, got, length, want, wantLength)) {
            fprintf(stderr, "FAIL: %s: C type %d does not round-trip\n", c->column, (int)c->cType);
            dump("sent", c, want, wantLength);
            dump("read", c, got, length);
            ++failures;
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    run(stmt, "DROP TABLE rt");
}

/* ---- Intervals: each qualifier with leading fields 5, -7 and 123 */

struct Qualifier {
    const char* name; /* the qualifier with a leading precision of 3 */
    SQLSMALLINT cType, sqlType;
    SQLINTERVAL kind;
    SQLSMALLINT digits; /* the fraction's digits */
    SQLULEN size; /* ODBC's column size: the characters of the fields, without a sign */
};

/* The fractions have an even number of digits: a value sized by its digits, (digits + 1) / 2
 * pairs, has no room for an odd leading precision and an odd fraction at once. */
static const struct Qualifier kQualifiers[] = {
    {"YEAR(3) TO YEAR", SQL_C_INTERVAL_YEAR, SQL_INTERVAL_YEAR, SQL_IS_YEAR, 0, 3},
    {"MONTH(3) TO MONTH", SQL_C_INTERVAL_MONTH, SQL_INTERVAL_MONTH, SQL_IS_MONTH, 0, 3},
    {"DAY(3) TO DAY", SQL_C_INTERVAL_DAY, SQL_INTERVAL_DAY, SQL_IS_DAY, 0, 3},
    {"HOUR(3) TO HOUR", SQL_C_INTERVAL_HOUR, SQL_INTERVAL_HOUR, SQL_IS_HOUR, 0, 3},
    {"MINUTE(3) TO MINUTE", SQL_C_INTERVAL_MINUTE, SQL_INTERVAL_MINUTE, SQL_IS_MINUTE, 0, 3},
    {"SECOND(3) TO SECOND", SQL_C_INTERVAL_SECOND, SQL_INTERVAL_SECOND, SQL_IS_SECOND, 0, 3},
    {"SECOND(3) TO FRACTION(4)", SQL_C_INTERVAL_SECOND, SQL_INTERVAL_SECOND, SQL_IS_SECOND, 4, 8},
    {"YEAR(3) TO MONTH", SQL_C_INTERVAL_YEAR_TO_MONTH, SQL_INTERVAL_YEAR_TO_MONTH, SQL_IS_YEAR_TO_MONTH, 0, 6},
    {"DAY(3) TO HOUR", SQL_C_INTERVAL_DAY_TO_HOUR, SQL_INTERVAL_DAY_TO_HOUR, SQL_IS_DAY_TO_HOUR, 0, 6},
    {"DAY(3) TO MINUTE", SQL_C_INTERVAL_DAY_TO_MINUTE, SQL_INTERVAL_DAY_TO_MINUTE, SQL_IS_DAY_TO_MINUTE, 0, 9},
    {"DAY(3) TO SECOND", SQL_C_INTERVAL_DAY_TO_SECOND, SQL_INTERVAL_DAY_TO_SECOND, SQL_IS_DAY_TO_SECOND, 0, 12},
    {"DAY(3) TO FRACTION(2)", SQL_C_INTERVAL_DAY_TO_SECOND, SQL_INTERVAL_DAY_TO_SECOND, SQL_IS_DAY_TO_SECOND, 2, 15},
    {"HOUR(3) TO MINUTE", SQL_C_INTERVAL_HOUR_TO_MINUTE, SQL_INTERVAL_HOUR_TO_MINUTE, SQL_IS_HOUR_TO_MINUTE, 0, 6},
    {"HOUR(3) TO SECOND", SQL_C_INTERVAL_HOUR_TO_SECOND, SQL_INTERVAL_HOUR_TO_SECOND, SQL_IS_HOUR_TO_SECOND, 0, 9},
    {"MINUTE(3) TO SECOND", SQL_C_INTERVAL_MINUTE_TO_SECOND, SQL_INTERVAL_MINUTE_TO_SECOND, SQL_IS_MINUTE_TO_SECOND, 0,
     6},
};

/* The interval with leading field `leading` (its sign the value's) and the later fields at
 * their largest, fraction digits only where the column keeps them. */
static SQL_INTERVAL_STRUCT intervalValue(const struct Qualifier* q, int leading)
{
    SQL_INTERVAL_STRUCT v;
    memset(&v, 0, sizeof v);
    v.interval_type = q->kind;
    v.interval_sign = leading < 0 ? SQL_TRUE : SQL_FALSE;
    const SQLUINTEGER first = (SQLUINTEGER)(leading < 0 ? -leading : leading);
    switch (q->kind) {
    case SQL_IS_YEAR: v.intval.year_month.year = first; break;
    case SQL_IS_MONTH: v.intval.year_month.month = first; break;
    case SQL_IS_YEAR_TO_MONTH: v.intval.year_month.year = first, v.intval.year_month.month = 11; break;
    case SQL_IS_DAY: v.intval.day_second.day = first; break;
    case SQL_IS_HOUR: v.intval.day_second.hour = first; break;
    case SQL_IS_MINUTE: v.intval.day_second.minute = first; break;
    case SQL_IS_SECOND: v.intval.day_second.second = first; break;
    case SQL_IS_DAY_TO_HOUR: v.intval.day_second.day = first, v.intval.day_second.hour = 23; break;
    case SQL_IS_DAY_TO_MINUTE:
        v.intval.day_second.day = first, v.intval.day_second.hour = 23, v.intval.day_second.minute = 59;
        break;
    case SQL_IS_DAY_TO_SECOND:
        v.intval.day_second.day = first, v.intval.day_second.hour = 2, v.intval.day_second.minute = 3;
        v.intval.day_second.second = 59;
        break;
    case SQL_IS_HOUR_TO_MINUTE: v.intval.day_second.hour = first, v.intval.day_second.minute = 59; break;
    case SQL_IS_HOUR_TO_SECOND:
        v.intval.day_second.hour = first, v.intval.day_second.minute = 4, v.intval.day_second.second = 5;
        break;
    case SQL_IS_MINUTE_TO_SECOND: v.intval.day_second.minute = first, v.intval.day_second.second = 59; break;
    }
    if (q->digits == 4)
        v.intval.day_second.fraction = 123400000;
    else if (q->digits == 2)
        v.intval.day_second.fraction = 980000000;
    return v;
}

static void intervals(SQLHSTMT stmt)
{
    static const int leading[] = {5, -7, 123};
    for (size_t k = 0; k < sizeof kQualifiers / sizeof kQualifiers[0]; ++k) {
        const struct Qualifier* q = &kQualifiers[k];
        for (size_t l = 0; l < sizeof leading / sizeof leading[0]; ++l) {
            const SQL_INTERVAL_STRUCT value = intervalValue(q, leading[l]);
            char column[64];
            snprintf(column, sizeof column, "INTERVAL %s", q->name);
            const struct Case c = {column, q->cType,     q->sqlType, q->size, q->digits,
                                   &value, sizeof value, NULL,       NULL,    0};
            roundTrip(stmt, &c);
        }
    }
    /* A leading field beyond the column's precision is refused, not wrapped. */
    const SQL_INTERVAL_STRUCT wide = intervalValue(&kQualifiers[10], 1234);
    const struct Case tooWide = {"INTERVAL DAY(3) TO SECOND",
                                 SQL_C_INTERVAL_DAY_TO_SECOND,
                                 SQL_INTERVAL_DAY_TO_SECOND,
                                 3,
                                 0,
                                 &wide,
                                 sizeof wide,
                                 "22015",
                                 NULL,
                                 0};
    roundTrip(stmt, &tooWide);
}

/* ---- Numbers and timestamps */

static SQL_NUMERIC_STRUCT numeric(const char* decimalDigits, SQLCHAR precision, SQLSCHAR scale, int negative)
{
    SQL_NUMERIC_STRUCT n;
    memset(&n, 0, sizeof n);
    n.precision = precision;
    n.scale = scale;
    n.sign = negative ? 0 : 1;
    /* The digits as a 128-bit little-endian number: multiply by ten and add, byte by byte. */
    for (const char* d = decimalDigits; *d; ++d) {
        unsigned carry = (unsigned)(*d - '0');
        for (int b = 0; b < SQL_MAX_NUMERIC_LEN; ++b) {
            const unsigned v = n.val[b] * 10u + carry;
            n.val[b] = (SQLCHAR)(v & 0xFF);
            carry = v >> 8;
        }
    }
    return n;
}

static void numbers(SQLHSTMT stmt)
{
    static const char nines32[] = "99999999999999999999999999999999";
    static const char minus32[] = "-99999999999999999999999999999999";
    static const char fraction32[] = "0.99999999999999999999999999999999";
    static const char stored32[] = ".99999999999999999999999999999999";
    static const char half[] = "-1234567890123456.1234567890123456";
    static const char tiny[] = "0.00000000000000000000000000000001";
    static const char tinyStored[] = ".00000000000000000000000000000001";
    const struct Case texts[] = {
        {"DECIMAL(32,0)", SQL_C_CHAR, SQL_DECIMAL, 32, 0, nines32, 32, NULL, NULL, 0},
        {"DECIMAL(32,0)", SQL_C_CHAR, SQL_DECIMAL, 32, 0, minus32, 33, NULL, NULL, 0},
        {"DECIMAL(32,32)", SQL_C_CHAR, SQL_DECIMAL, 32, 32, fraction32, 34, NULL, stored32, 33},
        {"DECIMAL(32,32)", SQL_C_CHAR, SQL_DECIMAL, 32, 32, tiny, 34, NULL, tinyStored, 33},
        {"DECIMAL(32,16)", SQL_C_CHAR, SQL_DECIMAL, 32, 16, half, 34, NULL, NULL, 0},
    };
    for (size_t k = 0; k < sizeof texts / sizeof texts[0]; ++k)
        roundTrip(stmt, &texts[k]);

    /* SQL_C_NUMERIC: 32 digits both ways at scales 0, 10 and 32; a 33rd digit is 22003. */
    const SQL_NUMERIC_STRUCT n32 = numeric(nines32, 32, 0, 0), neg32 = numeric(nines32, 32, 0, 1);
    const SQL_NUMERIC_STRUCT scaled = numeric("12345678901234567890123456789012", 32, 10, 1);
    const SQL_NUMERIC_STRUCT fraction = numeric(nines32, 32, 32, 0);
    const SQL_NUMERIC_STRUCT n33 = numeric("999999999999999999999999999999999", 33, 0, 0);
    const SQL_NUMERIC_STRUCT n33scaled = numeric("100000000000000000000000000000000", 33, 1, 0);
    const struct Case structs[] = {
        {"DECIMAL(32,0)", SQL_C_NUMERIC, SQL_DECIMAL, 32, 0, &n32, sizeof n32, NULL, NULL, 0},
        {"DECIMAL(32,0)", SQL_C_NUMERIC, SQL_DECIMAL, 32, 0, &neg32, sizeof neg32, NULL, NULL, 0},
        {"DECIMAL(32,10)", SQL_C_NUMERIC, SQL_DECIMAL, 32, 10, &scaled, sizeof scaled, NULL, NULL, 0},
        {"DECIMAL(32,32)", SQL_C_NUMERIC, SQL_DECIMAL, 32, 32, &fraction, sizeof fraction, NULL, NULL, 0},
        {"DECIMAL(32,0)", SQL_C_NUMERIC, SQL_DECIMAL, 32, 0, &n33, sizeof n33, "22003", NULL, 0},
        {"DECIMAL(32,1)", SQL_C_NUMERIC, SQL_DECIMAL, 32, 1, &n33scaled, sizeof n33scaled, "22003", NULL, 0},
    };
    for (size_t k = 0; k < sizeof structs / sizeof structs[0]; ++k)
        roundTrip(stmt, &structs[k]);

    /* DATETIME YEAR TO FRACTION(5): five digits of the fraction kept, as structure and as text. */
    const SQL_TIMESTAMP_STRUCT ts = {2024, 2, 29, 23, 59, 58, 123450000};
    static const char tsText[] = "1999-12-31 00:00:01.98765";
    const struct Case stamps[] = {
        {"DATETIME YEAR TO FRACTION(5)", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 25, 5, &ts, sizeof ts, NULL, NULL,
         0},
        {"DATETIME YEAR TO FRACTION(5)", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 25, 5, tsText, 25, NULL, NULL, 0},
    };
    for (size_t k = 0; k < sizeof stamps / sizeof stamps[0]; ++k)
        roundTrip(stmt, &stamps[k]);
}

/* ---- Every type but the large objects times its main C types */

static void types(SQLHSTMT stmt)
{
    /* "ü€𝄞": two, three and four bytes of UTF-8, one surrogate pair of UTF-16. */
    static const char text[] = "\xc3\xbc\xe2\x82\xac\xf0\x9d\x84\x9e";
    static const char padded[] = "\xc3\xbc\xe2\x82\xac\xf0\x9d\x84\x9e ";
    static const SQLWCHAR wide[] = {0x00fc, 0x20ac, 0xd834, 0xdd1e, 0};
    static const SQLWCHAR widePadded[] = {0x00fc, 0x20ac, 0xd834, 0xdd1e, ' ', 0};
    static const SQLWCHAR wideNumber[] = {'-', '4', '2', 0};
    static const SQLWCHAR wideDate[] = {'2', '0', '2', '4', '-', '0', '2', '-', '2', '9', 0};
    static const SQLSMALLINT smallest = -32767, largest = 32767;
    static const SQLINTEGER integer = -2147483647, serial = 2147483647;
    static const SQLBIGINT big = -9223372036854775807LL, bigPositive = 9223372036854775807LL;
    static const double pi = 3.141592653589793, huge = -1.5e300, exactInFloat = -0.15625;
    static const unsigned char bytes[] = {0x01, 'a', 0x7f, 0xc3, 0xbc};
    static const unsigned char bit = 1;
    const SQL_NUMERIC_STRUCT money = numeric("9999999", 7, 2, 1), decimal = numeric("1234567890", 10, 2, 0);
    static const SQL_DATE_STRUCT day = {2024, 2, 29};
    static const SQL_TIME_STRUCT time = {23, 59, 58};
    static const SQL_TIMESTAMP_STRUCT stamp = {1999, 12, 31, 23, 59, 59, 0};
    static const SQL_TIMESTAMP_STRUCT stamp3 = {2000, 1, 1, 0, 0, 1, 123000000};
    const struct Case cases[] = {
        /* Text: a CHAR column gives its blanks back, the varying ones do not. */
        {"CHAR(10)", SQL_C_CHAR, SQL_CHAR, 10, 0, text, 9, NULL, padded, 10},
        {"CHAR(10)", SQL_C_WCHAR, SQL_WCHAR, 4, 0, wide, 8, NULL, widePadded, 10},
        {"NCHAR(10)", SQL_C_WCHAR, SQL_WCHAR, 4, 0, wide, 8, NULL, widePadded, 10},
        {"VARCHAR(20)", SQL_C_CHAR, SQL_VARCHAR, 9, 0, text, 9, NULL, NULL, 0},
        {"VARCHAR(20)", SQL_C_WCHAR, SQL_WVARCHAR, 4, 0, wide, 8, NULL, NULL, 0},
        {"NVARCHAR(20)", SQL_C_CHAR, SQL_VARCHAR, 9, 0, text, 9, NULL, NULL, 0},
        {"NVARCHAR(20)", SQL_C_WCHAR, SQL_WVARCHAR, 4, 0, wide, 8, NULL, NULL, 0},
        {"LVARCHAR(100)", SQL_C_CHAR, SQL_VARCHAR, 9, 0, text, 9, NULL, NULL, 0},
        {"LVARCHAR(100)", SQL_C_WCHAR, SQL_WLONGVARCHAR, 4, 0, wide, 8, NULL, NULL, 0},
        {"VARCHAR(20)", SQL_C_BINARY, SQL_VARCHAR, 5, 0, bytes, 5, NULL, NULL, 0},
        /* Integers at their ends (the smallest SMALLINT and INTEGER are the server's NULL). */
        {"SMALLINT", SQL_C_SSHORT, SQL_SMALLINT, 0, 0, &smallest, 2, NULL, NULL, 0},
        {"SMALLINT", SQL_C_SSHORT, SQL_SMALLINT, 0, 0, &largest, 2, NULL, NULL, 0},
        {"INTEGER", SQL_C_SLONG, SQL_INTEGER, 0, 0, &integer, 4, NULL, NULL, 0},
        {"INTEGER", SQL_C_WCHAR, SQL_INTEGER, 0, 0, wideNumber, 6, NULL, NULL, 0},
        {"SERIAL", SQL_C_SLONG, SQL_INTEGER, 0, 0, &serial, 4, NULL, NULL, 0},
        {"INT8", SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &big, 8, NULL, NULL, 0},
        {"BIGINT", SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &bigPositive, 8, NULL, NULL, 0},
        {"SERIAL8", SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &bigPositive, 8, NULL, NULL, 0},
        {"INT8", SQL_C_CHAR, SQL_BIGINT, 0, 0, "-9223372036854775807", 20, NULL, NULL, 0},
        /* Floating and fixed point. */
        {"FLOAT", SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &pi, 8, NULL, NULL, 0},
        {"FLOAT", SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &huge, 8, NULL, NULL, 0},
        {"SMALLFLOAT", SQL_C_DOUBLE, SQL_REAL, 0, 0, &exactInFloat, 8, NULL, NULL, 0},
        {"DECIMAL(10,2)", SQL_C_NUMERIC, SQL_DECIMAL, 10, 2, &decimal, sizeof decimal, NULL, NULL, 0},
        {"DECIMAL(10,2)", SQL_C_CHAR, SQL_DECIMAL, 10, 2, "-12345678.90", 12, NULL, NULL, 0},
        {"DECIMAL(10,2)", SQL_C_DOUBLE, SQL_DECIMAL, 10, 2, &pi, 8, NULL, &(double){3.14}, 8},
        {"MONEY(7,2)", SQL_C_NUMERIC, SQL_DECIMAL, 7, 2, &money, sizeof money, NULL, NULL, 0},
        {"MONEY(7,2)", SQL_C_CHAR, SQL_DECIMAL, 7, 2, "99999.99", 8, NULL, NULL, 0},
        /* Dates and times as structures and as text. */
        {"DATE", SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &day, sizeof day, NULL, NULL, 0},
        {"DATE", SQL_C_CHAR, SQL_TYPE_DATE, 10, 0, "2024-02-29", 10, NULL, NULL, 0},
        {"DATE", SQL_C_WCHAR, SQL_TYPE_DATE, 10, 0, wideDate, 20, NULL, NULL, 0},
        {"DATETIME YEAR TO DAY", SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &day, sizeof day, NULL, NULL, 0},
        {"DATETIME HOUR TO SECOND", SQL_C_TYPE_TIME, SQL_TYPE_TIME, 8, 0, &time, sizeof time, NULL, NULL, 0},
        {"DATETIME YEAR TO SECOND", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, &stamp, sizeof stamp, NULL, NULL,
         0},
        {"DATETIME YEAR TO FRACTION(3)", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &stamp3, sizeof stamp3, NULL,
         NULL, 0},
        {"DATETIME YEAR TO SECOND", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 19, 0, "1999-12-31 23:59:59", 19, NULL, NULL, 0},
        {"INTERVAL DAY TO SECOND", SQL_C_CHAR, SQL_INTERVAL_DAY_TO_SECOND, 11, 0, "-5 10:20:30", 11, NULL, NULL, 0},
        {"BOOLEAN", SQL_C_BIT, SQL_BIT, 1, 0, &bit, 1, NULL, NULL, 0},
        {"BOOLEAN", SQL_C_CHAR, SQL_BIT, 1, 0, "1", 1, NULL, NULL, 0},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k)
        roundTrip(stmt, &cases[k]);
}

int main(void)
{
    SQLHENV env = odbc3Environment();
    SQLHDBC dbc = connectToDatabase(env, "utf8db");
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);

    intervals(stmt);
    numbers(stmt);
    types(stmt);

    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures)
        return 1;
    puts("roundtrip: all checks passed");
    return 0;
}
