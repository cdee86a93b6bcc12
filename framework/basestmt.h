// framework/basestmt.h
//
// BaseStatement: the object behind a statement handle. Its ODBC functions are virtual
// operations (each text-taking one followed by its Unicode twin); the statement pipeline and the
// database-specific statement fill them in. Every operation runs inside a BaseStatementCall.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/base.h"
#include "framework/baseapigen.h"
#include "framework/baseattr.h"
#include "framework/basecall.h"
#include "framework/baseerr.h"

class BaseAXD;
class BaseAXDRecord;
class BaseIPDRecord;
class BaseCatalogInfo;
class BaseColumnsInfo;
class BaseForeignKeysInfo;
class BasePrimaryKeysInfo;
class BaseSpecialColumnsInfo;
class BaseStatisticsInfo;
class BaseTablesInfo;
enum class BaseCatalogKind : std::int32_t;
class BaseOutString;
class CharConverterSet;
struct ReencodeBuffer;
struct ReencodeSides;
class BaseIRD;
class BaseIRDRecord;
class BaseIPD;
class BaseSqlString;
class BaseTablePrivilegesInfo;
class BaseColumnPrivilegesInfo;
class BaseProceduresInfo;
class BaseProcedureColumnsInfo;
struct XPstColumn;
class XPstTempData;

// Statement flags 1.
enum BaseStatementFlag1 : std::uint32_t {
    kStmt1CurrentRowParameters = 0x4,  // currentRowParameters were built for the current-row condition
    kStmt1ForUpdate = 0x20,  // the text carries (or was given) a FOR UPDATE clause
};

// Statement flags 2.
enum BaseStatementFlag2 : std::uint32_t {
    // WHERE CURRENT OF became a condition on the current row of the named cursor.
    kStmt2CurrentRow = 0x1,
    // A binding changed or another ARD was chosen: the fetch checks the bindings again.
    kStmt2BindingsChanged = 0x2,
    // The text was a {? = call}: parameter 1 is the procedure's return value.
    kStmt2ReturnValue = 0x20,
    // An input-output parameter is bound and sent as input.
    kStmt2InOutSentAsInput = 0x40,
};

// One value of the current-row condition: the cursor's result column whose current value it
// carries, that column's description, the C type and buffer the value is read into, whether it
// is compared by LIKE, and where its operator stands in the statement's text.
struct BaseCofCRecord {
    SQLUSMALLINT column = 0;
    SQLSMALLINT sqlType = 0;
    SQLULEN length = 0;
    SQLSMALLINT precision = 0;
    SQLSMALLINT scale = 0;
    SQLSMALLINT cType = 0;
    SQLLEN bufferLength = 0;
    bool like = false;
    std::size_t operatorOffset = 0;
    // At execution: whether the text says IS NULL at the operator, and the value last read with
    // its length word (indicator and octet length at once).
    bool isNull = false;
    std::vector<unsigned char> value;
    SQLLEN valueLength = 0;
};

// The clauses of the prepared query that the concurrency check reads.
struct BaseQueryClauses {
    bool groupBy = false;
    bool unionSet = false;
    bool intersect = false;
    bool having = false;
    bool multipleTables = false;
};

enum class BaseStatementKind : std::int32_t {
    None = 0,
    Prepared = 1,
    ExecutedDirect = 2,
    CatalogResult = 3
};

enum class BaseCursorState : std::int32_t {
    Allocated = 0,
    Prepared = 1,
    NeedData = 2,
    ParamData = 3,
    PutData = 4,
    Executed = 5,
    CursorOpen = 6,
};

class BaseStatement : public ZoNode {
public:
    explicit BaseStatement(BaseConnection& connection);
    ~BaseStatement() override;

    // ---- ODBC functions of a statement: the operations of the table (baseapi.h)
    BASE_API_STATEMENT(BASE_API_DECLARE)

