// informix/infstmt.h
//
// InfStatement: the Informix form of BaseStatement. It prepares the application's text on the
// server through its own SQLI statement (statements of SQLExecDirect that return nothing run
// at once by EXECUTE IMMEDIATE), describes the result columns into the IRD, declares and opens
// the cursor, runs the statement and reports the rows it touched, and closes and releases all
// of it again. The fetch buffers of every result column live in one block made at the first
// execution, so no row costs an allocation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/zomemory.h"
#include "framework/basestmt.h"
#include "informix/infkeyset.h"
#include "sqli/SQLICMDStatement.h"

class BaseIPDRecord;
class BaseTablesInfo;
struct InfCatalogNames;
class InfConnection;
class InfRowSpool;
class SQLIClientAPI;

// A literal the server refused in the text, taken out of it: its value (quotes removed, a
// doubled quote made single), where its "?" stands in the prepared text, that marker's place
// among the text's markers, and the Informix type found for it (0 for none).
struct InfLiteralParameter {
    std::string text;
    std::size_t offset = 0;
    std::uint16_t slot = 0;
    std::uint16_t type = 0;
};

class InfStatement : public BaseStatement {
public:
    static constexpr std::uint16_t kNoSlot = 0xFFFF;

    explicit InfStatement(InfConnection& connection);
    ~InfStatement() override;

    int prepareOnServer(BaseSqlString& text) override;
    int executeOnServer() override;
    SQLLEN getRowsAffected() override { return rowsAffected_; }
    int closeServerCursor() override;
    int releaseServerStatement(bool final) override;
    std::string getServerCursorName() override { return cursorName_; }
    // On a keyset-driven cursor standing on a row of its keyset, the row is named by its ROWID
    // (infcurrentrow.cpp); otherwise by the framework's comparison of its values.
    int buildCurrentRowCondition(BaseStatement& cursor, BaseSqlString& text) override;
    // The ROWID of the current row of a keyset-driven cursor: false when it has none.
    bool currentRowid(std::int32_t& rowid);

    // ---- The fetch (inffetch.cpp)
    int fetchNext(bool& end) override;
    int fetchAt(SQLLEN row, SQLUSMALLINT& status, bool hold) override;
    int decodeFetchedRow() override;
    int getColumnData(SQLUSMALLINT column, SQLSMALLINT cType, BaseOutString& out) override;
    // ---- The direct writers of the common text reads (infdirect.cpp)
    int planDirectColumn(SQLUSMALLINT column, SQLSMALLINT cType) override;
    int writeDirectColumn(SQLUSMALLINT column, int writer, BaseOutString& out) override;

    // The place among the markers of the prepared text (from 0) of the application's parameter
    // n (from 1): the literals taken out of the text before it move it on. kNoSlot for a
    // parameter the server never sees (the return value of EXECUTE PROCEDURE ? =).
    std::uint16_t parameterSlot(std::uint16_t n) const;
    const std::vector<InfLiteralParameter>& literalParameters() const { return literals_; }
    // The text as the server prepared it.
    const std::string& preparedText() const { return preparedText_; }

    // ---- Parameters (infparam.cpp)
    int putParameterValue(SQLUSMALLINT parameter, const void* data, SQLLEN lengthOrIndicator, int mode) override;
    int freeParameterBuffers(bool resetting) override;
    int checkParameterConversion(SQLUSMALLINT parameter, SQLSMALLINT& cType, SQLSMALLINT sqlType) override;
    // The values the next execution binds, one per marker.
    const SQLIValueSet& parameterValues() const { return parameterValues_; }
    // ---- Catalog queries (infcatalog.cpp)
    int queryTables(BaseTablesInfo& info) override;
    int convertCatalogValue(SQLUSMALLINT column, SQLSMALLINT cType, BaseOutString& out, const void* data,
                            std::size_t length, int kind) override;

    // ---- Columns, keys, statistics and special columns (infcolumns.cpp)
    int queryColumns(BaseColumnsInfo& info) override;
    int queryPrimaryKeys(BasePrimaryKeysInfo& info) override;
    int queryForeignKeys(BaseForeignKeysInfo& info) override;
    int queryStatistics(BaseStatisticsInfo& info, bool internalCaller) override;
    int querySpecialColumns(BaseSpecialColumnsInfo& info, bool& declined) override;
    int describeCatalogTable(const std::optional<std::string>& catalog, const std::optional<std::string>& schema,
                             const std::string& table, bool& described) override;

