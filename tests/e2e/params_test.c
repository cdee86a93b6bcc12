/* Parameters through the driver manager against the test server (odbc-env.sh --server), as an
 * ODBC 3 application: values bound with SQLBindParameter (and the ODBC 2 SQLBindParam and
 * SQLSetParam, which the driver manager maps onto it) and sent by SQLExecDirect, an array of
 * 10,000 parameter sets in one execution with its status array and processed count, and a
 * 30,000-byte text sent by SQLParamData and SQLPutData in pieces of 7 bytes and of 4 kB into an
 * LVARCHAR column. The server proves what it stored: an UPDATE whose condition compares the
 * stored values reports the rows it matched, or a SELECT reads them back. A literal longer than
 * the server takes (256 bytes) goes as a value in its place, between the application's markers,
 * and every value lands in its own column. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "e2e_support.h"

static SQLRETURN run(SQLHSTMT stmt, const char* text)
{
    const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)text, SQL_NTS);
    if (rc == SQL_ERROR) {
        SQLCHAR state[6] = "", message[512] = "";
        SQLINTEGER native = 0;
        SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, message, sizeof message, NULL);
        fprintf(stderr, "note: %s: [%s] %s\n", text, state, message);
    }
    return rc;
}

/* The rows of `table` a condition holds for, counted by an UPDATE that changes nothing. */
static long long matching(SQLHSTMT stmt, const char* table, const char* condition)
{
    char text[256];
    snprintf(text, sizeof text, "UPDATE %s SET k = k WHERE %s", table, condition);
    SQLRETURN rc = run(stmt, text);
    SQLLEN rows = -2;
    if (rc == SQL_NO_DATA)
        return 0;
    return ok(rc) && ok(SQLRowCount(stmt, &rows)) ? (long long)rows : -99;
}