    // ---- Hooks
    // 0 after building the statement's descriptors and converters, 1 after posting a failure.
    virtual int initStatement() { return 0; }
    // Returns the statement to the allocated state: 0 or 1. A final reset (the statement or its
    // connection goes) completes every local step even when a driver step fails.
    virtual int resetStatement(bool final, bool resettingParameters);
    virtual int closeCursorKeepPrepared();
    // After a failed server step of a close or reset: true when the session is lost, the step's
    // records since `recordsBefore` then dropped.
    bool goneWithSession(std::size_t recordsBefore);
    // Drops the preparation before a new SQLPrepare: 0, or 1 after posting.
    int unprepare();
    // The driver's parts of a reset and a close: 0, or 1 after posting a failure.
    virtual int freeParameterBuffers(bool) { return 0; }
    virtual int releaseServerStatement(bool) { return 0; }
    virtual int closeServerCursor() { return 0; }
    // The name under which the server knows the cursor; the base answers the cursor name.
    virtual std::string getServerCursorName();
    // The attribute functions' work, which a driver refines for attributes of its own
    // (basestmtattr.cpp); SQLSetConnectAttr hands a statement option on through setStmtAttrCore.
    // 0, or 1 after posting a failure.
    virtual int getStmtAttrCore(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                SQLINTEGER* stringLength);
    virtual int setStmtAttrCore(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length);
    virtual int setScrollOptionsCore(SQLUSMALLINT concurrency, SQLLEN keysetSize, SQLUSMALLINT rowsetSize);
    // Writes the result set to an XML file (kStmtAttrSaveAsXml, framework/basepersist.cpp), the
    // layout chosen by persistOption, and puts the cursor back where it stood: 0, or 1 after posting.
    virtual int persistResultSetAsXml(const char* fileName, SQLINTEGER length);
    // Its steps: the result columns as the writer takes them; one value of the current row read
    // whole, in pieces, into the store; the connection's narrow text as UTF-8. 0, or 1 after posting.
    int buildPersistColumns(std::vector<XPstColumn>& columns);
    int persistColumnValue(SQLUSMALLINT column, const XPstColumn& description, XPstTempData& store,
                           std::vector<char>& buffer, std::string& piece);
    int appendAsUtf8(const char* text, std::size_t length, std::string& out);
    // The fetch engine's (basefetch.cpp): the row count of the result set found by absolute
    // fetches (0, or 1 after posting), whether the current row is a row (not deleted, missing or
    // failed), and its number in the result set.
    virtual int countRowsByProbing(SQLLEN& count);
    virtual bool isCurrentRowValid();
    virtual SQLULEN getCurrentRowNumber();
    virtual void cancelRunningCall() {}
    virtual int beforeApiCall() { return 0; }
    virtual int afterApiCall() { return 0; }
    // Runs before bindings go (SQLBindCol with a null target, SQL_UNBIND): 0, or 1 after posting.
    virtual int beforeUnbind() { return 0; }
    // Describes the result set when an IRD read needs it: 0, or 1 after posting.
    // The base form marks a positioned statement described with no result columns.
    virtual int describeResultSet();
    // ---- The prepare pipeline (baseprepare.cpp)
    // The text of SQLPrepare, SQLExecDirect and a preparation again, from escape translation to
    // the driver's prepareOnServer: 0, or 1 after posting (the statement reset, except when the
    // transaction could not begin).
    int prepareStatementText(BaseSqlString& text);
    // Makes WHERE CURRENT OF name the server's positioned form or a condition on the named
    // cursor's current row: 0, or 1 after posting.
    int resolveWhereCurrentOf(BaseSqlString& text);
    // Replaces the words CURRENT OF and the cursor name by a comparison of each comparable
    // column of `cursor` with a marker, one current-row parameter each: 0, or 1 after posting.
    virtual int buildCurrentRowCondition(BaseStatement& cursor, BaseSqlString& text);

    // ---- Positioned operations (basesetpos.cpp)
    // The statement whose current row a helper statement's WHERE CURRENT OF names, given to it
    // directly and never looked up by name; null for the application's statements.
    BaseStatement* positionedTarget = nullptr;
    // The driver's condition names the very row it was prepared on (not the current row of the
    // moment): a helper statement with it serves that row only.
    bool currentRowConditionFixed = false;
    SQLULEN currentRowConditionRow = 0;  // that row's number in the cursor's result set

    // ---- The current-row condition at execution (basecurrentrow.cpp)
    // Reads the named cursor's current values, turns the comparison of a NULL value into IS NULL
    // and prepares the text again when that pattern changed (or was never prepared): 0, or 1
    // after posting.
    int rewriteNullParameters();
    // Hands the driver the current values that are not NULL, as the driver parameters after
    // the statement's own: 0, or 1 after posting.
    int sendCurrentRowParameters();
    // The application record of a driver parameter's IPD record: the APD's, or for a value of
    // the current-row condition the statement's own record of it.
    BaseAXDRecord* parameterApplicationRecord(const BaseIPDRecord& record) const;

    // ---- Driver hooks of the execution engine (baseexec.cpp)
    // Prepares the text on the server and describes what it returns into the IRD, setting
    // resultColumnCount: 0, or 1 after posting. The text is classified and analysed: its
    // statement type, its markers (parameterCount of them) and its clauses are known, and the
    // driver may rewrite it. A statement of SQLExecDirect (kind ExecutedDirect) that the driver
    // can run at once may run here already; executeOnServer then does nothing more.
    virtual int prepareOnServer(BaseSqlString&) { return 0; }
    // Runs the prepared statement, opening its cursor when it has result columns: 0, or 1 after posting.
    virtual int executeOnServer() { return 0; }
    // The rows the last execution touched, -1 when not known.
    virtual SQLLEN getRowsAffected() { return -1; }
    // Moves to the statement's next result, `more` set when there is one: 0, or 1 after posting.
    // The base form has none.
    virtual int nextResult(bool& more)
    {
        more = false;
        return 0;
    }

    // ---- The execution engine (baseexec.cpp, baseparamexec.cpp)
    // Runs the prepared statement over the parameter sets of the APD: the checks of a fresh
    // start (firstParameter 0), then for each set from the current parameter row on the values
    // of its parameters (after firstParameter, the data-at-execution parameter just completed),
    // the execution on the server and the state it leaves. `needData` is set when a value comes
    // at execution, `rowsTouched` when an execution changed a row. 0, or 1 after posting.
    int executeStatement(std::uint16_t firstParameter, bool& needData, bool& rowsTouched);
    // Hands the driver the values of the current parameter row after parameter firstParameter,
    // setting `needData` at a value that comes at execution: 0, or 1 after posting.
    int putParameterSet(std::uint16_t firstParameter, bool& needData);
    // EXECUTED, or CURSOR_OPEN at the start of the result set when there are result columns.
    void setResultSetState();
    // After a successful execution of an ODBC 3 application: a query whose rows cannot be told
    // apart for an update gets read-only concurrency, with 01S02.
    void checkQueryConcurrency();

