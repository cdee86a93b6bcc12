/* Every escape clause kind and every scalar function the driver translates, through the driver
 * manager's SQLNativeSql against a test server started with the banner given as the argument
 * (9.14, 9.40 or 14.10): the exact Informix text, or the SQLSTATE and message of the refusal.
 * The outer-join escape is rewritten only for servers before 9.21; later ones take it as it is.
 * The wide form gives the same text. */
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Puts a fixed table of SQL texts through SQLNativeSql on one connection and compares each result
   with the text or refusal the table expects. The program's argument only selects which
   expectation column applies; the server itself is reached through the data source named in
   TZ_DSN. A mismatch is printed and added to this counter while the run goes on, so one run shows
   all differing rows, and main turns a nonzero count into exit status 1. */
static int failures = 0;

struct Row {
    /* Keep it single-byte text shorter than 1024 characters: checkRow widens it byte by byte into
       a buffer of that many units. */
    const char* in;
    /* The "!" is stripped before the search, so "!NOSUCH" looks for "NOSUCH" anywhere in the
       message. A real translation can therefore not start with "!". */
    const char* out; /* the translation; "!" and a part of the message for a refusal (42000) */
    /* NULL means `out` holds for old servers too. It takes the "!" form as well: the FULL OUTER
       JOIN row is a translation on later servers and a refusal on old ones. */
    const char* oldOut; /* for servers before 9.21, when it differs */
};

/* Spaces count, because the comparison is exact: an escape's translation starts with a blank, so
   "SELECT {d" yields two blanks before the literal. Fractions are cut, not rounded: .1234567
   becomes .12345. The DATABASE() row needs a connection to a database named testdb. The last row
   holds what must pass through untouched (a quoted brace, a {+ hint, a -- comment) beside one
   escape that is translated. */
