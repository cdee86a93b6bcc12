// framework/baseapi.h
//
// The ODBC functions of the driver, one entry each: the only list of them. The handle classes
// declare their operations from it, baseexports.cpp makes the forwarding exports from it,
// baseapi.cpp the default answer of every operation not built yet (HYC00) and the SQLGetFunctions
// answer, and the build preprocesses it into the export list and the linker's version script.
// Adding a function touches its entry and its operation, nothing else. Pure preprocessor text
// with no includes, so that the build can read it alone (BASE_API_LIST_EXPORTS below).
#pragma once

// F(function, id, operation, narrow, wide, parameters): a function on one handle kind (the section it
// stands in), exported as `function`, recorded as SQL_API_SQL<id>, run by the virtual `operation`,
// whose Unicode twin is `operation`W and is exported as `function`W. Each form is in one state:
//   Built    the export forwards to the operation, which is written
//   Stub     the export forwards to the operation, whose default answers HYC00 (not built yet)
//   Own      the export is written by hand in baseexports.cpp; a narrow form's operation is written,
//            a wide form has no operation of its own
//   OwnStub  the export is written by hand; the operation's default answers HYC00
//   OwnTwin  (wide only) the export is written by hand and calls the twin, which is written
//   None     no such form (wide only)
// SQLGetFunctions answers SQL_TRUE exactly for the functions whose narrow form is Built or Own.
// Parameters follow the handle: (type, name) pairs, with BaseChar* for the text that is SQLCHAR in
// the narrow form and SQLWCHAR in the wide one; BASE_TEXT(name) is such a text and its SQLSMALLINT
// length `name`Length. Types must be those of the ODBC headers: the exports are those functions.
// Building a form: set its state to Built and write the operation (a twin opens its bracket as
// the outer call, converts its text with basewide.h and calls the narrow operation, whose own
// bracket then does nothing). Its HYC00 default goes, and a narrow form is offered by SQLGetFunctions.
#define BASE_TEXT(name) (BaseChar*, name)(SQLSMALLINT, name##Length)

// clang-format off
#define BASE_API_ENVIRONMENT(F) \
    F(SQLGetEnvAttr,        GETENVATTR,       getEnvAttr,       Built,   None,                                      \
      (SQLINTEGER, attribute)(SQLPOINTER, value)(SQLINTEGER, bufferLength)(SQLINTEGER*, stringLength))             \
    F(SQLSetEnvAttr,        SETENVATTR,       setEnvAttr,       Built,   None,                                      \
      (SQLINTEGER, attribute)(SQLPOINTER, value)(SQLINTEGER, stringLength))

#define BASE_API_CONNECTION(F) \
    F(SQLBrowseConnect,     BROWSECONNECT,    browseConnect,    Built,   Built,                                     \
      (BaseChar*, inConnectionString)(SQLSMALLINT, inLength)(BaseChar*, outConnectionString)                       \
      (SQLSMALLINT, bufferLength)(SQLSMALLINT*, outLength))                                                         \
    F(SQLConnect,           CONNECT,          connect,          Own,     OwnTwin,                                     \
      BASE_TEXT(serverName) BASE_TEXT(userName) BASE_TEXT(authentication))                                          \
    F(SQLDisconnect,        DISCONNECT,       disconnect,       Built,   None,    )                                 \
    F(SQLDriverConnect,     DRIVERCONNECT,    driverConnect,    Own,     OwnTwin,                                     \
      (SQLHWND, window)(BaseChar*, inConnectionString)(SQLSMALLINT, inLength)(BaseChar*, outConnectionString)      \
      (SQLSMALLINT, bufferLength)(SQLSMALLINT*, outLength)(SQLUSMALLINT, driverCompletion))                         \
    F(SQLGetConnectAttr,    GETCONNECTATTR,   getConnectAttr,   Built,   Built,                                     \
      (SQLINTEGER, attribute)(SQLPOINTER, value)(SQLINTEGER, bufferLength)(SQLINTEGER*, stringLength))             \
    F(SQLGetFunctions,      GETFUNCTIONS,     getFunctions,     Built,   None,                                      \
      (SQLUSMALLINT, functionId)(SQLUSMALLINT*, supported))                                                         \
    F(SQLGetInfo,           GETINFO,          getInfo,          Built,   Built,                                     \
      (SQLUSMALLINT, infoType)(SQLPOINTER, infoValue)(SQLSMALLINT, bufferLength)(SQLSMALLINT*, stringLength))      \
    F(SQLNativeSql,         NATIVESQL,        nativeSql,        Built,   Built,                                     \
      (BaseChar*, inStatementText)(SQLINTEGER, inTextLength)(BaseChar*, outStatementText)                          \
      (SQLINTEGER, bufferLength)(SQLINTEGER*, outTextLength))                                                       \
    F(SQLSetConnectAttr,    SETCONNECTATTR,   setConnectAttr,   Built,   Built,                                     \
      (SQLINTEGER, attribute)(SQLPOINTER, value)(SQLINTEGER, stringLength))

