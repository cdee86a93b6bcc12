/* bench/fetchbench.c
 *
 * The fetch and parameter-array benchmark through the unixODBC driver manager, for this driver
 * and for any other one given a connection string. It fills a table of six common columns with
 * a parameterised INSERT in arrays of 1,000, then reads it back three ways: bound as text with a
 * rowset of 1, with a rowset of 100, and unbound through SQLGetData. Each reading is timed from
 * SQLExecDirect to the last SQLFetch, so a driver that reads the whole result inside
 * SQLExecDirect gains nothing; the figure that matters is the client's CPU time per row.
 *
 *   fetchbench CONNECTION-STRING DIALECT ROWS
 * DIALECT names the column types of the table: informix, postgres or mariadb.
 * Output: one line per measurement, "name rows wall-seconds cpu-microseconds-per-row".
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

#include <sql.h>
#include <sqlext.h>

/* Creates a six-column table through ODBC, loads it with array inserts and reads it back, printing
   the time of each step. main opens the one environment and connection and keeps them in
   file-level handles, while fill, fetch_bound and fetch_getdata each allocate and free their own
   statement. Each measurement takes a reading from now, runs one of those three, and passes the
   reading to report, which takes the end reading itself. The table must exist before fill, and
   fill must finish before the reads, whose row counts main compares with the number requested.
   ODBC failures end the process in fail, so callers get no error code to handle. */
#define COLUMNS 6
/* Bytes per text value, terminator included. In column-wise binding it is also the distance
   between one row's value and the next. */
#define TEXT_WIDTH 40
#define INSERT_ARRAY 1000
/* The number of row slots in fetch_bound's buffers. A larger rowset would let the driver write
   past them, so raise this before adding a bigger entry to rowsets in main. */
#define MAX_ROWSET 100

static SQLHENV env;
static SQLHDBC dbc;

/* Does not return. Diagnostic records are numbered from 1 and read until SQLGetDiagRec gives
   something other than SQL_SUCCESS, normally SQL_NO_DATA after the last one. */
static void fail(SQLSMALLINT type, SQLHANDLE handle, const char* what)
{
    SQLCHAR state[6], text[512];
    SQLINTEGER native;
    SQLSMALLINT length;
    fprintf(stderr, "fetchbench: %s failed\n", what);
    for (SQLSMALLINT i = 1; SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &length) == SQL_SUCCESS;
         ++i)
        fprintf(stderr, "  [%s] %s\n", state, text);
    exit(1);
}

/* Evaluates the call once and reports its source text on failure. SQL_NO_DATA counts as a failure
   here, so SQLFetch and the DROP statements are tested separately. The do-while form makes it one
   statement, which the brace-less if in fill relies on. */
#define CHECK(type, handle, call)                                                                                      \
    do {                                                                                                               \
        SQLRETURN rc_ = (call);                                                                                        \
        if (rc_ != SQL_SUCCESS && rc_ != SQL_SUCCESS_WITH_INFO)                                                        \
            fail(type, handle, #call);                                                                                 \
    } while (0)

/* Times in seconds. cpu is user plus system time, so sys is a part of cpu and must not be added to
   it. */
struct clock_reading {
    double wall;
    double cpu;
    double sys;
};

/* The wall time is monotonic, so setting the system clock during a run does not distort it.
   RUSAGE_SELF covers all threads of the process, including work done inside the driver manager and
   the driver. */
static struct clock_reading now(void)
{
    struct timespec ts;
    struct rusage usage;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    getrusage(RUSAGE_SELF, &usage);
    struct clock_reading r;
    r.wall = ts.tv_sec + ts.tv_nsec / 1e9;
    r.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    r.sys = usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    return r;
}

/* Reads the clock before printing, so output is not charged to the measurement. The last two
   columns are CPU and system microseconds per row: 0.5 s of CPU over 1,000,000 rows prints 0.500.
   Zero rows print 0.0 instead of dividing by zero. */
static void report(const char* name, long rows, struct clock_reading start)
{
    struct clock_reading end = now();
    printf("%-16s %9ld %9.3f %9.3f %9.3f\n", name, rows, end.wall - start.wall,
           rows ? (end.cpu - start.cpu) * 1e6 / rows : 0.0, rows ? (end.sys - start.sys) * 1e6 / rows : 0.0);
    fflush(stdout);
}

/* Accepts SQL_NO_DATA as success. may_fail is for dropping a table that may not exist. Closing
   with SQL_CLOSE leaves the handle ready for the next statement, as main uses it for DROP and then
   CREATE. */
static void exec_direct(SQLHSTMT stmt, const char* sql, int may_fail)
{
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA && !may_fail)
        fail(SQL_HANDLE_STMT, stmt, sql);
    SQLFreeStmt(stmt, SQL_CLOSE);
}

/* The three variants keep the same column order, which the INSERT and the SELECT depend on. An
   unknown dialect exits with status 2, and main calls this before connecting, so a mistyped name
   changes nothing in the database. */