static const struct Row rows[] = {
    {"SELECT {d '2009-03-01'} FROM t", "SELECT  '03/01/2009' FROM t", NULL},
    {"{t '10:11:12'}", " '10:11:12'", NULL},
    {"{ts '2009-03-01 10:11:12'}", " DATETIME (2009-03-01 10:11:12.) YEAR TO SECOND", NULL},
    {"{ts '2009-03-01 10:11:12.1234567'}", " DATETIME (2009-03-01 10:11:12.12345) YEAR TO FRACTION(5)", NULL},
    {"{ts '2009-03-01 10:11:12.1'}", " DATETIME (2009-03-01 10:11:12.1) YEAR TO FRACTION(5)", NULL},
    {"{b 'ff00'}", " 'ff00'", NULL},
    {"{l 0}{l 00}{l 1}", " 'F' 'T' 'T'", NULL},
    {"SELECT a FROM t WHERE b LIKE 'x\\%' {escape '\\'}", "SELECT a FROM t WHERE b LIKE 'x\\%'  ESCAPE '\\'", NULL},
    {"{call p(?, 'a')}", " EXECUTE PROCEDURE p(?, 'a')", NULL},
    {"{?=call p(?)}", " EXECUTE PROCEDURE ? = p(?)", NULL},
    {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x = b.x OR a.z = b.z} WHERE a.y = 1 GROUP BY a.y",
     "SELECT * FROM  a LEFT OUTER JOIN b ON a.x = b.x OR a.z = b.z WHERE a.y = 1 GROUP BY a.y",
     "SELECT * FROM  a, OUTER (b) WHERE (a.x = b.x OR a.z = b.z) AND (a.y = 1) GROUP BY a.y"},
    {"SELECT * FROM {oj a RIGHT OUTER JOIN b ON a.x = b.x}", "SELECT * FROM  a RIGHT OUTER JOIN b ON a.x = b.x",
     "SELECT * FROM  b, OUTER (a) WHERE (a.x = b.x)"},
    {"SELECT * FROM {oj a FULL OUTER JOIN b ON a.x = b.x}", "SELECT * FROM  a FULL OUTER JOIN b ON a.x = b.x",
     "!not supported"},
    {"{interval '5' year}", " INTERVAL (5) year(2) TO YEAR", NULL},
    {"{interval '5' year(3)}", " INTERVAL (5) year(3) TO YEAR", NULL},
    {"{interval '+7' MONTH}", " INTERVAL (7) MONTH TO MONTH", NULL},
    {"{interval '163' DAY(3)}", " INTERVAL (163) DAY(3) TO DAY", NULL},
    {"{interval '4' HOUR}", " INTERVAL (4) HOUR TO HOUR", NULL},
    {"{interval '40' MINUTE}", " INTERVAL (40) MINUTE TO MINUTE", NULL},
    {"{interval '3.25' second}", " INTERVAL (3.25) second(2) TO FRACTION(5)", NULL},
    {"{interval '3' second}", " INTERVAL (3) second(2) TO SECOND", NULL},
    {"{interval '3.25' SECOND(3,2)}", " INTERVAL (3.25) SECOND(3) TO FRACTION(2)", NULL},
    {"{interval '3' SECOND(3,2)}", " INTERVAL (3) SECOND(3) TO SECOND", NULL},
    {"{interval '3.25' SECOND(3)}", " INTERVAL (3.25) SECOND(3) TO FRACTION(5)", NULL},
    {"{interval '1-6' YEAR TO MONTH}", " INTERVAL (1-6) YEAR TO MONTH", NULL},
    {"{interval '1 6' DAY TO HOUR}", " INTERVAL (1 6) DAY TO HOUR", NULL},
    {"{interval '1 6:30' DAY TO MINUTE}", " INTERVAL (1 6:30) DAY TO MINUTE", NULL},
    {"{interval '1 6:30:15.5' DAY TO SECOND}", " INTERVAL (1 6:30:15.5) DAY TO FRACTION(5)", NULL},
    {"{interval '6:30' HOUR TO MINUTE}", " INTERVAL (6:30) HOUR TO MINUTE", NULL},
    {"{interval '6:30:15' hour to second}", " INTERVAL (6:30:15) hour to second", NULL},
    {"{interval '1:2.5' MINUTE TO SECOND(3)}", " INTERVAL (1:2.5) MINUTE TO FRACTION(3)", NULL},
    {"{interval -'5' day}", "!not enclosed in single quotes", NULL},
    {"{fn CONCAT(a, 'b')}", " ((a)||('b'))", NULL},
    {"{fn LTRIM(s)}{fn RTRIM(s)}{fn LENGTH(s)}", " TRIM(LEADING FROM s) TRIM(TRAILING FROM s) LENGTH(s)", NULL},
    {"{fn ABS(x)}{fn ACOS(x)}{fn ASIN(x)}{fn ATAN(x)}{fn ATAN2(x, y)}{fn COS(x)}",
     " ABS(x) ACOS(x) ASIN(x) ATAN(x) ATAN2(x, y) COS(x)", NULL},
    {"{fn EXP(x)}{fn MOD(x, 3)}{fn SIN(x)}{fn SQRT(x)}{fn TAN(x)}{fn LOG10(x)}",
     " EXP(x) MOD(x, 3) SIN(x) SQRT(x) TAN(x) LOG10(x)", NULL},
    {"{fn COT(x)}{fn TRUNCATE(x, 2)}{fn LOG(x)}{fn POWER(x, 2)}{fn ROUND(x, 1)}",
     " (1/TAN(x)) TRUNC(x, 2) LOGN(x) POW(x, 2) ROUND(x, 1)", NULL},
    {"{fn FLOOR(-1.5)}", " CASE WHEN (-1.5) < TRUNC(-1.5) THEN TRUNC(-1.5) - 1 ELSE TRUNC(-1.5) END", NULL},
    {"{fn FLOOR(a.x + 1)}", " CASE WHEN (a.x + 1) < TRUNC(a.x + 1) THEN TRUNC(a.x + 1) - 1 ELSE TRUNC(a.x + 1) END",
     NULL},
    {"{fn FLOOR(?)}", "!not supported", NULL},
    {"{fn CURDATE()}{fn NOW()}{fn DAYOFMONTH(d)}{fn DAYOFWEEK(d)}{fn MONTH(d)}{fn YEAR(d)}",
     " TODAY CURRENT DAY(d) (WEEKDAY(d)+1) MONTH(d) YEAR(d)", NULL},
    {"{fn TIMESTAMPADD(SQL_TSI_DAY, 3, t)}", " DATE(t) + 3 UNITS DAY", NULL},
    {"{fn TIMESTAMPADD(SQL_TSI_MONTH, ?, t)}", " DATE(t) + ? UNITS MONTH", NULL},
    {"{fn TIMESTAMPDIFF(SQL_TSI_MONTH, t1, t2)}", " TRUNC((DATE(t2)-DATE(t1))/30)", NULL},
    {"{fn TIMESTAMPDIFF(SQL_TSI_YEAR, t1, t2)}{fn TIMESTAMPDIFF(SQL_TSI_DAY, t1, t2)}",
     " TRUNC((DATE(t2)-DATE(t1))/365) TRUNC((DATE(t2)-DATE(t1)))", NULL},
    {"{fn TIMESTAMPADD(SQL_TSI_HOUR, 3, t)}", "!not supported", NULL},
    {"{fn USER()}{fn DATABASE()}", " USER 'testdb'", NULL},
    {"{fn CEILING(x)}", "!not supported", NULL},
    {"{fn LCASE(s)}", "!not supported", NULL},
    {"{fn NOSUCH(s)}", "!NOSUCH", NULL},
    {"{d '2009-3-01'}", "!yyyy-mm-dd", NULL},
    {"SELECT {fn UCASE(a) FROM t", "!no closing brace", NULL},
    {"SELECT '{d 1}', {+ORDERED} a -- it's {d 1}\nFROM t WHERE b = {fn ABS(?)}",
     "SELECT '{d 1}', {+ORDERED} a -- it's {d 1}\nFROM t WHERE b =  ABS(?)", NULL},
};