    // ---- Parameters (baseparam.cpp, baseparamexec.cpp, baseputdata.cpp)
    // Hands the value of driver parameter `parameter` (from 1, without a procedure's return
    // value) to the driver: the data and its length or indicator (SQL_NULL_DATA, SQL_NTS counted
    // already). `mode` 0 a whole value, 1 the first piece, 2 a later piece, 3 the end of a value
    // streamed in pieces. 0, or 1 after posting; the base has no server to send to: HYC00.
    virtual int putParameterValue(SQLUSMALLINT parameter, const void* data, SQLLEN lengthOrIndicator, int mode);
    // Refuses a binding before SQLBindParameter writes anything: 0, or 1 after posting.
    virtual int checkParameterBinding(SQLUSMALLINT /*parameter*/, SQLSMALLINT /*inputOutputType*/,
                                      SQLSMALLINT /*cType*/, SQLSMALLINT /*sqlType*/, SQLULEN /*columnSize*/,
                                      SQLSMALLINT /*decimalDigits*/, SQLLEN /*bufferLength*/)
    {
        return 0;
    }
    // Resolves SQL_C_DEFAULT to the SQL type's default C type: 0 when a value of the C type may
    // then be sent as the SQL type, else 1 after 07006. The base allows every pair.
    virtual int checkParameterConversion(SQLUSMALLINT parameter, SQLSMALLINT& cType, SQLSMALLINT sqlType);
    // The driver's description of parameter `parameter`'s input: 0, or 1 after posting. The
    // base describes nothing: HYC00.
    virtual int getParameterDescription(SQLUSMALLINT parameter, SQLSMALLINT* sqlType, SQLULEN* size,
                                        SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable);
    // SQLDescribeParam's work. The driver offers no SQLDescribeParam, so only the driver and
    // the tests call it: SQL_SUCCESS, or SQL_ERROR after posting.
    SQLRETURN describeParam(SQLUSMALLINT parameter, SQLSMALLINT* sqlType, SQLULEN* size, SQLSMALLINT* decimalDigits,
                            SQLSMALLINT* nullable);
    // Completes and checks one parameter's binding before it is used: 0, or 1 after posting.
    // `rowCheck`: a NULL value of the current parameter row passes a length of 0.
    int checkParameterRecord(SQLUSMALLINT parameter, BaseAXDRecord* apdRecord, BaseIPDRecord& ipdRecord, bool rowCheck);
    // The parameters the driver is given (parameterCount without the return value of
    // {? = call}) and the IPD record of each, by the application's numbering and by the driver's.
    SQLUSMALLINT getDriverParameterCount() const;
    BaseIPDRecord* getParameterRecord(SQLUSMALLINT parameter) const;
    BaseIPDRecord* getDriverParameterRecord(SQLUSMALLINT parameter) const;
    // Before an execution: a quoted text of an INSERT's VALUES or an UPDATE's SET list longer than
    // the column it goes into is 22001. 0 when the statement may run, 1 after posting.
    int checkLiteralLengths(std::string_view text);
    // Whether an execution checks its literals; a driver that could run a statement at once
    // while it is prepared leaves that to the execution then.
    bool checksLiterals() const;
    // The parameter row the execution works on (0-based); the diagnostics' row numbers follow it.
    std::uint32_t currentParameterRow = 0;
    // The parameter whose value SQLParamData and SQLPutData supply.
    SQLUSMALLINT dataAtExecParameter = 0;
    // Nonzero while executeStatement walks the parameter sets, a new number for every call. No
    // descriptor changes while one SQLExecute, SQLExecDirect or SQLParamData runs, so what a
    // driver decides about a parameter's values holds for the sets of one walk.
    std::uint64_t parameterWalk = 0;

    // ---- Driver hooks of the fetch engine (basefetch.cpp) and the column transfer (basegetdata.cpp)
    // Runs before every rowset is fetched: 0, or 1 after posting.
    virtual int beforeFetch(SQLSMALLINT /*orientation*/, SQLLEN /*offset*/) { return 0; }
    // Moves a forward-only cursor to its next row: 0 (with `end` set when there is none), or 1 after
    // posting.
    virtual int fetchNext(bool& end)
    {
        end = true;
        return 0;
    }
    // Set while the rowset loop fetches a row of a forward-only cursor that is not the last of
    // its rowset and whose every column a direct writer reads: the driver may leave such a row's
    // values undecoded, and decodes them when decodeFetchedRow is called, which the loop does
    // before anything but a writer reads the row. 0, or 1 after posting.
    bool fetchForDirectWriters = false;
    virtual int decodeFetchedRow() { return 0; }
    // Moves a scrollable cursor to row `row` (from 1). `status` receives SQL_ROW_SUCCESS,
    // SQL_ROW_UPDATED, SQL_ROW_DELETED (the keyed row is gone) or SQL_ROW_NOROW (beyond the end);
    // `hold` asks the driver to keep the row locked. 0, or 1 after posting.
    virtual int fetchAt(SQLLEN /*row*/, SQLUSMALLINT& status, bool /*hold*/)
    {
        status = SQL_ROW_NOROW;
        return 0;
    }
    // Moves column `column` (from 1) of the current row into `out` as C type `cType` (never
    // SQL_C_DEFAULT or SQL_ARD_TYPE) by the conversion engine, from the partial-read offsets on:
    // 0, or 1 after posting. The base form has no rows to give: HY010.
    virtual int getColumnData(SQLUSMALLINT column, SQLSMALLINT cType, BaseOutString& out);
    // The driver's own writer for column `column` as C type `cType` (SQL_C_CHAR or SQL_C_WCHAR),
    // chosen once per transfer plan or SQLGetData call: a number of the driver's, or 0 to leave
    // every value of the column to getColumnData. Made again whenever the bindings or the result
    // set change.
    virtual int planDirectColumn(SQLUSMALLINT /*column*/, SQLSMALLINT /*cType*/) { return 0; }
    // Writes the column's value of the current row by the writer planDirectColumn chose, whole
    // or not at all: 0 when written, -1 when the value needs the conversion engine after all
    // (a cut, an error, a form the writer does not take). Posts nothing but what setNull posts.
    virtual int writeDirectColumn(SQLUSMALLINT /*column*/, int /*writer*/, BaseOutString& /*out*/) { return -1; }
    // Accepts a column bound for a rowset of one row: 0, or 1 after posting.
    virtual int checkBoundColumn(SQLUSMALLINT /*column*/) { return 0; }
    // Lets go of a row fetched with the hold flag: 0, or 1 after posting.
    virtual int releaseRow(SQLLEN /*row*/) { return 0; }

