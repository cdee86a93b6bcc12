/* Saving a static cursor's result set as XML through the driver manager (odbc-env.sh --server):
 * the files of both layouts are well-formed (xmllint) and hold every row, a value more than twice
 * the size of the transfer buffer and a TEXT value of 100 kB whole, and a control character
 * replaced; SQLFetch then goes on from the row, or the bound rowset, the cursor stood on; the
 * server's types take their forms and an INTERVAL fails the save naming its column; an expression
 * column keeps the document well-formed; a connection in ISO 8859-1 writes UTF-8; an unknown
 * layout and a forward-only cursor are refused without a file. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "e2e_support.h"

/* The program fills table p, saves result sets of several queries to a scratch directory, and
   reads the files back as plain text to search them for expected fragments. A save is a single
   SQLSetStmtAttr call: kSaveAsXml takes the file path as its value, and kPersistOption, where a
   section sets it, must come first on the same statement. The sections share p, the two paths and
   the failure count from e2e_support.h, which decides the exit code. Each section deletes what it
   wrote, because later checks that no file exists would otherwise find an old one. */
enum {
    kSaveAsXml = 1053,
    kPersistOption = 1054,
    kBig = 30000, /* the transfer buffer holds 12 289 bytes */
    kHuge = 100 * 1024
};

/* Call this directly after the failing call, since the next ODBC call on the handle replaces its
   diagnostics. The buffers start empty so that the line still prints if there is no record. The
   run continues after the failure is counted. */
static void report(SQLHSTMT stmt, const char* what)
{
    SQLCHAR state[6] = "", text[512] = "";
    SQLINTEGER native = 0;
    SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, text, sizeof text, NULL);
    fprintf(stderr, "FAIL: %s: [%s] %s\n", what, state, text);
    ++failures;
}

/* The cursor type has to be set before the query executes, because ODBC does not let it change on
   an open cursor. A failed query is reported, but the handle is still returned, and the caller
   frees it either way. */
static SQLHSTMT staticQuery(SQLHDBC dbc, const char* text)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_STATIC, 0);
    if (!ok(SQLExecDirect(stmt, (SQLCHAR*)text, SQL_NTS)))
        report(stmt, text);
    return stmt;
}

/* Binary mode keeps the CR LF pairs that main searches for. The terminator goes at the count fread
   returns, so a short read still ends in a valid string. The caller frees the result; NULL means
   the file could not be opened. */
static char* readAll(const char* path)
{
    FILE* f = fopen(path, "rb");
    if (!f)
        return NULL;
    fseek(f, 0, SEEK_END);
    const long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    char* text = malloc((size_t)size + 1);
    text[fread(text, 1, (size_t)size, f)] = 0;
    fclose(f);
    return text;
}

/* The path stands in single quotes in a shell command, so it must not contain one itself. A
   missing file, or a missing xmllint, also gives 0. */
static int wellFormed(const char* path)
{
    char command[600];
    snprintf(command, sizeof command, "xmllint --noout '%s'", path);
    return system(command) == 0;
}

/* Returns -1 for every failure, the end of the result set included; the keys in p run from 1 to 5,
   so the two cannot be confused. */
static SQLINTEGER fetchKey(SQLHSTMT stmt)
{
    SQLINTEGER k = -1;
    if (SQLFetch(stmt) != SQL_SUCCESS || !ok(SQLGetData(stmt, 1, SQL_C_SLONG, &k, 0, NULL)))
        return -1;
    return k;
}