static const char* create_text(const char* dialect)
{
    if (!strcmp(dialect, "informix"))
        return "create table fetchbench (c1 integer, c2 int8, c3 varchar(20), c4 decimal(12,2), c5 float,"
               " c6 datetime year to second)";
    if (!strcmp(dialect, "postgres"))
        return "create table fetchbench (c1 integer, c2 bigint, c3 varchar(20), c4 decimal(12,2),"
               " c5 double precision, c6 timestamp(0))";
    if (!strcmp(dialect, "mariadb"))
        return "create table fetchbench (c1 integer, c2 bigint, c3 varchar(20), c4 decimal(12,2), c5 double,"
               " c6 datetime)";
    fprintf(stderr, "fetchbench: unknown dialect %s\n", dialect);
    exit(2);
}

/* The parameterised INSERT of `rows` rows in arrays of INSERT_ARRAY, column-wise. */
static void fill(long rows)
{
    /* The driver keeps the addresses of these arrays and reads them at each SQLExecute, so they
       must stay in place until the statement is freed. */
    static SQLINTEGER c1[INSERT_ARRAY];
    static SQLBIGINT c2[INSERT_ARRAY];
    static SQLCHAR c3[INSERT_ARRAY][21];
    static SQLCHAR c4[INSERT_ARRAY][16];
    static double c5[INSERT_ARRAY];
    static SQL_TIMESTAMP_STRUCT c6[INSERT_ARRAY];
    /* Byte lengths of the two text columns, refilled for each row. The other columns pass NULL
       instead, as they have a fixed size and are never null here. */
    static SQLLEN n3[INSERT_ARRAY], n4[INSERT_ARRAY];
    SQLHSTMT stmt;
    SQLULEN processed = 0;
    CHECK(SQL_HANDLE_DBC, dbc, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
    /* Without this, SQLExecute would send only the first element of each array. Column-wise
       binding is the ODBC default and is not set explicitly. */
    CHECK(SQL_HANDLE_STMT, stmt, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)INSERT_ARRAY, 0));
    CHECK(SQL_HANDLE_STMT, stmt, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0));
    CHECK(SQL_HANDLE_STMT, stmt,
          SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, c1, 0, NULL));
    CHECK(SQL_HANDLE_STMT, stmt,
          SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, c2, 0, NULL));
    /* The buffer length 21 is the step from one row's text to the next and must match the second
       dimension of c3; the same holds for 16 and c4 below. */
    CHECK(SQL_HANDLE_STMT, stmt,
          SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, c3, 21, n3));
    CHECK(SQL_HANDLE_STMT, stmt,
          SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 12, 2, c4, 16, n4));
    CHECK(SQL_HANDLE_STMT, stmt,
          SQLBindParameter(stmt, 5, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, c5, 0, NULL));
    CHECK(SQL_HANDLE_STMT, stmt,
          SQLBindParameter(stmt, 6, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, c6, 0, NULL));
    CHECK(SQL_HANDLE_STMT, stmt,
          SQLPrepare(stmt, (SQLCHAR*)"insert into fetchbench values (?, ?, ?, ?, ?, ?)", SQL_NTS));
    /* Binding and the SQLPrepare call are outside the measured time, but generating the values is
       inside it. */
    struct clock_reading start = now();
    for (long done = 0; done < rows; done += INSERT_ARRAY) {
        /* For 2,500 rows the batches are 1,000, 1,000 and 500. */
        long count = rows - done < INSERT_ARRAY ? rows - done : INSERT_ARRAY;
        for (long i = 0; i < count; ++i) {
            long id = done + i + 1;
            c1[i] = (SQLINTEGER)id;
            /* The cast comes before the multiplication so that it is done in 64 bits: id 3,000
               gives 3,000,009,000, which a 32-bit integer cannot hold. */
            c2[i] = (SQLBIGINT)id * 1000003;
            n3[i] = snprintf((char*)c3[i], sizeof c3[i], "name %ld", id);
            /* Id 1234567 gives "234567.67". The whole part stays below 1,000,000, so the text fits
               both the 16-byte slot and decimal(12,2). */
            n4[i] = snprintf((char*)c4[i], sizeof c4[i], "%ld.%02ld", id % 1000000, id % 100);
            c5[i] = id / 7.0;
            /* Every id gives a valid timestamp, because the day stops at 28 and so exists in every
               month. Id 100 becomes 2000-05-17 04:40:01. */
            c6[i].year = 2000 + (SQLSMALLINT)(id % 25);
            c6[i].month = 1 + (SQLUSMALLINT)(id % 12);
            c6[i].day = 1 + (SQLUSMALLINT)(id % 28);
            c6[i].hour = (SQLUSMALLINT)(id % 24);
            c6[i].minute = (SQLUSMALLINT)(id % 60);
            c6[i].second = (SQLUSMALLINT)((id / 60) % 60);
            c6[i].fraction = 0;
        }
        /* Only the last batch can be short. Shrinking the parameter set keeps rows left in the
           arrays by the previous batch from being inserted again. */
        if (count != INSERT_ARRAY)
            CHECK(SQL_HANDLE_STMT, stmt, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)count, 0));
        CHECK(SQL_HANDLE_STMT, stmt, SQLExecute(stmt));
    }
    report("insert-array", rows, start);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static const char* select_text = "select c1, c2, c3, c4, c5, c6 from fetchbench";