    // ---- The fetch engine (basefetch.cpp) and the column transfer (basegetdata.cpp)
    // A result set opened: the cursor stands before its first row and the bindings are checked
    // against its columns at the next fetch.
    void resetFetchState();
    // One rowset of `rowsetSize` rows for SQLFetch (call kind 1), SQLFetchScroll (2) or
    // SQLExtendedFetch (3): 0 (with `noData` set when there is no row), or 1 after posting.
    int fetchRowset(SQLSMALLINT orientation, SQLLEN offset, SQLULEN rowsetSize, int callKind, SQLULEN* rowsFetched,
                    bool& noData);
    // The checks before every fetch, which re-make the transfer plan when the bindings changed.
    int prepareFetch();
    // The next row of a forward-only cursor and a row by number, with SQL_ATTR_MAX_ROWS applied.
    int fetchNextRow(bool& end);
    int fetchRowAt(SQLLEN row, SQLUSMALLINT& status, bool hold);
    // Column `column` of the current row into `out` as `cType` (SQL_ARD_TYPE: the ARD record's
    // type), with SQL_ATTR_MAX_LENGTH applied to long columns: 0, or 1 after posting.
    int transferColumnData(SQLUSMALLINT column, SQLSMALLINT cType, BaseOutString& out);
    // Clears the SQLGetData progress (a fetch, a new column, the bound-column transfer).
    void resetGetDataProgress();

    // ---- Catalog results (basecatalog.cpp, basetables.cpp, basetypeinfo.cpp)
    // The catalog result the statement holds (kind CatalogResult); the fetch engine asks it for
    // rows and column values before the driver.
    std::unique_ptr<BaseCatalogInfo> catalogInfo;
    // Makes `info` the statement's catalog result. The builds that may run inside another
    // (SQLTables, SQLColumns, SQLStatistics) push: when the statement holds a result already,
    // that result, its IRD and its column count are set aside for the new result's lifetime and
    // a fresh IRD takes the new columns. 0, or 1 after posting out of memory.
    int pushCatalogInfo(std::unique_ptr<BaseCatalogInfo> info);
    // Deletes the catalog result on top and gives back what its push set aside; the outer
    // result stays (a BaseCatalogNesting pops only what was pushed inside its scope).
    void popCatalogInfo();
    // Before a catalog call: 24000 for an open cursor (a reset under WorkArounds2 0x10000), a
    // reset of any other state; the statement then holds a catalog result. 0, or 1 after posting.
    int checkCatalogCallState();
    // Describes the result from the kind's column table; column `widenedColumn` (from 1, or -1)
    // gets size 260 under UseLongQualifiers. 0, or 1 after posting.
    int defineCatalogColumns(BaseCatalogKind kind, SQLSMALLINT widenedColumn);
    // A catalog argument as a value form and, given `pattern`, a pattern form: absent for a null
    // text (and for "%" as a pattern), unquoted or folded to the server's case, escapes settled,
    // checked against the server's maximum length `maxLengthInfo` (an SQLGetInfo type). HY090 for
    // a negative length or an embedded NUL. 0, or 1 after posting.
    int normalizeCatalogArgument(const SQLCHAR* text, SQLSMALLINT length, SQLUSMALLINT maxLengthInfo,
                                 std::optional<std::string>& value, std::optional<std::string>* pattern);
    // Whether a row's value passes a pattern form; no pattern passes everything, NULL nothing.
    bool matchSearchPattern(const std::optional<std::string>& value, const std::optional<std::string>& pattern);
    // The cursor of a built catalog result opens, with a default cursor name.
    int openCatalogResult();
    // SQLTables' build; `internalCaller` lists every type unfiltered. 0, or 1 after posting.
    int buildTablesResult(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                          SQLSMALLINT schemaNameLength, SQLCHAR* tableName, SQLSMALLINT tableNameLength,
                          SQLCHAR* tableType, SQLSMALLINT tableTypeLength, bool internalCaller);
    // The driver's query of SQLTables: it reads the mode, forms and flags of `info` and hands
    // every row it finds to info.addDriverRow (in TABLE_TYPES mode it may only set flags).
    // 0, or 1 after posting; the base form has no catalog: HYC00.
    virtual int queryTables(BaseTablesInfo& info);
    // A catalog result's value through the conversion engine, which the statement layer owns.
    virtual int convertCatalogValue(SQLUSMALLINT column, SQLSMALLINT cType, BaseOutString& out, const void* data,
                                    std::size_t length, int kind);