    // ---- Privileges and procedures (infprocs.cpp)
    int queryTablePrivileges(BaseTablePrivilegesInfo& info) override;
    int queryColumnPrivileges(BaseColumnPrivilegesInfo& info) override;
    int queryProcedures(BaseProceduresInfo& info) override;
    int queryProcedureColumns(BaseProcedureColumnsInfo& info) override;
    // Value `position` (from 0) of the current catalog row as the server sent it, trailing
    // blanks kept (absent for NULL).
    std::optional<std::string> catalogPiece(std::size_t position);
    // The catalog and owner inputs of a query: `nothing` when the catalog is no plain name (no
    // text is sent), the schema value and pattern lower-cased unless owners compare as stored.
    int prepareProcsQuery(const std::optional<std::string>& catalog, std::optional<std::string>* schema,
                          std::optional<std::string>* schemaPattern, struct InfProcsQuery& query, bool& nothing);
    // A name value and its pattern lower-cased in the connection's encoding: 0, or 1 after posting.
    int lowerCatalogName(std::optional<std::string>& value, std::optional<std::string>* pattern);
    // TABLE_CAT and PROCEDURE_CAT: the catalog argument, else the current database.
    std::optional<std::string> catalogColumnValue(const std::optional<std::string>& catalog) const;

    // Read by the fetch and the tests.
    SQLICMDStatement& sqliStatement() { return sqli_; }
    bool isPrepared() const { return prepared_; }
    bool isCursorOpen() const { return cursorOpen_; }
    bool ranImmediately() const { return executedImmediately_; }
    // The longest LVARCHAR value the server sends: a fetch buffer is one byte longer.
    std::uint32_t lvarcharLimit() const;

private:
    InfConnection& infConnection() const;
    SQLIClientAPI* session() const;
    // Posts the session's records for a negative result (HY000 unless the sqlcode names
    // another state) and answers 1.
    int serverFailed();
    // Describes the first `described` columns of the set (all of them by default) as the result.
    int describeColumns(const SQLIValueSet& columns, std::size_t described = SIZE_MAX);
    // The rewrites of the text for the server (infrewrite.cpp). Every edit goes through
    // editText, which keeps the application's markers and the literals taken out at their places.
    int editText(BaseSqlString& sql, std::size_t start, std::size_t length, std::string_view replacement);
    void assignSlots();
    int fixExecuteProcedure(BaseSqlString& sql);
    int convertBackquotedNames(BaseSqlString& sql);
    // Takes the literal that the server's error (code, 1-based position) points at out of the
    // text: 0 when a literal became a marker, 1 when none was found (nothing changed).
    int literalToParameter(BaseSqlString& sql, SQLIResult code, std::uint16_t position);
    std::uint16_t assignedColumnType(const BaseSqlString& sql, std::size_t literalStart);
    // The PREPARE, again for each literal the server refuses: 0, or 1 after posting.
    int prepareWithRetries(BaseSqlString& sql);
    int allocateResultBuffers();
    void detachResultBuffers();
    // Prepares a catalog text and opens its cursor, reading the first `bindCount` values of each
    // row; `empty` when the server has no rows for it (-202, or a database it cannot open:
    // -329, -908, -926, told to nobody). 0, or 1 after posting.
    int openCatalogQuery(const std::string& text, std::uint16_t bindCount, bool& empty);
    // Calls `row` for every row of the open catalog query: 0, or 1 after posting.
    template <typename Row>
    int readCatalogRows(Row row)
    {
        for (;;) {
            bool end = false;
            if (fetchNext(end) != 0)
                return 1;
            if (end)
                return 0;
            if (row() != 0)
                return 1;
        }
    }
    // Value `position` (from 0) of the current catalog row: text without its trailing blanks
    // (absent for NULL), and a number (0 for NULL).
    std::optional<std::string> catalogText(std::size_t position);
    std::int32_t catalogNumber(std::size_t position);
    // The names a catalog text compares, from the normalised arguments: a catalog that is no
    // database name sets `ruledOut` (no rows, nothing sent); schema and table folded as the
    // server keeps them. 0, or 1 after posting.
    int catalogNames(const std::optional<std::string>& catalog, const std::optional<std::string>& schema,
                     const std::optional<std::string>& table, InfCatalogNames& names, bool& ruledOut);
    // The first column of a catalog row: the catalog argument, else the current database.
    std::optional<std::string> catalogColumnValue(const std::optional<std::string>& argument);
    // SQLStatistics' columns of the named table and of a synonym's base table, by column number.
    struct StatisticsColumn {
        std::string name;
        std::int32_t colno = 0;
    };
    int loadStatisticsColumns(const InfCatalogNames& names);
    std::vector<StatisticsColumn> statisticsColumns_;
    // A SELECT on a scrollable cursor without long columns: its cursor scrolls on the server.
    bool scrollsOnServer() const;
    // A SELECT on a scrollable cursor with long columns: its rows are read at execution and
    // served from the spool.
    bool spoolsRows() const;
    int cacheRowsToFile();
    // A SELECT on a keyset-driven cursor runs through the ROWID keyset when its rows can be keyed
    // and its keyset query prepares; otherwise its cursor becomes static (01S02). 0, or 1.
    int setUpRowidKeyset(std::string_view text, std::uint16_t markers);
    int loadKeyset();
    // Forgets the spooled rows and the keyset.
    void forgetCachedRows();
    // Passes the current row's values through the connection's translation library: 0, or 1
    // after its diagnostic.
    int translateFetchedRow();

