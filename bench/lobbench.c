/* The client's memory while it reads large objects: a table of ROWS rows, each with a BLOB of
 * SIZE bytes, read back through SQLFetch and SQLGetData (SQL_C_BINARY) in pieces of PIECE bytes,
 * through the unixODBC driver manager. A child process fills the table and exits, so the peak
 * resident set (getrusage) that is printed is the reading's alone; the bytes read are checked.
 *   lobbench [CONNSTR] [ROWS] [SIZE] [PIECE]     (defaults: DSN=$TZ_DSN, 100, 3 MiB, 64 kB)
 * Run it through tests/e2e/odbc-env.sh BUILD none --server -- BUILD/bench/lobbench. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

/* Fills a table with large objects in a child process, then reads them back in pieces in the
   parent and checks every byte. Both sides compute the expected content from byteAt, so no copy of
   the data has to be kept. The row number and the offset both enter the value, and the shifted
   term alters the pattern every 4,096 bytes, so a piece from the wrong place or row is likely to
   be noticed. main starts reading only after the child has exited successfully, and it returns 0
   only if the row count and all bytes match. */
static unsigned char byteAt(size_t row, size_t i) { return (unsigned char)(i * 131u + row * 17u + (i >> 12)); }

/* Prints only the first diagnostic record; the empty initial strings keep the output valid if
   there is none. In the child, exit(1) is also how the parent learns that filling failed. */
static void fail(SQLSMALLINT kind, SQLHANDLE handle, const char* what)
{
    SQLCHAR state[6] = "", message[512] = "";
    SQLINTEGER native = 0;
    SQLGetDiagRec(kind, handle, 1, state, &native, message, sizeof message, NULL);
    fprintf(stderr, "lobbench: %s: [%s] %s\n", what, state, message);
    exit(1);
}

/* Returns the connection and passes the environment back through env, because the caller must free
   both. A failed connect ends the process. */
static SQLHDBC connectWith(SQLHENV* env, const char* string)
{
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, env);
    SQLSetEnvAttr(*env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, *env, &dbc);
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, NULL, (SQLCHAR*)string, SQL_NTS, NULL, 0, &length, SQL_DRIVER_NOPROMPT)))
        fail(SQL_HANDLE_DBC, dbc, "connect");
    return dbc;
}

static void fill(const char* string, size_t rows, size_t size)
{
    SQLHENV env;
    SQLHDBC dbc = connectWith(&env, string);
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    /* The result is ignored, as the table does not exist on a first run. */
    SQLExecDirect(stmt, (SQLCHAR*)"DROP TABLE lobbench", SQL_NTS);
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"CREATE TABLE lobbench (k INTEGER, v BLOB)", SQL_NTS)))
        fail(SQL_HANDLE_STMT, stmt, "create");
    unsigned char* value = malloc(size);
    SQLINTEGER key = 0;
    SQLLEN length = (SQLLEN)size;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, NULL);
    /* The driver keeps the addresses of value, key and length, so the loop below only refills them
       before each SQLExecute. length gives the byte count, which binary data needs as it has no
       terminator. */
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, size, 0, value, (SQLLEN)size, &length);
    if (!SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR*)"INSERT INTO lobbench VALUES (?, ?)", SQL_NTS)))
        fail(SQL_HANDLE_STMT, stmt, "prepare");
    for (size_t r = 0; r < rows; ++r) {
        for (size_t i = 0; i < size; ++i)
            value[i] = byteAt(r, i);
        /* The key stores the row number from which the content was made, so the reader can check
           rows in whatever order they arrive. */
        key = (SQLINTEGER)r;
        if (!SQL_SUCCEEDED(SQLExecute(stmt)))
            fail(SQL_HANDLE_STMT, stmt, "insert");
    }
    free(value);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

int main(int argc, char** argv)
{
    char dsn[256];
    snprintf(dsn, sizeof dsn, "DSN=%s;UID=informix;PWD=informix", getenv("TZ_DSN") ? getenv("TZ_DSN") : "IFXTEST");
    const char* string = argc > 1 ? argv[1] : dsn;
    const size_t rows = argc > 2 ? strtoul(argv[2], NULL, 10) : 100;
    const size_t size = argc > 3 ? strtoul(argv[3], NULL, 10) : 3u * 1024u * 1024u;
    const size_t pieceSize = argc > 4 ? strtoul(argv[4], NULL, 10) : 65536;

    /* The fork comes before any ODBC call, so the parent shares no connection with the child and
       the buffer used for filling never counts in the parent's memory. */
    const pid_t child = fork();
    if (child == 0) {
        fill(string, rows, size);
        /* _exit leaves without running exit handlers or flushing stdio buffers copied from the
           parent. */
        _exit(0);
    }
    /* On Linux this starting value does not read as a normal exit, so a failed fork or waitpid
       also leads to the return below. */
    int status = 1;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 1;

    struct timeval start, end;
    gettimeofday(&start, NULL);
    SQLHENV env;
    SQLHDBC dbc = connectWith(&env, string);
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"SELECT k, v FROM lobbench", SQL_NTS)))
        fail(SQL_HANDLE_STMT, stmt, "select");
    unsigned char* piece = malloc(pieceSize);
    size_t read = 0, wrong = 0, seen = 0;
    /* Any failure of SQLFetch ends the loop, not only the end of the data; comparing seen with
       rows afterwards reveals a result cut short. */
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        SQLINTEGER k = 0;
        SQLGetData(stmt, 1, SQL_C_SLONG, &k, 0, NULL);
        size_t at = 0;
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN rc = SQLGetData(stmt, 2, SQL_C_BINARY, piece, (SQLLEN)pieceSize, &indicator);
            if (rc == SQL_NO_DATA)
                break;
            if (!SQL_SUCCEEDED(rc))
                fail(SQL_HANDLE_STMT, stmt, "get data");
            /* On SQL_SUCCESS_WITH_INFO the piece is full and the indicator tells what was still to
               come, not what was delivered. On SQL_SUCCESS it is the length of the last piece. A
               value of 150,000 bytes in pieces of 65,536 gives 65,536, 65,536 and 18,928. */
            const size_t n = rc == SQL_SUCCESS_WITH_INFO ? pieceSize : (size_t)indicator;
            for (size_t i = 0; i < n; ++i)
                wrong += piece[i] != byteAt((size_t)k, at + i);
            at += n;
            if (rc == SQL_SUCCESS)
                break;
        }
        /* A value of the wrong length counts as one error even if each byte received was right. */
        wrong += at != size;
        read += at;
        ++seen;
    }
    gettimeofday(&end, NULL);
    free(piece);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);

    struct rusage usage;
    /* RUSAGE_SELF leaves the child out. Linux reports the peak in kilobytes, hence the division by
       1,024 for MiB. */
    getrusage(RUSAGE_SELF, &usage);
    const double seconds = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_usec - start.tv_usec) / 1e6;
    printf("rows %zu of %zu bytes in pieces of %zu: %zu bytes read in %.2f s, peak resident set %.1f MiB%s\n", seen,
           size, pieceSize, read, seconds, (double)usage.ru_maxrss / 1024.0,
           wrong || seen != rows ? ", WRONG BYTES" : "");
    return wrong || seen != rows ? 1 : 0;
}