/* Every column bound as text, `rowset` rows per SQLFetch, column-wise. */
static long fetch_bound(SQLULEN rowset)
{
    /* Indexed by column first, so each column's values lie together as column-wise binding
       expects. */
    static SQLCHAR text[COLUMNS][MAX_ROWSET][TEXT_WIDTH];
    static SQLLEN lengths[COLUMNS][MAX_ROWSET];
    SQLULEN fetched = 0;
    SQLHSTMT stmt;
    long rows = 0;
    CHECK(SQL_HANDLE_DBC, dbc, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
    CHECK(SQL_HANDLE_STMT, stmt, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)rowset, 0));
    /* The driver writes the row count of each SQLFetch here. The last rowset may be partial: 250
       rows at a rowset of 100 give 100, 100 and 50, so the loop adds this count and not rowset. */
    CHECK(SQL_HANDLE_STMT, stmt, SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0));
    for (SQLUSMALLINT c = 0; c < COLUMNS; ++c)
        CHECK(SQL_HANDLE_STMT, stmt,
              SQLBindCol(stmt, (SQLUSMALLINT)(c + 1), SQL_C_CHAR, text[c], TEXT_WIDTH, lengths[c]));
    CHECK(SQL_HANDLE_STMT, stmt, SQLExecDirect(stmt, (SQLCHAR*)select_text, SQL_NTS));
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)
        rows += (long)fetched;
    /* The loop also ends on an error; only SQL_NO_DATA means that the whole result was read. */
    if (rc != SQL_NO_DATA)
        fail(SQL_HANDLE_STMT, stmt, "SQLFetch");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rows;
}

/* No bindings: each value of each row through SQLGetData as text. */
static long fetch_getdata(void)
{
    SQLCHAR text[TEXT_WIDTH];
    SQLLEN length;
    SQLHSTMT stmt;
    long rows = 0;
    CHECK(SQL_HANDLE_DBC, dbc, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
    CHECK(SQL_HANDLE_STMT, stmt, SQLExecDirect(stmt, (SQLCHAR*)select_text, SQL_NTS));
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
        /* Columns are read in ascending order because a driver need not support any other order
           for SQLGetData. */
        for (SQLUSMALLINT c = 1; c <= COLUMNS; ++c)
            CHECK(SQL_HANDLE_STMT, stmt, SQLGetData(stmt, c, SQL_C_CHAR, text, sizeof text, &length));
        ++rows;
    }
    if (rc != SQL_NO_DATA)
        fail(SQL_HANDLE_STMT, stmt, "SQLFetch");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rows;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: fetchbench CONNECTION-STRING informix|postgres|mariadb ROWS\n");
        return 2;
    }
    const char* create = create_text(argv[2]);
    /* Text that is not a number becomes 0 in atol and is refused by the next test. */
    long rows = atol(argv[3]);
    if (rows <= 0) {
        fprintf(stderr, "fetchbench: ROWS must be positive\n");
        return 2;
    }
    CHECK(SQL_HANDLE_ENV, env, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
    /* The ODBC version must be set before a connection handle can be allocated from the
       environment. */
    CHECK(SQL_HANDLE_ENV, env, SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0));
    CHECK(SQL_HANDLE_ENV, env, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
    CHECK(SQL_HANDLE_DBC, dbc,
          SQLDriverConnect(dbc, NULL, (SQLCHAR*)argv[1], SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT));

    SQLHSTMT stmt;
    CHECK(SQL_HANDLE_DBC, dbc, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
    /* Removes the table of an earlier run that stopped before its own cleanup; on a first run the
       failure is ignored. */
    exec_direct(stmt, "drop table fetchbench", 1);
    exec_direct(stmt, create, 0);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    fill(rows);

    static const SQLULEN rowsets[] = {1, 100};
    for (size_t i = 0; i < sizeof rowsets / sizeof rowsets[0]; ++i) {
        char name[32];
        snprintf(name, sizeof name, "fetch-rowset-%lu", (unsigned long)rowsets[i]);
        /* The interval covers all of fetch_bound, including allocating, binding and freeing its
           statement. */
        struct clock_reading start = now();
        long got = fetch_bound(rowsets[i]);
        report(name, got, start);
        /* A short or long read makes the timing meaningless, so the run ends with status 1. */
        if (got != rows) {
            fprintf(stderr, "fetchbench: %s read %ld rows, not %ld\n", name, got, rows);
            return 1;
        }
    }
    struct clock_reading start = now();
    long got = fetch_getdata();
    report("fetch-getdata", got, start);
    if (got != rows) {
        fprintf(stderr, "fetchbench: fetch-getdata read %ld rows, not %ld\n", got, rows);
        return 1;
    }

    /* The peak is a high-water mark for the whole process, so it includes the insert phase. Linux
       gives it in kilobytes. */
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    printf("%-16s %9ld kB\n", "peak-rss", usage.ru_maxrss);

    CHECK(SQL_HANDLE_DBC, dbc, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
    exec_direct(stmt, "drop table fetchbench", 1);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}