#define BASE_API_STATEMENT(F) \
    F(SQLBindCol,           BINDCOL,          bindCol,          Built,   None,                                      \
      (SQLUSMALLINT, columnNumber)(SQLSMALLINT, targetType)(SQLPOINTER, targetValue)(SQLLEN, bufferLength)         \
      (SQLLEN*, strLenOrInd))                                                                                       \
    F(SQLBindParameter,     BINDPARAMETER,    bindParameter,    Built,   None,                                      \
      (SQLUSMALLINT, parameterNumber)(SQLSMALLINT, inputOutputType)(SQLSMALLINT, valueType)                        \
      (SQLSMALLINT, parameterType)(SQLULEN, columnSize)(SQLSMALLINT, decimalDigits)(SQLPOINTER, parameterValue)    \
      (SQLLEN, bufferLength)(SQLLEN*, strLenOrInd))                                                                 \
    F(SQLBulkOperations,    BULKOPERATIONS,   bulkOperations,   Built,   None,    (SQLSMALLINT, operation))         \
    F(SQLCancel,            CANCEL,           cancel,           Built,   None,    )                                 \
    F(SQLCloseCursor,       CLOSECURSOR,      closeCursor,      Built,    None,    )                                 \
    F(SQLColAttribute,      COLATTRIBUTE,     colAttribute,     Built,   Built,                                     \
      (SQLUSMALLINT, columnNumber)(SQLUSMALLINT, fieldIdentifier)(SQLPOINTER, characterAttribute)                  \
      (SQLSMALLINT, bufferLength)(SQLSMALLINT*, stringLength)(SQLLEN*, numericAttribute))                           \
    F(SQLColumnPrivileges,  COLUMNPRIVILEGES, columnPrivileges, Built,   Built,                                     \
      BASE_TEXT(catalogName) BASE_TEXT(schemaName) BASE_TEXT(tableName) BASE_TEXT(columnName))                      \
    F(SQLColumns,           COLUMNS,          columns,          Built,   Built,                                      \
      BASE_TEXT(catalogName) BASE_TEXT(schemaName) BASE_TEXT(tableName) BASE_TEXT(columnName))                      \
    F(SQLDescribeCol,       DESCRIBECOL,      describeCol,      Built,   Built,                                     \
      (SQLUSMALLINT, columnNumber)(BaseChar*, columnName)(SQLSMALLINT, bufferLength)(SQLSMALLINT*, nameLength)     \
      (SQLSMALLINT*, dataType)(SQLULEN*, columnSize)(SQLSMALLINT*, decimalDigits)(SQLSMALLINT*, nullable))         \
    F(SQLExecDirect,        EXECDIRECT,       execDirect,       Built,    Built,                                      \
      (BaseChar*, statementText)(SQLINTEGER, textLength))                                                           \
    F(SQLExecute,           EXECUTE,          execute,          Built,    None,    )                                 \
    F(SQLExtendedFetch,     EXTENDEDFETCH,    extendedFetch,    Built,    None,                                      \
      (SQLUSMALLINT, fetchOrientation)(SQLLEN, rowNumber)(SQLULEN*, rowCountPtr)(SQLUSMALLINT*, rowStatusArray))   \
    F(SQLFetch,             FETCH,            fetch,            Built,    None,    )                                 \
    F(SQLFetchScroll,       FETCHSCROLL,      fetchScroll,      Built,    None,                                      \
      (SQLSMALLINT, fetchOrientation)(SQLLEN, fetchOffset))                                                         \
    F(SQLForeignKeys,       FOREIGNKEYS,      foreignKeys,      Built,   Built,                                      \
      BASE_TEXT(pkCatalogName) BASE_TEXT(pkSchemaName) BASE_TEXT(pkTableName)                                       \
      BASE_TEXT(fkCatalogName) BASE_TEXT(fkSchemaName) BASE_TEXT(fkTableName))                                      \
    F(SQLFreeStmt,          FREESTMT,         freeStmt,         Built,   None,    (SQLUSMALLINT, option))           \
    F(SQLGetCursorName,     GETCURSORNAME,    getCursorName,    Built,   Built,                                      \
      (BaseChar*, cursorName)(SQLSMALLINT, bufferLength)(SQLSMALLINT*, nameLength))                                 \
    F(SQLGetData,           GETDATA,          getData,          Built,    None,                                      \
      (SQLUSMALLINT, columnNumber)(SQLSMALLINT, targetType)(SQLPOINTER, targetValue)(SQLLEN, bufferLength)         \
      (SQLLEN*, strLenOrInd))                                                                                       \
    F(SQLGetStmtAttr,       GETSTMTATTR,      getStmtAttr,      Built,   Built,                                      \
      (SQLINTEGER, attribute)(SQLPOINTER, value)(SQLINTEGER, bufferLength)(SQLINTEGER*, stringLength))             \
    F(SQLGetTypeInfo,       GETTYPEINFO,      getTypeInfo,      Built,   Own,      (SQLSMALLINT, dataType))          \
    F(SQLMoreResults,       MORERESULTS,      moreResults,      Built,    None,    )                                 \
    F(SQLNumParams,         NUMPARAMS,        numParams,        Built,   None,    (SQLSMALLINT*, parameterCountPtr))\
    F(SQLNumResultCols,     NUMRESULTCOLS,    numResultCols,    Built,   None,    (SQLSMALLINT*, columnCount))      \
    F(SQLParamData,         PARAMDATA,        paramData,        Built,   None,    (SQLPOINTER*, value))             \
    F(SQLPrepare,           PREPARE,          prepare,          Built,   Built,                                      \
      (BaseChar*, statementText)(SQLINTEGER, textLength))                                                           \
    F(SQLPrimaryKeys,       PRIMARYKEYS,      primaryKeys,      Built,   Built,                                      \
      BASE_TEXT(catalogName) BASE_TEXT(schemaName) BASE_TEXT(tableName))                                            \
    F(SQLProcedureColumns,  PROCEDURECOLUMNS, procedureColumns, Built,   Built,                                     \
      BASE_TEXT(catalogName) BASE_TEXT(schemaName) BASE_TEXT(procName) BASE_TEXT(columnName))                       \
    F(SQLProcedures,        PROCEDURES,       procedures,       Built,   Built,                                     \
      BASE_TEXT(catalogName) BASE_TEXT(schemaName) BASE_TEXT(procName))                                             \
    F(SQLPutData,           PUTDATA,          putData,          Built,   None,                                      \
      (SQLPOINTER, data)(SQLLEN, strLenOrInd))                                                                      \
    F(SQLRowCount,          ROWCOUNT,         rowCount,         Built,    None,    (SQLLEN*, rowCount))              \
    F(SQLSetCursorName,     SETCURSORNAME,    setCursorName,    Built,   Built,                                      \
      (BaseChar*, cursorName)(SQLSMALLINT, nameLength))                                                             \
    F(SQLSetPos,            SETPOS,           setPos,           Built,   None,                                      \
      (SQLSETPOSIROW, rowNumber)(SQLUSMALLINT, operation)(SQLUSMALLINT, lockType))                                  \
    F(SQLSetScrollOptions,  SETSCROLLOPTIONS, setScrollOptions, Built,   None,                                      \
      (SQLUSMALLINT, concurrency)(SQLLEN, keysetSize)(SQLUSMALLINT, rowsetSize))                                    \
    F(SQLSetStmtAttr,       SETSTMTATTR,      setStmtAttr,      Built,   Built,                                      \
      (SQLINTEGER, attribute)(SQLPOINTER, value)(SQLINTEGER, stringLength))                                         \
    F(SQLSpecialColumns,    SPECIALCOLUMNS,   specialColumns,   Built,   Built,                                      \
      (SQLUSMALLINT, identifierType) BASE_TEXT(catalogName) BASE_TEXT(schemaName) BASE_TEXT(tableName)              \
      (SQLUSMALLINT, scope)(SQLUSMALLINT, nullable))                                                                \
    F(SQLStatistics,        STATISTICS,       statistics,       Built,   Built,                                      \
      BASE_TEXT(catalogName) BASE_TEXT(schemaName) BASE_TEXT(tableName) (SQLUSMALLINT, unique)                      \
      (SQLUSMALLINT, reserved))                                                                                     \
    F(SQLTablePrivileges,   TABLEPRIVILEGES,  tablePrivileges,  Built,   Built,                                     \
      BASE_TEXT(catalogName) BASE_TEXT(schemaName) BASE_TEXT(tableName))                                            \
    F(SQLTables,            TABLES,           tables,           Built,   Built,                                      \
      BASE_TEXT(catalogName) BASE_TEXT(schemaName) BASE_TEXT(tableName) BASE_TEXT(tableType))