/* Must run straight after the failed call, since the next ODBC call on the connection replaces its
   diagnostic records. The state is matched exactly but the message only by a part, as the driver
   manager and driver put their own prefixes before it. */
static void refusal(SQLHDBC dbc, const char* in, const char* wanted)
{
    /* Five characters of SQLSTATE and the terminator. Starting empty makes a missing record fail
       the comparison below. */
    char state[6] = "", text[512] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, (SQLCHAR*)state, &native, (SQLCHAR*)text, sizeof text, &length);
    if (strcmp(state, "42000") != 0 || !strstr(text, wanted)) {
        fprintf(stderr, "FAIL: %s\n  refused with %s %s, expected 42000 and \"%s\"\n", in, state, text, wanted);
        ++failures;
    }
}

/* The narrow call decides the row; the wide call follows only when a translation was expected and
   the narrow result matched it, so refusals are checked in the narrow form alone. */
static void checkRow(SQLHDBC dbc, const struct Row* row, int old)
{
    const char* wanted = old && row->oldOut ? row->oldOut : row->out;
    SQLCHAR out[1024];
    /* No string length equals -1, so a call that leaves the length unset fails the comparison. */
    SQLINTEGER length = -1;
    /* Nonzero filler, so that a result written without its terminator cannot pass by landing on a
       zero byte. */
    memset(out, 0xEE, sizeof out);
    SQLRETURN rc = SQLNativeSql(dbc, (SQLCHAR*)row->in, SQL_NTS, out, sizeof out, &length);
    if (wanted[0] == '!') {
        if (rc != SQL_ERROR) {
            fprintf(stderr, "FAIL: %s\n  gave \"%s\", expected a refusal\n", row->in, (char*)out);
            ++failures;
        } else {
            refusal(dbc, row->in, wanted + 1);
        }
        return;
    }
    /* SQL_SUCCESS_WITH_INFO, as for a truncated result, counts as a failure too. The length
       excludes the terminator. */
    if (rc != SQL_SUCCESS || strcmp((char*)out, wanted) != 0 || length != (SQLINTEGER)strlen(wanted)) {
        /* After a failed call the buffer may still be all filler with no terminator, so it is
           printed only on success. */
        fprintf(stderr, "FAIL: %s\n  gave  \"%s\" (rc %d, length %d)\n  wanted \"%s\"\n", row->in,
                rc == SQL_SUCCESS ? (char*)out : "", (int)rc, (int)length, wanted);
        ++failures;
        return;
    }
    /* The wide form: the same text in UTF-16 units. */
    SQLWCHAR win[1024], wout[1024];
    size_t n = strlen(row->in);
    /* Runs to n inclusive to copy the terminator, which SQL_NTS relies on. */
    for (size_t i = 0; i <= n; ++i)
        win[i] = (SQLWCHAR)(unsigned char)row->in[i];
    SQLINTEGER units = -1;
    /* The wide call takes its buffer size in characters, not bytes, hence the division. */
    rc = SQLNativeSqlW(dbc, win, SQL_NTS, wout, sizeof wout / sizeof wout[0], &units);
    /* Checking the count first also keeps the loop below within `wanted`. */
    int same = rc == SQL_SUCCESS && units == (SQLINTEGER)strlen(wanted);
    for (SQLINTEGER i = 0; same && i < units; ++i)
        same = wout[i] == (SQLWCHAR)(unsigned char)wanted[i];
    if (!same) {
        fprintf(stderr, "FAIL: %s\n  the wide form differs (rc %d, %d units)\n", row->in, (int)rc, (int)units);
        ++failures;
    }
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: nativesql_test SERVER_VERSION\n");
        return 2;
    }
    /* A bound between 9.20 and 9.21, so that rounding in the conversion cannot tip either: 9.14 is
       old, 9.40 and 14.10 are not. */
    const int old = atof(argv[1]) < 9.205;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    /* Has to precede the connection's allocation; the driver manager refuses that until the
       environment has a version. */
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    char in[256];
    snprintf(in, sizeof in, "DSN=%s;UID=informix;PWD=informix", getenv("TZ_DSN"));
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)in, SQL_NTS, NULL, 0, &length, SQL_DRIVER_NOPROMPT);
    /* Connecting often succeeds with informational records, so both success codes are accepted. */
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
        fprintf(stderr, "FAIL: connect\n");
        return 1;
    }
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i)
        checkRow(dbc, &rows[i], old);
    /* The order is fixed: a connection must be disconnected before it is freed, and freed before
       its environment. */
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures)
        return 1;
    printf("nativesql %s: all %zu rows as expected\n", argv[1], sizeof rows / sizeof rows[0]);
    return 0;
}