    // ---- Columns, keys, statistics and special columns (basecolumns.cpp)
    // The driver's queries of SQLColumns, SQLPrimaryKeys, SQLForeignKeys, SQLStatistics and
    // SQLSpecialColumns: each reads the normalised arguments of `info` and appends the rows it
    // finds. 0, or 1 after posting; the base forms have no catalog: HYC00.
    virtual int queryColumns(BaseColumnsInfo& info);
    virtual int queryPrimaryKeys(BasePrimaryKeysInfo& info);
    virtual int queryForeignKeys(BaseForeignKeysInfo& info);
    // `internalCaller`: SQLSpecialColumns asks, and the table's statistics row is left out.
    virtual int queryStatistics(BaseStatisticsInfo& info, bool internalCaller);
    // `declined`: the driver has no answer of its own, and the framework derives one.
    virtual int querySpecialColumns(BaseSpecialColumnsInfo& info, bool& declined);
    // Describes "SELECT * FROM" the named table into the IRD for SQLColumns' completion; a name
    // the driver cannot put into SQL safely leaves `described` false without a diagnostic. 0, or
    // 1 after posting (the caller withdraws what was posted). The base describes nothing.
    virtual int describeCatalogTable(const std::optional<std::string>& catalog,
                                     const std::optional<std::string>& schema, const std::string& table,
                                     bool& described);
    // The builds, which SQLSpecialColumns also runs into results of its own: 0, or 1 after posting.
    int collectColumns(BaseColumnsInfo& info, SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                       SQLSMALLINT schemaNameLength, SQLCHAR* tableName, SQLSMALLINT tableNameLength,
                       SQLCHAR* columnName, SQLSMALLINT columnNameLength);
    int collectStatistics(BaseStatisticsInfo& info, SQLCHAR* catalogName, SQLSMALLINT catalogNameLength,
                          SQLCHAR* schemaName, SQLSMALLINT schemaNameLength, SQLCHAR* tableName,
                          SQLSMALLINT tableNameLength, SQLUSMALLINT unique, bool internalCaller);
    // SQLColumns' completion: the tables SQLTables' query finds beyond the driver's column
    // query, each described by the driver. 0, or 1 after posting.
    int completeColumns(BaseColumnsInfo& info);
    // SQLSpecialColumns' answer from the first unique index and the types of its columns.
    int deriveSpecialColumns(BaseSpecialColumnsInfo& info, SQLCHAR* catalogName, SQLSMALLINT catalogNameLength,
                             SQLCHAR* schemaName, SQLSMALLINT schemaNameLength, SQLCHAR* tableName,
                             SQLSMALLINT tableNameLength);

    // ---- Privileges and procedures (baseprocs.cpp)
    // The driver's queries: each reads the normalised arguments of `info` and hands every row it
    // finds to info.addDriverRow. 0, or 1 after posting; the base forms have no catalog: HYC00.
    virtual int queryTablePrivileges(BaseTablePrivilegesInfo& info);
    virtual int queryColumnPrivileges(BaseColumnPrivilegesInfo& info);
    virtual int queryProcedures(BaseProceduresInfo& info);
    virtual int queryProcedureColumns(BaseProcedureColumnsInfo& info);
    // The bracket of the catalog builds: the state check, `build` (0, or 1 after posting), and a reset
    // when it fails, so no partial result survives.
    template <typename Build>
    SQLRETURN runCatalogBuild(SQLUSMALLINT api, Build build);
    // After the driver's query: its server statement released, the result described again
    // (`widenedColumn` as defineCatalogColumns takes it).
    int finishCatalogBuild(BaseCatalogKind kind, SQLSMALLINT widenedColumn = 1);
    // SQLProcedureColumns' build, without the call bracket: 0, or 1 after posting.
    int buildProcedureColumnsResult(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                    SQLSMALLINT schemaNameLength, SQLCHAR* procName, SQLSMALLINT procNameLength,
                                    SQLCHAR* columnName, SQLSMALLINT columnNameLength);
    // The description of parameter `parameter` (from 1, the return value of {? = call} included)
    // of a procedure call, from the procedure's parameters as SQLProcedureColumns lists them on
    // a statement of its own: 0, or 1 after posting.
    int describeProcedureParam(SQLUSMALLINT parameter, SQLSMALLINT* sqlType, SQLULEN* size, SQLSMALLINT* decimalDigits,
                               SQLSMALLINT* nullable);

    // ---- Conversion checks (basesqltoc.cpp)
    // 0 when a value of SQL type `sqlType` converts to C type `cType`, else 1 after 07006
    // naming column `column`.
    int checkSqlToCConversion(SQLUSMALLINT column, SQLSMALLINT sqlType, SQLSMALLINT cType);

    // A descriptor field of the IRD that the framework does not know: 0, or 1 after posting
    // (HY091 by default).
    virtual int getDriverColumnAttribute(SQLSMALLINT column, SQLSMALLINT field, SQLPOINTER value,
                                         SQLINTEGER bufferLength, SQLINTEGER* stringLength);

    // ---- Column description (basedescribe.cpp)
    // The result columns the application sees: the IRD's less the hidden columns of the ORDER BY
    // rewrite; a statement not described yet is described first. 0, or 1 after posting.
    int countResultColumns(SQLSMALLINT& count);

    // ---- Descriptors (basedesc.h): the four a statement owns, made with it, and the
    // application descriptors in use, which SQL_ATTR_APP_ROW_DESC and SQL_ATTR_APP_PARAM_DESC choose.
    BaseAXD& ard() const { return *ard_; }
    BaseAXD& apd() const { return *apd_; }
    BaseIRD& ird() const { return *ird_; }
    BaseIPD& ipd() const { return *ipd_; }
    BaseAXD& implicitArd() const { return *implicitArd_; }
    BaseAXD& implicitApd() const { return *implicitApd_; }
    // Null chooses the implicit descriptor again. A new ARD marks the bindings changed.
    void useArd(BaseAXD* descriptor);
    void useApd(BaseAXD* descriptor);
    // SQL_UNBIND: 0, or 1 after posting.
    int unbindColumns();