// SQLCopyDesc's export passes the source as an object: the target is the handle it runs on.
#define BASE_API_DESCRIPTOR(F) \
    F(SQLCopyDesc,          COPYDESC,         copyDesc,         Own,     None,    (BaseDescriptor&, source))        \
    F(SQLGetDescField,      GETDESCFIELD,     getDescField,     Built,   Built,                                      \
      (SQLSMALLINT, recNumber)(SQLSMALLINT, fieldIdentifier)(SQLPOINTER, value)(SQLINTEGER, bufferLength)          \
      (SQLINTEGER*, stringLength))                                                                                  \
    F(SQLGetDescRec,        GETDESCREC,       getDescRec,       Built,   Built,                                      \
      (SQLSMALLINT, recNumber)(BaseChar*, name)(SQLSMALLINT, bufferLength)(SQLSMALLINT*, stringLength)             \
      (SQLSMALLINT*, type)(SQLSMALLINT*, subType)(SQLLEN*, length)(SQLSMALLINT*, precision)                        \
      (SQLSMALLINT*, scale)(SQLSMALLINT*, nullable))                                                                \
    F(SQLSetDescField,      SETDESCFIELD,     setDescField,     Built,   Built,                                      \
      (SQLSMALLINT, recNumber)(SQLSMALLINT, fieldIdentifier)(SQLPOINTER, value)(SQLINTEGER, bufferLength))         \
    F(SQLSetDescRec,        SETDESCREC,       setDescRec,       Built,   None,                                      \
      (SQLSMALLINT, recNumber)(SQLSMALLINT, type)(SQLSMALLINT, subType)(SQLLEN, length)(SQLSMALLINT, precision)    \
      (SQLSMALLINT, scale)(SQLPOINTER, data)(SQLLEN*, stringLength)(SQLLEN*, indicator))