int main(void)
{
    /* This must be a writable array, not a pointer to a literal: mkdtemp replaces the X characters
       in place. */
    char dir[] = "/tmp/tzpersist-XXXXXX";
    if (!mkdtemp(dir)) {
        fprintf(stderr, "FAIL: no scratch directory\n");
        return 1;
    }
    char data[256], schema[256];
    snprintf(data, sizeof data, "%s/rows.xml", dir);
    /* This path is never passed to the driver. The test expects the schema beside the data file,
       under the same name with the extension xsd. */
    snprintf(schema, sizeof schema, "%s/rows.xsd", dir);

    SQLHENV env = odbc3Environment();
    SQLHDBC dbc = connectTo(env);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (!ok(SQLExecDirect(
            stmt, (SQLCHAR*)"CREATE TABLE p (k INTEGER NOT NULL, v VARCHAR(20), t LVARCHAR(30000), x TEXT)", SQL_NTS)))
        report(stmt, "create");
    /* One long value has only letters and the other only digits, so a search for one cannot match
       inside the other, and neither holds a character that XML would escape. */
    char* big = malloc(kBig + 1);
    for (int i = 0; i < kBig; ++i)
        big[i] = (char)('a' + i % 26);
    big[kBig] = 0;
    char* huge = malloc(kHuge + 1);
    for (int i = 0; i < kHuge; ++i)
        huge[i] = (char)('0' + i % 10);
    huge[kHuge] = 0;
    for (SQLINTEGER k = 1; k <= 5; ++k) {
        /* The bell character in row 2 is one that XML 1.0 does not allow. Row 4 is NULL in every
           column but its key; t has a value only in row 3 and x only in row 5. */
        const char* v = k == 2 ? "bell\a here" : k == 4 ? NULL : "plain";
        SQLLEN vInd = v ? SQL_NTS : SQL_NULL_DATA;
        SQLLEN tInd = k == 3 ? kBig : SQL_NULL_DATA;
        SQLLEN xInd = k == 5 ? kHuge : SQL_NULL_DATA;
        /* Binding stores addresses that are read when the INSERT executes, so k and the indicators
           must still be alive then. The null data pointer for v in row 4 is allowed because its
           indicator says SQL_NULL_DATA. */
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, NULL);
        SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, (SQLPOINTER)v, 0, &vInd);
        SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, kBig, 0, big, kBig, &tInd);
        SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, kHuge, 0, huge, kHuge, &xInd);
        if (!ok(SQLExecDirect(stmt, (SQLCHAR*)"INSERT INTO p VALUES (?, ?, ?, ?)", SQL_NTS)))
            report(stmt, "insert");
        /* Drops the bindings before this pass's local variables go out of scope. */
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* Both layouts, from a cursor standing on row 2. */
    for (int layout = 1; layout <= 2; ++layout) {
        stmt = staticQuery(dbc, "SELECT k, v, t, x FROM p ORDER BY k");
        check("row 1", fetchKey(stmt), 1);
        check("row 2", fetchKey(stmt), 2);
        check("layout", ok(SQLSetStmtAttr(stmt, kPersistOption, (SQLPOINTER)(SQLLEN)layout, 0)), 1);
        if (!ok(SQLSetStmtAttr(stmt, kSaveAsXml, data, SQL_NTS)))
            report(stmt, "save");
        /* The save has to read all five rows, so getting 3 here shows that the cursor was put back
           on row 2. */
        check("SQLFetch goes on after the saved row", fetchKey(stmt), 3);
        check("and on", fetchKey(stmt), 4);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);

        check("the data file is well-formed", wellFormed(data), 1);
        check("the schema file exists for layout 2 only", access(schema, F_OK) == 0, layout == 2);
        if (layout == 2)
            check("the schema file is well-formed", wellFormed(schema), 1);
        char* text = readAll(data);
        check("the data file was written", text != NULL, 1);
        if (text) {
            check("the long value whole", strstr(text, big) != NULL, 1);
            check("the 100 kB TEXT value whole", strstr(text, huge) != NULL, 1);
            /* The three bytes are U+FFFD, the replacement character, in UTF-8. The blank after
               them also ends the last hex escape. */
            check("the control character replaced", strstr(text, "bell\xEF\xBF\xBD here") != NULL, 1);
            /* Row 4 holds three NULLs: its record ends after its key. */
            const char* row4 = strstr(text, "<k>4</k>\r\n");
            /* Steps over the key's line and the indentation of the next one. A NULL written as an
               empty element would show up here in place of the closing tag. */
            row4 = row4 ? row4 + strlen("<k>4</k>\r\n") + strspn(row4 + strlen("<k>4</k>\r\n"), " ") : NULL;
            check("no field for a NULL", row4 && strncmp(row4, "</record>", 9) == 0, 1);
            int records = 0;
            /* Moving on by one byte passes the "<" just found, so the same tag is not counted
               twice; closing tags do not match because of their slash. */
            for (const char* at = text; (at = strstr(at, "<record>")) != NULL; ++at)
                ++records;
            check("every row", records, 5);
            free(text);
        }
        unlink(data);
        unlink(schema);
    }

    /* A rowset of two bound rows: the save reads past them, yet the buffers hold the rowset
     * again afterwards and SQLFetch brings the next one. */
    stmt = staticQuery(dbc, "SELECT k FROM p ORDER BY k");
    SQLINTEGER keys[2] = {0, 0};
    SQLLEN keyInd[2] = {0, 0};
    /* The five rows form the rowsets 1-2, 3-4 and 5, so a save that left its own last read in the
       buffers would not show 1 and 2. */
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)2, 0);
    SQLBindCol(stmt, 1, SQL_C_SLONG, keys, 0, keyInd);
    check("the first rowset", SQLFetch(stmt), SQL_SUCCESS);
    if (!ok(SQLSetStmtAttr(stmt, kSaveAsXml, data, SQL_NTS)))
        report(stmt, "save a rowset");
    check("the rowset's first row again", keys[0], 1);
    check("the rowset's second row again", keys[1], 2);
    check("the next rowset", SQLFetch(stmt), SQL_SUCCESS);
    check("begins at row 3", keys[0], 3);
    check("and holds row 4", keys[1], 4);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    unlink(data);

    /* An expression names its column: still a well-formed document. */
    stmt = staticQuery(dbc, "SELECT COUNT(*) FROM p");
    if (!ok(SQLSetStmtAttr(stmt, kSaveAsXml, data, SQL_NTS)))
        report(stmt, "save the count");
    /* Element names cannot contain parentheses or an asterisk, so an expression's text used
       unchanged as a name would fail here. */
    check("the count's file is well-formed", wellFormed(data), 1);
    unlink(data);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* The server's types as the driver describes them: each in its schema form and value text;
     * an INTERVAL has none, and the save says which column holds it. */
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    /* The INT8 value is 2^53 + 1, which a double cannot hold: a conversion through one would give
       9007199254740992. */
    static const char* const setup[] = {
        "CREATE TABLE ty (c CHAR(5), d DECIMAL(8,2), f FLOAT, r SMALLFLOAT, dt DATE,"
        " ts DATETIME YEAR TO FRACTION(3), s SMALLINT, b INT8, iv INTERVAL DAY(3) TO DAY)",
        "INSERT INTO ty VALUES ('ab', 12.5, 0.5, 3.14159274, '12/31/1999', '2024-03-05 06:07:08.500', -3,"
        " 9007199254740993, '12')"};
    for (size_t i = 0; i < sizeof setup / sizeof setup[0]; ++i)
        if (!ok(SQLExecDirect(stmt, (SQLCHAR*)setup[i], SQL_NTS)))
            report(stmt, setup[i]);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    stmt = staticQuery(dbc, "SELECT c, d, f, r, dt, ts, s, b FROM ty");
    SQLSetStmtAttr(stmt, kPersistOption, (SQLPOINTER)2, 0);
    if (!ok(SQLSetStmtAttr(stmt, kSaveAsXml, data, SQL_NTS)))
        report(stmt, "save the types");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    char* typed = readAll(data);
    char* typedSchema = readAll(schema);
    /* CHAR(5) keeps its blank padding, DECIMAL(8,2) turns 12.5 into 12.50, SMALLFLOAT is cut to
       seven significant digits, and the timestamp loses its .500. */
    static const char* const fields[] = {"<c>ab   </c>",    "<d>12.50</d>",           "<f>.5</f>",
                                         "<r>3.141593</r>", "<dt>1999-12-31</dt>",    "<ts>2024-03-05T06:07:08</ts>",
                                         "<s>-3</s>",       "<b>9007199254740993</b>"};
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i)
        if (!typed || !strstr(typed, fields[i])) {
            fprintf(stderr, "FAIL: no field %s\n", fields[i]);
            ++failures;
        }
    /* The match includes CR LF and the exact indentation, so a change in the schema's whitespace
       fails this check even if the types are right. */
    check("the decimal's precision and scale",
          typedSchema &&
              strstr(typedSchema,
                     "<simpleType base=\"decimal\">\r\n"
                     "                <precision value=\"8\"/>\r\n"
                     "                <scale value=\"2\"/>\r\n") != NULL,
          1);
    check("the timestamp's type",
          typedSchema && strstr(typedSchema, "name=\"ts\" minOccurs=\"0\" type=\"timeInstant\""), 1);
    free(typed);
    free(typedSchema);
    unlink(data);
    unlink(schema);
    stmt = staticQuery(dbc, "SELECT c, iv FROM ty");
    check("an INTERVAL column fails the save", SQLSetStmtAttr(stmt, kSaveAsXml, data, SQL_NTS), SQL_ERROR);
    static const char* const said[] = {"The SQL type of a column has no XML form.",
                                       "The XML schema element of column \"iv\" could not be written."};
    /* Diagnostic records count from 1: the cause comes first, then the record naming the column. */
    for (SQLSMALLINT i = 0; i < 2; ++i) {
        SQLCHAR text[512] = "";
        SQLGetDiagRec(SQL_HANDLE_STMT, stmt, (SQLSMALLINT)(i + 1), NULL, NULL, text, sizeof text, NULL);
        if (!strstr((char*)text, said[i])) {
            fprintf(stderr, "FAIL: record %d: %s\n", i + 1, (char*)text);
            ++failures;
        }
    }
    check("and leaves no file", access(data, F_OK) == 0, 0);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* A name of length 0 is saved as "InternalError" in the working directory. */
    stmt = staticQuery(dbc, "SELECT k FROM p");
    char internal[256];
    snprintf(internal, sizeof internal, "%s/InternalError", dir);
    /* A relative name lands in the working directory, so the process moves there first. The other
       paths are absolute and keep working afterwards. */
    check("into the scratch directory", chdir(dir), 0);
    /* The length argument decides, not the text: data still points to a full path here. */
    check("a name of length 0", ok(SQLSetStmtAttr(stmt, kSaveAsXml, data, 0)), 1);
    check("is saved as InternalError", wellFormed(internal), 1);
    unlink(internal);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* Refusals write nothing: layout 3, one whose low 32 bits read 1, and a forward-only cursor. */
    static const SQLULEN layouts[] = {3, ((SQLULEN)1 << 32) | 1};
    for (size_t i = 0; i < sizeof layouts / sizeof layouts[0]; ++i) {
        stmt = staticQuery(dbc, "SELECT k FROM p");
        /* Setting the option accepts any number; the range is checked only by the save. Cut to 32
           bits, 4294967297 would pass as layout 1. */
        check("the layout is taken", ok(SQLSetStmtAttr(stmt, kPersistOption, (SQLPOINTER)layouts[i], 0)), 1);
        check("but refused at the save", SQLSetStmtAttr(stmt, kSaveAsXml, data, SQL_NTS), SQL_ERROR);
        SQLCHAR state[6] = "", message[512] = "";
        SQLINTEGER native = 0;
        SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, message, sizeof message, NULL);
        check("its message", strstr((char*)message, "The XML type must be 1 or 2.") != NULL, 1);
        check("its state", strcmp((char*)state, "HY000"), 0);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    /* staticQuery is bypassed here because a new statement's default cursor type in ODBC is
       forward-only. */
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLExecDirect(stmt, (SQLCHAR*)"SELECT k FROM p", SQL_NTS);
    check("a forward-only cursor is refused", SQLSetStmtAttr(stmt, kSaveAsXml, data, SQL_NTS), SQL_ERROR);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    /* Nothing has deleted the data file since the refusals began, so this one check covers all
       three. */
    check("no file", access(data, F_OK) == 0, 0);

    /* A connection whose narrow text is ISO 8859-1 still writes UTF-8. */
    SQLHDBC latin = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &latin);
    char in[256];
    snprintf(in, sizeof in, "DSN=%s;UID=informix;PWD=informix;IANAAppCodePage=4", getenv("TZ_DSN"));
    SQLSMALLINT inLength = 0;
    check("connect in ISO 8859-1",
          ok(SQLDriverConnect(latin, NULL, (SQLCHAR*)in, SQL_NTS, NULL, 0, &inLength, SQL_DRIVER_NOPROMPT)), 1);
    SQLAllocHandle(SQL_HANDLE_STMT, latin, &stmt);
    /* The bytes are E9 74 E9, and each E9 must become C3 A9 in the file. This overwrites the
       "plain" of row 1 in the shared table. */
    if (!ok(SQLExecDirect(stmt, (SQLCHAR*)"UPDATE p SET v = '\xE9t\xE9' WHERE k = 1", SQL_NTS)))
        report(stmt, "update in ISO 8859-1");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    stmt = staticQuery(latin, "SELECT v FROM p WHERE k = 1");
    if (!ok(SQLSetStmtAttr(stmt, kSaveAsXml, data, SQL_NTS)))
        report(stmt, "save in ISO 8859-1");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    check("the ISO 8859-1 file is well-formed", wellFormed(data), 1);
    char* latinText = readAll(data);
    check("its value in UTF-8", latinText && strstr(latinText, "<v>\xC3\xA9t\xC3\xA9</v>") != NULL, 1);
    free(latinText);
    unlink(data);
    SQLDisconnect(latin);
    SQLFreeHandle(SQL_HANDLE_DBC, latin);

    free(big);
    free(huge);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    /* rmdir removes only an empty directory, so any file a section leaves behind keeps it in
       place; the result is not checked. */
    rmdir(dir);
    return failures == 0 ? 0 : 1;
}