    // ---- State shared with the bracket and the pipeline
    BaseConnection& connection() const { return connection_; }
    BaseErrorList& diagnostics() { return errors_; }
    BaseCursorState cursorState() const { return cursorState_; }
    void setCursorState(BaseCursorState state) { cursorState_ = state; }
    BaseStatementKind kind() const { return kind_; }
    bool cancelRequested() const { return cancelRequested_.load(std::memory_order_acquire); }
    // The lock the statement's calls take under the connection's threading model: its own under
    // the thread-safe model, else the model's lock.
    ZoCriticalSection& bracketLock();
    std::int16_t currentApi() const { return currentApi_.load(std::memory_order_acquire); }

    // The statement's own options, copied from the connection's defaults (basestmtattr.cpp).
    BaseStatementOptions options;
    // Columns of the current result set, 0 when none; set once the result set is described.
    SQLSMALLINT resultColumnCount = 0;
    // The result set is described: the IRD holds its columns.
    bool resultDescribed = false;
    // Select-list columns the ORDER BY rewrite added, which the application never sees.
    std::uint16_t hiddenColumnCount = 0;
    // The row count of the result set, -1 while not known.
    SQLLEN cachedRowCount = -1;
    // The value of private attribute kStmtAttrPersistOption; every reset and close sets it back.
    SQLULEN persistOption = 1;
    // Where the fetch engine stands: the number (from 1) of the rowset's first row, 0 before the
    // first row and -1 after the last; and the current row's place in the rowset (from 0).
    SQLLEN rowsetPosition = 0;
    std::uint32_t currentRow = 0;

    // ---- Statement options (basestmtattr.cpp)
    // The value of a statement attribute as the option block or a descriptor holds it (0 for an
    // attribute held nowhere), and the store of an adjusted value.
    SQLULEN getStatementOption(SQLINTEGER attribute) const;
    void setStatementOption(SQLINTEGER attribute, SQLULEN value);
    // The row count of the result set, -1 while it cannot be known: 0, or 1 after posting.
    int getResultRowCount(SQLLEN& count);

    // The classification and row count the exit step reads.
    int statementType = 0;
    int objectType = 0;
    bool positionedStatement = false;
    bool callStatement = false;
    SQLLEN rowsAffected = 0;
    std::uint32_t flags2 = 0;  // BaseStatementFlag2
    SQLUSMALLINT highestBoundColumn = 0;  // the highest column bound by SQLBindCol, 0 for none

    // The SQLGetData progress of the current column, which the conversion engine reads and
    // SQLGetData advances: bytes of the source value already given, bytes of the re-encoded text
    // already given, and that text, kept across the pieces of one column (its capacity is kept
    // between columns, so reading in pieces allocates once per statement, not once per value).
    std::size_t partialSourceOffset = 0;
    std::size_t partialConvertedOffset = 0;
    std::string partialConvertedText;
    bool partialConverted = false;  // partialConvertedText holds the current column's text

    // How far the piece the conversion engine gave last moves the offset in use when SQLGetData
    // goes on with the column: partialConvertedOffset when partialConverted is set, else
    // partialSourceOffset (source bytes, so a piece of hexadecimal text counts the bytes it showed).
    std::size_t partialPieceLength = 0;

    // ---- Text re-encoding (basereencode.cpp) through the statement's own converters: under the
    // thread-safe model statements of one connection run at once, and a converter serves one
    // thread at a time. Made on first use with the connection's policy; null after the
    // out-of-memory report. The re-encoders are the connection's forms (baseconn.h).
    CharConverterSet* converter();
    int reencodeText(const ReencodeSides& sides, const void* text, SQLLEN length, std::size_t sourceOffset,
                     ReencodeBuffer& out);
    int reencodeTextOut(const ReencodeSides& sides, const void* text, SQLLEN length, ReencodeBuffer& out);

    // ---- What the prepare pipeline leaves (baseprepare.cpp)
    // The parameters of the prepared text: its markers, and one more for the return value of a
    // {? = call}.
    std::uint16_t parameterCount = 0;
    std::uint32_t flags1 = 0;  // BaseStatementFlag1
    // The text of the current preparation as the application gave it (in the connection's
    // encoding, before escape translation); hasKeptText tells an empty text from none.
    std::string keptText;
    bool hasKeptText = false;
    // The analysed text, kept for the rewrites at execution.
    std::unique_ptr<BaseSqlString> keptSqlString;
    BaseQueryClauses clauses;
    // The statement whose cursor WHERE CURRENT OF names, and the values of the current-row
    // condition, in the order of their markers (after the statement's own parameters).
    // Atomic: the cursor statement's destructor clears it from another statement's thread.
    std::atomic<BaseStatement*> positionedCursorStatement{nullptr};
    std::vector<BaseCofCRecord> currentRowParameters;
    // The text of the current-row condition is prepared on the server as it now stands.
    bool currentRowPrepared = false;

    SQLRETURN notImplemented(SQLUSMALLINT api);