    // One parameter's buffers: its in-memory form, its indicator, and the bytes of a long value
    // (with a hexadecimal digit a piece left over).
    struct ParameterBuffer {
        ZoBlock<unsigned char> data;
        std::size_t size = 0;
        std::int16_t indicator = -1;
        std::string longData;
        std::string pendingDigit;
    };
    // The C types whose values are copied into the SQLI form as they stand: the conversion
    // engine would do no more than the copy for them. A value the copy cannot take (the
    // server's NULL, an invalid timestamp) goes to the engine, which answers it as before.
    enum class DirectForm : std::uint8_t {
        None,
        Int16,
        Int32,
        Int64,
        Real,
        Double,
        Timestamp
    };
    // What one parameter's values become: its records, its place, the SQL type it is sent as
    // and the SQLI type and length word that gives. Made for every value, or once per walk over
    // the parameter sets (BaseStatement::parameterWalk) for the whole values of the walk.
    struct ParameterPlan {
        std::uint64_t walk = 0;
        const BaseIPDRecord* record = nullptr;
        const BaseAXDRecord* application = nullptr;
        std::uint16_t slot = kNoSlot;
        SQLSMALLINT sqlType = 0;
        SQLSMALLINT cType = SQL_C_DEFAULT;  // the APD's, SQL_C_DEFAULT resolved
        SQLITypeCode described = SQLI_TYPE_CHAR;
        SQLITypeCode type = SQLI_TYPE_CHAR;
        std::uint32_t lengthWord = 0;
        bool longValue = false;  // pieces streamed to the driver are appended
        std::uint16_t refusal = 0;  // the error kind the value is refused with, 0 for none
        DirectForm direct = DirectForm::None;
    };
    void decideParameter(SQLUSMALLINT parameter, ParameterPlan& plan) const;
    // The plan of driver parameter `parameter` for a value handed in `mode`: the walk's own, or
    // `fresh` decided for this value alone.
    const ParameterPlan& parameterPlan(SQLUSMALLINT parameter, int mode, ParameterPlan& fresh);
    // Sizes the values to the markers the server sees: 0, or 1 after the report.
    int setUpParameterValues();
    // Puts the literals taken out of the text into their places among the values: 0 or 1.
    int bindLiteralValues();
    // The entry the server described for a value, or null.
    const SQLIValue* describedParameter(std::size_t slot) const;
    // Points value `slot` at a zeroed buffer of at least `size` bytes: 0, or 1 after the report.
    int setParameterBuffer(std::size_t slot, std::size_t size);
    int encodeText(const ParameterPlan& plan, const void* data, SQLLEN length);
    int encodeFixed(const ParameterPlan& plan, SQLUSMALLINT parameter, const void* data, SQLLEN length);
    // The value copied into its SQLI form (plan.direct): false when the engine must convert it.
    bool copyDirect(const ParameterPlan& plan, const void* data, unsigned char* out) const;
    // Appends a piece of a BYTE or TEXT value; mode 0 and 3 end the value. 0, or 1 after posting.
    int appendLongValue(std::size_t slot, const BaseIPDRecord& record, const void* data, SQLLEN length, int mode);

