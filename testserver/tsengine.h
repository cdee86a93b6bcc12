// testserver/tsengine.h
//
// What the conversation (tssession.cpp) asks of the SQL engine behind a session: prepare a
// statement text, describe it, run it with parameter values, materialise a cursor's rows as
// encoded tuples, and carry out transactions. The engine knows nothing of elements or sockets;
// the conversation knows nothing of SQL.
//
// Rows are materialised at open, so cursors survive COMMIT and ROLLBACK and scroll freely.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testserver/tsreply.h"
#include "testserver/tsrequest.h"

namespace ifxtest {

struct Database;
class LobStore;

struct SqlError {
    std::int16_t sqlcode = 0;
    std::uint16_t position = 0;  // 1-based offset into the statement text; 0 when none
    std::string param;
    std::int16_t isam = 0;
};

// A cursor's rows, each already in its tuple form.
struct RowSet {
    std::vector<std::uint8_t> data;
    std::vector<std::uint32_t> offsets;  // start of each row in data; one extra entry at the end
    std::vector<std::int64_t> rowids;  // per row, for WHERE CURRENT OF; empty when none
    // A 9.51 server's short BOOLEANs: 4 per BOOLEAN column added to each tuple length, and per row
    // the NULL BOOLEANs, each owed one byte after the tuple. Zero and empty otherwise.
    std::uint32_t booleanRoom = 0;
    std::vector<std::uint16_t> nullBooleans;
    std::size_t size() const { return offsets.empty() ? 0 : offsets.size() - 1; }
    const std::uint8_t* row(std::size_t i) const { return data.data() + offsets[i]; }
    std::size_t length(std::size_t i) const { return offsets[i + 1] - offsets[i]; }
};

struct ExecResult {
    std::uint32_t rows = 0;  // rows affected
    std::uint32_t serial = 0;  // the SERIAL value an INSERT assigned, else 0
};

enum class TransactionVerb {
    None,
    Begin,
    Commit,
    Rollback
};

// Cursors by name, for WHERE CURRENT OF (names compare ignoring case).
class CursorDirectory {
public:
    virtual ~CursorDirectory() = default;
    // The row id of the named cursor's current row, or nothing.
    virtual std::optional<std::int64_t> currentRowid(const std::string& cursorName) const = 0;
};

class PreparedStatement {
public:
    virtual ~PreparedStatement() = default;
    virtual std::uint16_t statementType() const = 0;
    // The result columns; for INSERT with markers the markers' target columns.
    virtual const std::vector<ColumnDesc>& columns() const = 0;
    virtual bool returnsRows() const = 0;
    virtual bool forUpdate() const { return false; }
    virtual TransactionVerb transactionVerb() const { return TransactionVerb::None; }
    virtual bool execute(const std::vector<BindValue>& params, ExecResult& out, SqlError& error) = 0;
    virtual bool open(const std::vector<BindValue>& params, RowSet& rows, SqlError& error) = 0;
};

struct SessionSettings {
    const Database* database = nullptr;  // null: logged in without a database
    std::string user;
    bool delimitedIdentifiers = false;
    bool floatBigEndian = false;
    bool shortBooleans = false;  // the 9.51 BOOLEAN form
    std::size_t literalLimit = 256;
    bool describeUpdateMarkers = false;
};

class EngineSession {
public:
    virtual ~EngineSession() = default;
    virtual std::unique_ptr<PreparedStatement> prepare(const std::string& text, std::uint16_t markers,
                                                       SqlError& error) = 0;
    virtual bool begin(SqlError& error) = 0;
    virtual bool commit(SqlError& error) = 0;
    virtual bool rollback(SqlError& error) = 0;
    // Checked between steps of long work: true when the client's cancel byte arrived.
    virtual void setInterruptCheck(bool (*check)(void*), void* argument) = 0;
    // The session's large objects; none without a database.
    virtual LobStore* lobs() { return nullptr; }
};

class DatabaseRegistry;

// The engine of one connection; null with an error when the database cannot be opened.
std::unique_ptr<EngineSession> openEngineSession(DatabaseRegistry& registry, const SessionSettings& settings,
                                                 const CursorDirectory& cursors, SqlError& error);

}  // namespace ifxtest