    // ---- Cursor names (basecursor.cpp)
    // Gives a statement without a cursor name a generated one, "SQL_CUR" and 8 hexadecimal digits
    // from a counter of the process, so no two statements alive can share one.
    void makeDefaultCursorName();
    // The cursor name, empty for none.
    std::string cursorName() const;

protected:
    BaseStatementKind kind_ = BaseStatementKind::None;
    // Atomic: a commit on another thread asks every statement of the connection whether it is busy.
    std::atomic<BaseCursorState> cursorState_{BaseCursorState::Allocated};

private:
    // One bound column as every row of the result set moves it: its number, the C type with
    // SQL_C_DEFAULT resolved against the column's SQL type, and the terminator width setNull
    // writes (2 for SQL_C_WCHAR, 1 for SQL_C_CHAR, 0 for the others).
    struct ColumnTransfer {
        SQLUSMALLINT column;
        SQLSMALLINT cType;
        int width;
        int direct;  // the driver's writer (planDirectColumn), 0 for the conversion engine
        // The column's ARD record: every change of the ARD's records makes the plan again.
        const BaseAXDRecord* record;
        // The addresses of the column's buffers for a rowset's first row and the bytes from row
        // to row (none for a buffer not bound), found once per rowset: the bind type and offset
        // hold for a whole rowset.
        std::uintptr_t data = 0, indicator = 0, octetLength = 0;
        std::uintptr_t dataStep = 0, indicatorStep = 0, octetLengthStep = 0;
    };
    // Sets the rowset's buffers of every plan entry; transferBoundColumns uses them while
    // rowsetTargets_ is set.
    void findRowsetTargets();
    // The driver's writer for (column, cType), or 0 when the value must go through
    // transferColumnData: a catalog result, or a work-around that rewrites values afterwards.
    int directWriterFor(SQLUSMALLINT column, SQLSMALLINT cType);
    // The same for SQLGetData, kept per column for the C type last asked for.
    int getDataWriterFor(SQLUSMALLINT column, SQLSMALLINT cType);
    int buildTransferPlan(SQLULEN rowsetSize);
    // The bound columns of rowset row `row`: 0, or 1 after posting; `fatal` (optional) is set
    // when the row could not be decoded for the conversion engine.
    int transferBoundColumns(std::uint32_t row, bool* fatal = nullptr);
    int transferBookmark(std::uint32_t row);
    int releaseHeldRow();
    int readColumnData(SQLUSMALLINT column, SQLSMALLINT cType, BaseOutString& out);
    int computeRowsetStart(SQLSMALLINT orientation, SQLLEN offset, SQLULEN rowsetSize, int callKind, SQLLEN& start,
                           bool& noData);
    int getDataBody(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER target, SQLLEN bufferLength,
                    SQLLEN* strLenOrInd);
    SQLUSMALLINT* applicationRowStatus() const;

    std::vector<ColumnTransfer> transferPlan_;
    // Every column of the result is bound, with a direct writer, and no bookmark is.
    bool planAllDirect_ = false;
    bool rowsetTargets_ = false;
    // SQLGetData's writer of each column (index column - 1) for the C type it was chosen for;
    // forgotten with the result set.
    struct GetDataWriter {
        SQLSMALLINT cType;
        int writer;
    };
    std::vector<GetDataWriter> getDataWriters_;
    // The row statuses of the rowset, grown to the largest rowset and copied out after each fetch.
    std::vector<SQLUSMALLINT> rowStatus_;
    SQLULEN lastRowsetSize_ = 0;
    SQLLEN heldRow_ = 0;  // the row the driver keeps locked since it was fetched, 0 for none
    bool endOfData_ = false;  // a forward-only cursor reported its end
    SQLULEN rowsDelivered_ = 0;  // rows a forward-only cursor gave, for SQL_ATTR_MAX_ROWS
    bool extendedFetchInUse_ = false;  // SQLExtendedFetch runs: its array, not the IRD's, gets the statuses
    SQLUSMALLINT* extendedFetchStatus_ = nullptr;
    std::uint16_t diagColumn_ = 0;  // the column the diagnostics of a transfer name
    // The SQLGetData progress: the column read last (0 none), the C type of its last piece, the
    // bytes of it the application received, and whether it was given whole.
    SQLUSMALLINT getDataColumn_ = 0;
    SQLSMALLINT getDataCType_ = 0;
    SQLLEN getDataReturned_ = 0;
    bool columnFullyReturned_ = false;
    SQLINTEGER getDataExtensions_ = -1;  // SQL_GETDATA_EXTENSIONS, asked once
    // Frees the values SQLPutData collected.
    void freePendingValues();
    std::uint64_t parameterWalks_ = 0;  // the walks begun, for parameterWalk
    // Ends an execution that failed while data at execution was supplied: SQL_ERROR.
    SQLRETURN failExecution();
    // The server returns no output values: before the execution every output parameter must
    // have a place for its NULL (0, or 1 after 22002), after it each receives SQL_NULL_DATA.
    int checkOutputPlaces();
    void markOutputsNull();
    // The text of SQLPrepare or SQLExecDirect in the connection's encoding: the caller's own
    // bytes, or their UTF-8 form in `converted` when the connection keeps UTF-8 text and the
    // application writes another code page. 0, or 1 after posting.
    int connectionText(SQLCHAR* statementText, SQLINTEGER textLength, std::string& converted, std::string_view& text);
    // The text argument of SQLPrepare or SQLExecDirect: present (HY009) and of a valid length
    // (HY090). 0, or 1 after posting.
    int checkStatementText(SQLCHAR* statementText, SQLINTEGER textLength);
    // SQLPrepareW and SQLExecDirectW: the wide text becomes the connection's text here, once, and
    // `narrow` (prepare or execDirect) takes it as it stands.
    SQLRETURN wideStatementText(SQLUSMALLINT function, SQLRETURN (BaseStatement::*narrow)(SQLCHAR*, SQLINTEGER),
                                SQLWCHAR* statementText, SQLINTEGER textLength);
    // What the pipeline left of the previous preparation goes.
    void forgetPreparation();
    bool preparedNoScan_ = false;  // SQL_ATTR_NOSCAN as the kept text was prepared
    // The narrow operation runs for its Unicode twin, whose text is the connection's already.
    bool wideEntry_ = false;
    // The classification of the prepared text: the exit of every execution resets the one the
    // diagnostics read, and each SQLExecute of the preparation sets it again.
    int preparedType_ = 0;
    int preparedObjectType_ = 0;
    int setStmtAttrBody(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length);
    int setScrollable(bool scrollable);
    int resetParameters();
    int useApplicationDescriptor(SQLINTEGER attribute, BaseDescriptor* descriptor);