    // ---- Large objects (inflob.cpp)
    // The contents of BYTE, TEXT, BLOB or CLOB column `column` of the current row in C type
    // `cType`: 0, or 1 after posting.
    int getLargeColumnData(SQLUSMALLINT column, SQLSMALLINT cType, BaseOutString& out);
    int streamSmartLob(SQLUSMALLINT column, const SQLIValue& value, BaseOutString& out);
    // The whole value into lobValue_: 0, or 1 after posting.
    int readWholeLargeObject(const SQLIValue& column);
    // `size` bytes from `offset` of the object (or all from there with `toEnd`) into `sink`.
    int readSmartLobRange(const SQLIValue& column, std::uint64_t offset, std::uint64_t size, bool toEnd,
                          SQLILobSink& sink, std::uint64_t& total);
    // An UPDATE whose long-data values the server refused for BLOB or CLOB columns: the values
    // assigned to such columns become BLOB or CLOB values. True when one did.
    bool retypeLongDataParameters();
    // The execution with values, once more after the retyping when the server asks for it.
    SQLIResult executeWithLongDataRetry(SQLIClientAPI& server);

    SQLICMDStatement sqli_;
    SQLIValueSet parameterValues_;
    std::vector<ParameterBuffer> parameterBuffers_;
    std::vector<ParameterPlan> parameterPlans_;  // by driver parameter - 1
    std::string cursorName_;
    std::string preparedText_;
    std::vector<std::size_t> markers_;  // the application's markers in the text; npos when removed
    std::vector<InfLiteralParameter> literals_;
    std::vector<std::uint16_t> markerOrder_;  // the slot of each of markers_
    std::uint16_t serverMarkers_ = 0;  // the markers the server sees
    SQLIValueSet* columns_ = nullptr;  // the SQLI statement's described result, not owned
    ZoBlock<unsigned char> resultBuffers_;
    SQLLEN rowsAffected_ = -1;
    bool isSelect_ = false;
    bool isInsert_ = false;
    bool isExecuteProcedure_ = false;
    bool prepared_ = false;
    bool cursorOpen_ = false;
    bool executedImmediately_ = false;
    // The last fetch of an EXECUTE PROCEDURE failed: the next failure ends its rows instead.
    bool procedureFetchFailed_ = false;
    // The current row came from the server's tuple as it stands (not from the spool, not
    // translated): the direct writers read its wire bytes. rowUndecoded_: its values are not in
    // the column buffers yet (a row of a rowset that only the writers read).
    bool wireRow_ = false;
    bool rowUndecoded_ = false;
    std::unique_ptr<InfRowSpool> spool_;  // made at the first spooling execution
    bool spooled_ = false;  // the current result is served from the spool
    bool usesRowidKeyset_ = false;
    InfRowidKeysetTexts keyset_;
    std::vector<std::int32_t> rowids_;  // the keyset: the ROWID of each row of the result
    // The large value read whole for the column lobValueColumn_ (0 none); its capacity is kept,
    // so reading many rows allocates once. The length of the object column lobStreamColumn_
    // streams, learnt at its first piece.
    std::string lobValue_;
    SQLUSMALLINT lobValueColumn_ = 0;
    SQLUSMALLINT lobStreamColumn_ = 0;
    std::uint64_t lobTotal_ = 0;
    // The bytes of the streamed object from lobWindowStart_ held for the pieces that follow.
    std::string lobWindow_;
    std::uint64_t lobWindowStart_ = 0;
    std::size_t lobWindowLength_ = 0;
};