int main(void)
{
    SQLHENV env = odbc3Environment();
    SQLHDBC dbc = connectTo(env);
    static const SQLUSMALLINT offered[] = {SQL_API_SQLBINDPARAMETER, SQL_API_SQLNUMPARAMS, SQL_API_SQLPARAMDATA,
                                           SQL_API_SQLPUTDATA};
    for (size_t i = 0; i < sizeof offered / sizeof offered[0]; ++i) {
        SQLUSMALLINT supported = 0;
        SQLGetFunctions(dbc, offered[i], &supported);
        check("SQLGetFunctions offers the parameter function", supported, SQL_TRUE);
    }
    SQLUSMALLINT describe = 1;
    SQLGetFunctions(dbc, SQL_API_SQLDESCRIBEPARAM, &describe);
    check("SQLDescribeParam is not offered", describe, SQL_FALSE);

    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    check("create", run(stmt, "CREATE TABLE t (k INTEGER, v VARCHAR(20))"), SQL_SUCCESS);

    /* One set: an integer and a text. */
    SQLINTEGER key = 7;
    char value[21] = "seven";
    SQLLEN keyInd = 0, valueInd = SQL_NTS;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, &keyInd);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, value, sizeof value, &valueInd);
    check("insert one set", run(stmt, "INSERT INTO t VALUES (?, ?)"), SQL_SUCCESS);
    SQLSMALLINT count = 0;
    check("SQLNumParams", ok(SQLNumParams(stmt, &count)) ? count : -1, 2);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    check("the set arrived", matching(stmt, "t", "k = 7 AND v = 'seven'"), 1);

    /* The ODBC 2 binding functions, which the driver manager maps onto SQLBindParameter. */
    key = 8;
    check("SQLBindParam", SQLBindParam(stmt, 1, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, &keyInd), SQL_SUCCESS);
    check("SQLSetParam", SQLSetParam(stmt, 2, SQL_C_CHAR, SQL_VARCHAR, 20, 0, value, &valueInd), SQL_SUCCESS);
    check("insert by them", run(stmt, "INSERT INTO t VALUES (?, ?)"), SQL_SUCCESS);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    check("their set arrived", matching(stmt, "t", "k = 8 AND v = 'seven'"), 1);

    /* 10,000 sets in one execution, column-wise. */
    enum {
        kSets = 10000
    };
    SQLINTEGER* keys = malloc(kSets * sizeof *keys);
    char(*texts)[21] = malloc(kSets * sizeof *texts);
    SQLLEN* textInd = malloc(kSets * sizeof *textInd);
    SQLUSMALLINT* status = malloc(kSets * sizeof *status);
    for (int i = 0; i < kSets; ++i) {
        keys[i] = 1000 + i;
        snprintf(texts[i], sizeof texts[i], "row %d", i);
        textInd[i] = SQL_NTS;
        status[i] = 99;
    }
    SQLULEN processed = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(SQLULEN)kSets, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, status, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, keys, 0, NULL);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, texts, sizeof texts[0], textInd);
    check("insert an array", run(stmt, "INSERT INTO t VALUES (?, ?)"), SQL_SUCCESS);
    SQLLEN rows = -2;
    SQLRowCount(stmt, &rows);
    check("rows of the array", rows, kSets);
    check("sets processed", (long long)processed, kSets);
    int statusOk = 1;
    for (int i = 0; i < kSets; ++i)
        statusOk &= status[i] == SQL_PARAM_SUCCESS;
    check("every set succeeded", statusOk, 1);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, NULL, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, NULL, 0);
    check("the array arrived", matching(stmt, "t", "k >= 1000 AND k < 11000"), kSets);
    check("its last set", matching(stmt, "t", "k = 10999 AND v = 'row 9999'"), 1);
    free(keys);
    free(texts);
    free(textInd);
    free(status);

    /* A long text at execution, in pieces, compared with the same text bound whole. */
    check("create l", run(stmt, "CREATE TABLE l (k INTEGER, c LVARCHAR(30000))"), SQL_SUCCESS);
    enum {
        kLong = 30000
    };
    char* text = malloc(kLong + 1);
    for (int i = 0; i < kLong; ++i)
        text[i] = (char)(' ' + (i * 31 + i / 95) % 95);
    text[kLong] = 0;
    static const SQLLEN pieces[] = {7, 4096};
    for (size_t p = 0; p < 2; ++p) {
        SQLLEN atExec = SQL_LEN_DATA_AT_EXEC(kLong);
        SQLINTEGER k = (SQLINTEGER)pieces[p];
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &k, 0, NULL);
        SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, kLong, 0, (SQLPOINTER)2, 0, &atExec);
        check("insert at execution", run(stmt, "INSERT INTO l VALUES (?, ?)"), SQL_NEED_DATA);
        SQLPOINTER token = NULL;
        check("the long value is asked for", SQLParamData(stmt, &token), SQL_NEED_DATA);
        check("its token", (long long)(SQLLEN)token, 2);
        for (SQLLEN at = 0; at < kLong; at += pieces[p]) {
            const SQLLEN n = kLong - at < pieces[p] ? kLong - at : pieces[p];
            if (!ok(SQLPutData(stmt, text + at, n))) {
                check("a piece", 0, 1);
                break;
            }
        }
        check("the execution ends", SQLParamData(stmt, &token), SQL_SUCCESS);
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);

        SQLLEN whole = kLong;
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &k, 0, NULL);
        SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, kLong, 0, text, kLong, &whole);
        const SQLRETURN rc = run(stmt, "UPDATE l SET k = k WHERE k = ? AND c = ? AND LENGTH(c) = 30000");
        rows = -2;
        SQLRowCount(stmt, &rows);
        check("the long value arrived byte for byte", rc == SQL_SUCCESS ? (long long)rows : -1, 1);
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);

        /* And it reads back whole. */
        char query[64];
        snprintf(query, sizeof query, "SELECT c FROM l WHERE k = %d", (int)k);
        check("select it", run(stmt, query), SQL_SUCCESS);
        check("its row", SQLFetch(stmt), SQL_SUCCESS);
        char* back = malloc(kLong + 1);
        SQLLEN got = 0;
        check("read it", ok(SQLGetData(stmt, 1, SQL_C_CHAR, back, kLong + 1, &got)), 1);
        check("its length", got, kLong);
        check("its bytes", got == kLong && memcmp(back, text, kLong) == 0, 1);
        free(back);
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    free(text);

    /* Literals past the server's limit before, between and after markers. */
    check("create r",
          run(stmt, "CREATE TABLE r (a INTEGER, b LVARCHAR(500), c INTEGER, d VARCHAR(10), e LVARCHAR(500))"),
          SQL_SUCCESS);
    char longText[300 + 1], otherText[280 + 1];
    memset(longText, 'x', 300);
    longText[300] = 0;
    memset(otherText, 'y', 280);
    otherText[280] = 0;
    SQLINTEGER a = 11, c = 33;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &a, 0, NULL);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &c, 0, NULL);
    char insert[1024];
    snprintf(insert, sizeof insert, "INSERT INTO r VALUES (?, '%s', ?, 'short', '%s')", longText, otherText);
    check("insert with long literals", run(stmt, insert), SQL_SUCCESS);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    check("select r", run(stmt, "SELECT a, b, c, d, e FROM r"), SQL_SUCCESS);
    check("its row", SQLFetch(stmt), SQL_SUCCESS);
    SQLINTEGER gotA = 0, gotC = 0;
    char gotB[512] = "", gotD[16] = "", gotE[512] = "";
    SQLGetData(stmt, 1, SQL_C_LONG, &gotA, 0, NULL);
    SQLGetData(stmt, 2, SQL_C_CHAR, gotB, sizeof gotB, NULL);
    SQLGetData(stmt, 3, SQL_C_LONG, &gotC, 0, NULL);
    SQLGetData(stmt, 4, SQL_C_CHAR, gotD, sizeof gotD, NULL);
    SQLGetData(stmt, 5, SQL_C_CHAR, gotE, sizeof gotE, NULL);
    check("the first marker's value in a", gotA, 11);
    check("the first long literal in b", strcmp(gotB, longText), 0);
    check("the second marker's value in c", gotC, 33);
    check("the short literal in d", strcmp(gotD, "short"), 0);
    check("the second long literal in e", strcmp(gotE, otherText), 0);
    SQLFreeStmt(stmt, SQL_CLOSE);

    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures == 0)
        printf("params_test: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