    friend class BaseStatementCall;
    friend class BaseCatalogInfo;  // gives back the IRD a nested result set aside
    friend class BaseConnection;  // guards the cursor names of its statements
    // The IRD record of a visible result column: 0, or 1 after 07005 or 07009.
    int resultColumnRecord(SQLUSMALLINT column, BaseIRDRecord*& record);
    // Guarded by the connection's list lock: another statement's SQLSetCursorName reads it.
    std::string cursorName_;
    BaseConnection& connection_;
    BaseErrorList errors_;
    ZoCriticalSection callLock_;
    std::mutex cancelLock_;
    std::atomic<bool> cancelRequested_{false};
    std::atomic<std::int16_t> currentApi_{-1};
    std::atomic<const ZoThreadInfo*> outerCallThread_{nullptr};
    std::unique_ptr<BaseAXD> implicitArd_;
    std::unique_ptr<BaseAXD> implicitApd_;
    std::unique_ptr<BaseIRD> ird_;
    std::unique_ptr<BaseIPD> ipd_;
    BaseAXD* ard_ = nullptr;
    BaseAXD* apd_ = nullptr;
    std::unique_ptr<CharConverterSet> converter_;
    // The descriptions and bindings of the current-row values the driver is sent, apart from the
    // application's descriptors (made on first use).
    std::unique_ptr<BaseAXD> currentRowApd_;
    std::unique_ptr<BaseIPD> currentRowIpd_;
    int describeCurrentRowValues();
    // The preparation of a condition that names a row, made again for the cursor's current row.
    int prepareAgainForCurrentRow();

    // ---- Positioned operations (basesetpos.cpp)
    int performSetPos(bool resume, bool& needData);
    int buildPositionedUpdate(std::uint32_t row, bool& needData, bool& touched);
    int buildPositionedInsert(std::uint32_t row, bool& needData);
    int positionedTable(std::string& table);
    int rowColumns(std::uint32_t row, std::vector<SQLUSMALLINT>& columns, std::vector<std::string>& names);
    int runRowStatement(const std::string& text, const std::vector<SQLUSMALLINT>& columns, std::uint32_t row,
                        bool& needData, bool& touched);
    void finishRow(std::uint32_t row, bool touched);
    void dropHelperStatement();
    SQLRETURN paramDataBody(SQLPOINTER* value);
    SQLRETURN putDataBody(SQLPOINTER data, SQLLEN strLenOrInd);
    // The second statement of the row operation, kept for the rows of one call while its text
    // stays the same, and while it waits for data at execution.
    std::unique_ptr<BaseStatement> helperStatement_;
    std::string helperText_;
    bool rowDataAtExec_ = false;  // the row operation waits for a bound column's value
    SQLUSMALLINT setPosOperation_ = 0;
    SQLULEN setPosRow_ = 0;  // the row named, 0 for all
    std::uint32_t setPosNext_ = 0, setPosEnd_ = 0;  // the row in work and the end of the rows
    std::uint32_t setPosPrevious_ = 0;  // the current row before an SQL_ADD
    std::uint32_t setPosDone_ = 0, setPosFailed_ = 0;
    bool setPosResumeFailed_ = false;  // the row in work failed at its data at execution
    std::size_t setPosDiagnostics_ = 0;  // the diagnostics before the row in work
    // The status array of the last SQLExtendedFetch, which an ODBC 2 application reads after
    // SQLSetPos as well; null after SQLFetch and SQLFetchScroll.
    SQLUSMALLINT* rowOperationStatus_ = nullptr;
};

// The statement's call bracket: the lock of the connection's threading model (the statement's
// own lock under the thread-safe model), the cancellation check, and on exit the diagnostic
// header fields and the return-code rules.
class BaseStatementCall {
public:
    BaseStatementCall(BaseStatement& statement, SQLUSMALLINT api, bool outer = false);
    ~BaseStatementCall();
    BaseStatementCall(const BaseStatementCall&) = delete;
    BaseStatementCall& operator=(const BaseStatementCall&) = delete;

    bool entered() const { return call_.entered(); }
    SQLRETURN exit(SQLRETURN rc);

private:
    BaseStatement& statement_;
    BaseCall call_;
};

template <typename Build>
SQLRETURN BaseStatement::runCatalogBuild(SQLUSMALLINT api, Build build)
{
    BaseStatementCall call(*this, api);
    if (!call.entered() || checkCatalogCallState() != 0)
        return call.exit(SQL_ERROR);
    if (build() != 0) {
        resetStatement(false, false);
        return call.exit(SQL_ERROR);
    }
    return call.exit(SQL_SUCCESS);
}
