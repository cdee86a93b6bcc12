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
#include <string>
#include <string_view>
#include <vector>

#include "foundation/zomemory.h"
#include "framework/basestmt.h"
#include "informix/infkeyset.h"
#include "sqli/SQLICMDStatement.h"

class InfConnection;
class InfRowSpool;
class SQLIClientAPI;

class InfStatement : public BaseStatement {
public:
    explicit InfStatement(InfConnection& connection);
    ~InfStatement() override;

    int prepareOnServer(BaseSqlString& text) override;
    int executeOnServer() override;
    SQLLEN getRowsAffected() override { return rowsAffected_; }
    int closeServerCursor() override;
    int releaseServerStatement(bool final) override;
    std::string getServerCursorName() override { return cursorName_; }

    // ---- The fetch (inffetch.cpp)
    int fetchNext(bool& end) override;
    int fetchAt(SQLLEN row, SQLUSMALLINT& status, bool hold) override;
    int getColumnData(SQLUSMALLINT column, SQLSMALLINT cType, BaseOutString& out) override;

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
    int describeColumns(const SQLIValueSet& columns);
    int allocateResultBuffers();
    void detachResultBuffers();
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

    SQLICMDStatement sqli_;
    std::string cursorName_;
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
    std::unique_ptr<InfRowSpool> spool_;  // made at the first spooling execution
    bool spooled_ = false;  // the current result is served from the spool
    bool usesRowidKeyset_ = false;
    InfRowidKeysetTexts keyset_;
    std::vector<std::int32_t> rowids_;  // the keyset: the ROWID of each row of the result
};