// H(function, id, wide): an ODBC function exported by hand with no operation of its own (it picks
// the object by handle type or reads diagnostics); its narrow form is Own, its wide form Own or None.
#define BASE_API_HANDWRITTEN(H) \
    H(SQLAllocHandle,       ALLOCHANDLE,      None)                                                                 \
    H(SQLEndTran,           ENDTRAN,          None)                                                                 \
    H(SQLFreeHandle,        FREEHANDLE,       None)                                                                 \
    H(SQLGetDiagField,      GETDIAGFIELD,     Own)                                                                  \
    H(SQLGetDiagRec,        GETDIAGREC,       Own)

// X(function): the library's exports that are no ODBC functions, written by hand.
#define BASE_API_LIBRARY(X) \
    X(ConfigDSN)                                                                                                    \
    X(ODBCINSTGetProperties)                                                                                        \
    X(GetXaSwitch)                                                                                                  \
    X(getFileVersionString)                                                                                         \
    X(getMeaningfulIntervalFields)
// clang-format on

// Every exported name, for the build's export list: `cc -E -P -DBASE_API_LIST_EXPORTS` of a file
// that includes this header prints them, separated by white space.
#ifdef BASE_API_LIST_EXPORTS
#define BASE_API_LIST_F(function, id, operation, narrow, wide, parameters) function BASE_API_LIST_##wide(function)
#define BASE_API_LIST_H(function, id, wide) function BASE_API_LIST_##wide(function)
#define BASE_API_LIST_X(function) function
#define BASE_API_LIST_Built(function) function##W
#define BASE_API_LIST_Stub(function) function##W
#define BASE_API_LIST_Own(function) function##W
#define BASE_API_LIST_OwnTwin(function) function##W
#define BASE_API_LIST_None(function)
BASE_API_ENVIRONMENT(BASE_API_LIST_F)
BASE_API_CONNECTION(BASE_API_LIST_F)
BASE_API_STATEMENT(BASE_API_LIST_F)
BASE_API_DESCRIPTOR(BASE_API_LIST_F)
BASE_API_HANDWRITTEN(BASE_API_LIST_H)
BASE_API_LIBRARY(BASE_API_LIST_X)
#endif
