// testserver/tssqlite.cpp
//
// The engine of a session: one SQLite connection to the session's database with its catalog
// attached as "informix". A statement text is answered by the session statements, the DDL module
// or, rewritten, by SQLite itself. FOR UPDATE queries of one table keep the row id of each row,
// so that WHERE CURRENT OF can name the row the cursor stands on.
//
// Long work notices the client's cancel byte through SQLite's progress handler, which asks the
// conversation between steps of the virtual machine.
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "testserver/tscatalog.h"
#include "testserver/tscodes.h"
#include "testserver/tsdatabase.h"
#include "testserver/tsddl.h"
#include "testserver/tsdescribe.h"
#include "testserver/tsengine.h"
#include "testserver/tsfunctions.h"
#include "testserver/tslob.h"
#include "testserver/tsprivileges.h"
#include "testserver/tsspl.h"
#include "testserver/tsrewrite.h"
#include "testserver/tssessionsql.h"
#include "testserver/tssqlerror.h"
#include "testserver/tsvalues.h"

namespace ifxtest {

namespace {

// Declared ahead because a statement refers to its session; the member functions that call into
// the session are defined after both classes.
class SqliteSession;

// One rewritten statement. prepare has to succeed before execute or open, which bind afresh on
// each run and reset at the end, so the same object can run many times. It refers to the session's
// connection, types and cursors and must not be used after the session is gone.
class SqlStatement : public PreparedStatement {
public:
    SqlStatement(SqliteSession& session, Rewrite rewrite) : session_(session), rw_(std::move(rewrite)) {}
    ~SqlStatement() override
    {
        sqlite3_finalize(stmt_);
        sqlite3_finalize(serialQuery_);
    }

    bool prepare(SqlError& error);

    std::uint16_t statementType() const override { return type_; }
    const std::vector<ColumnDesc>& columns() const override { return described_; }
    // Asks resultTypes_ and not described_, because an INSERT can describe its markers there
    // without returning a row.
    bool returnsRows() const override { return !resultTypes_.empty(); }
    bool forUpdate() const override { return rw_.forUpdate; }
    bool execute(const std::vector<BindValue>& params, ExecResult& out, SqlError& error) override;
    bool open(const std::vector<BindValue>& params, RowSet& rows, SqlError& error) override;

private:
    bool bindAll(const std::vector<BindValue>& params, SqlError& error);
    // Fills error and returns false, so that callers can return its result directly.
    bool failed(int rc, SqlError& error);
    std::uint32_t serialValue();

    SqliteSession& session_;
    Rewrite rw_;
    sqlite3_stmt* stmt_ = nullptr;
    sqlite3_stmt* serialQuery_ = nullptr;
    std::uint16_t type_ = stmttype::Other;
    std::vector<IfxType> resultTypes_;
    std::vector<ColumnDesc> described_;
    // One entry for each of rw_.targets, in order; empty where the column could not be resolved.
    std::vector<std::optional<IfxType>> markerTypes_;
    // Stays empty unless the statement is an INSERT into a table with a serial column; execute
    // uses that as its test.
    std::string serialColumn_;
};

// Owns the connection and the settings that the rewriter, the DDL module and the routines share by
// pointer. prepare offers a text to each of them in turn; transactions and the cancel check act on
// the same connection.
class SqliteSession : public EngineSession {
public:
    SqliteSession(sqlite3* db, const SessionSettings& settings, const CursorDirectory& cursors,
                  std::uint32_t lvarcharMax)
        : db_(db), settings_(settings), cursors_(cursors), types_(lvarcharMax)
    {
        rewrite_.delimitedIdentifiers = settings.delimitedIdentifiers;
        rewrite_.user = settings.user;
        rewrite_.database = settings.database ? settings.database->name : "";
        rewrite_.lvarcharMax = lvarcharMax;
        rewrite_.literalLimit = settings.literalLimit;
        rewrite_.ansi = settings.database && settings.database->ansi;
        rewrite_.synonymBase = [this](const std::string& name) { return synonymBase(db_, name); };
        values_.floatBigEndian = settings.floatBigEndian;
        values_.shortBooleans = settings.shortBooleans;
        values_.lobs = &lobs_;
        // Runs after about every 20000 virtual machine instructions. A nonzero result makes the
        // running step fail with SQLITE_INTERRUPT, which sqliteError turns into Interrupted.
        sqlite3_progress_handler(db_, 20000, &SqliteSession::progress, this);
        sqlite3_create_function(db_, "ifx_user", 0, SQLITE_UTF8, this, &SqliteSession::user, nullptr, nullptr);
        sqlite3_create_function(db_, "ifx_test_sleep", 1, SQLITE_UTF8, this, &SqliteSession::sleep, nullptr, nullptr);
        registerInformixFunctions(db_);
    }
    // Unlike sqlite3_close, the v2 form accepts statements that are not yet finalized and puts off
    // the real close until they are.
    ~SqliteSession() override { sqlite3_close_v2(db_); }

    std::unique_ptr<PreparedStatement> prepare(const std::string& text, std::uint16_t, SqlError& error) override
    {
        error = SqlError{};
        // Each stage has three outcomes: a statement, an error, or neither. Only the last passes
        // the text on, so the sqlcode has to be tested after each null result.
        if (auto statement = prepareSessionStatement(text, error))
            return statement;
        if (error.sqlcode)
            return nullptr;
        std::vector<Token> tokens;
        std::size_t fault = 0;
        // Positions count from 1, offsets from 0. A text without tokens is a syntax error too, and
        // the return here lets the code below read tokens[0].
        if (!tokenize(text, tokens, fault) || tokens.empty()) {
            error = SqlError{.sqlcode = sqlcode::SyntaxError, .position = static_cast<std::uint16_t>(fault + 1)};
            return nullptr;
        }
        DdlContext ddl{.db = db_, .settings = &rewrite_, .types = &types_};
        if (auto statement = prepareDdl(text, tokens, ddl, error))
            return statement;
        if (error.sqlcode)
            return nullptr;
        SplContext spl{.db = db_, .settings = &rewrite_, .values = &values_};
        if (auto statement = prepareRoutineCall(text, tokens, spl, error))
            return statement;
        if (error.sqlcode)
            return nullptr;
        // Caught by its first two words, whatever kind sqlKindOf gives it, so that it does not
        // reach the rewriter as an ordinary UPDATE.
        bool statistics = tokens.size() > 1 && tokens[0].is("update") && tokens[1].is("statistics");
        if (sqlKindOf(tokens) == SqlKind::Other || statistics) {
            // A statement this server does not carry out, or no statement at all.
            static constexpr std::string_view verbs[] = {
                "alter", "close",     "connect", "database", "declare",  "describe", "execute",
                "fetch", "free",      "grant",   "info",     "load",     "lock",     "merge",
                "open",  "output",    "prepare", "put",      "release",  "rename",   "revoke",
                "save",  "savepoint", "set",     "start",    "truncate", "unload",   "unlock"};
            // Starts true for UPDATE STATISTICS, since "update" is not in the list. A known verb
            // is reported as not implemented with the verb as parameter, any other first word as a
            // syntax error without one.
            bool known = statistics;
            for (std::string_view v : verbs)
                known = known || tokens[0].is(v);
            error = SqlError{.sqlcode = known ? sqlcode::NotImplemented : sqlcode::SyntaxError,
                             .position = static_cast<std::uint16_t>(tokens[0].offset + 1),
                             .param = known ? tokens[0].text : ""};
            return nullptr;
        }
        Rewrite rewrite;
        if (!rewriteSql(text, rewrite_, rewrite, error))
            return nullptr;
        // Compiled now, so that unknown tables and columns are reported at prepare and not at the
        // first run. On failure the unique_ptr destroys the statement, which finalizes what it
        // holds.
        auto statement = std::make_unique<SqlStatement>(*this, std::move(rewrite));
        if (!statement->prepare(error))
            return nullptr;
        return statement;
    }

    bool begin(SqlError& error) override { return run("BEGIN", error); }
    // Autocommit on means that no transaction is open, perhaps because SQLite already rolled it
    // back after an error. COMMIT would then fail, so this succeeds without doing anything;
    // rollback does the same.
    bool commit(SqlError& error) override { return sqlite3_get_autocommit(db_) || run("COMMIT", error); }
    bool rollback(SqlError& error) override { return sqlite3_get_autocommit(db_) || run("ROLLBACK", error); }
    void setInterruptCheck(bool (*check)(void*), void* argument) override
    {
        // The argument is kept as a plain pointer and has to stay valid while statements run. A
        // null check turns the polling off.
        check_ = check;
        checkArgument_ = argument;
    }

    sqlite3* db() { return db_; }
    TypeCatalog& types() { return types_; }
    const CursorDirectory& cursors() const { return cursors_; }
    const ValueOptions& values() const { return values_; }
    bool interrupted() const { return check_ && check_(checkArgument_); }
    bool describeUpdateMarkers() const { return settings_.describeUpdateMarkers; }
    LobStore* lobs() override { return &lobs_; }

private:
    bool run(const char* sql, SqlError& error)
    {
        std::string why;
        if (execSql(db_, sql, why))
            return true;
        // The extended code is needed to tell the kinds of constraint failure apart, for instance
        // when a deferred foreign key fails at COMMIT.
        error = sqliteError(db_, sqlite3_extended_errcode(db_));
        return false;
    }
    static int progress(void* self) { return static_cast<SqliteSession*>(self)->interrupted() ? 1 : 0; }
    static void user(sqlite3_context* context, int, sqlite3_value**)
    {
        auto* self = static_cast<SqliteSession*>(sqlite3_user_data(context));
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
        sqlite3_result_text(context, self->settings_.user.c_str(), -1, SQLITE_TRANSIENT);
    }
    // A deliberately slow function for cancel tests: sleeps, watching for the cancel byte.
    static void sleep(sqlite3_context* context, int, sqlite3_value** argv)
    {
        auto* self = static_cast<SqliteSession*>(sqlite3_user_data(context));
        std::int64_t ms = sqlite3_value_int64(argv[0]);
        // The wait is capped at 60 seconds but the result is not: 90000 sleeps 60000 ms and
        // returns 90000. Zero, a negative number or NULL, which reads as 0, returns without
        // sleeping.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 60000 ? ms : 60000);
        while (std::chrono::steady_clock::now() < until) {
            // The progress handler does not run inside a function call, so the loop asks for
            // itself, about every 10 ms.
            if (self->interrupted()) {
                sqlite3_result_error_code(context, SQLITE_INTERRUPT);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        sqlite3_result_int64(context, ms);
    }

    sqlite3* db_;
    SessionSettings settings_;
    const CursorDirectory& cursors_;
    TypeCatalog types_;
    RewriteSettings rewrite_;
    ValueOptions values_;
    LobStore lobs_;
    bool (*check_)(void*) = nullptr;
    void* checkArgument_ = nullptr;
};

bool SqlStatement::failed(int rc, SqlError& error)
{
    // The message and the offset are read before the reset below, which can change the
    // connection's error state.
    error = sqliteError(session_.db(), rc);
    int offset = sqlite3_error_offset(session_.db());
    // SQLite gives the offset -1 when it knows no place in the text. A missing column then keeps
    // position 0, while a syntax error hands even -1 to sourcePosition.
    if (error.sqlcode == sqlcode::SyntaxError || (error.sqlcode == sqlcode::NoSuchColumn && offset >= 0))
        error.position = rw_.sourcePosition(offset);
    // The loop does not stop at a match, so a table named twice is reported at its last place.
    if (error.sqlcode == sqlcode::NoSuchTable)
        for (const TableRef& t : rw_.tables)
            if (t.name == error.param)
                error.position = static_cast<std::uint16_t>(t.offset + 1);
    // Null when compiling failed. Otherwise the reset ends the broken run and its locks, and the
    // statement can be run again.
    if (stmt_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    return false;
}

bool SqlStatement::prepare(SqlError& error)
{
    sqlite3* db = session_.db();
    // The text that carries the row id is tried first. If SQLite refuses it, the same query is
    // compiled without the row id, so that only positioned updates are lost and not the query.
    if (sqlite3_prepare_v2(db, rw_.sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
        bool retry = rw_.rowidCarrier;
        std::string plain = rw_.sqlWithoutRowid();
        if (!retry || sqlite3_prepare_v2(db, plain.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
            // The error now belongs to the plain text, so the flags are switched before failed
            // maps its offset through rw_.
            if (retry) {
                rw_.rowidCarrier = false;
                rw_.rowidDropped = true;
            }
            return failed(sqlite3_extended_errcode(db), error);
        }
        rw_.rowidCarrier = false;
        rw_.rowidDropped = true;
    }
    // A view has no row ids: a query that names ROWID over one is refused, as a real server does.
    if (rw_.rowidNamed)
        for (const TableRef& t : rw_.tables)
            if (findTabtype(db, t.name) == 'V') {
                error = SqlError{.sqlcode = sqlcode::NoSuchColumn,
                                 .position = static_cast<std::uint16_t>(*rw_.rowidNamed + 1),
                                 .param = "rowid"};
                return false;
            }
    switch (rw_.kind) {
    case SqlKind::Select: type_ = stmttype::Select; break;
    case SqlKind::Insert: type_ = stmttype::Insert; break;
    case SqlKind::Update: type_ = stmttype::Update; break;
    case SqlKind::Delete: type_ = stmttype::Delete; break;
    case SqlKind::Other: break;
    }
    TypeCatalog& types = session_.types();
    // The row id is the last column and hidden from the client: three selected columns and the
    // carrier make 4, so count is 3 and open reads the row id at index 3.
    int count = sqlite3_column_count(stmt_) - (rw_.rowidCarrier ? 1 : 0);
    if (count > 0) {
        for (ResultColumn& c : describeResult(db, stmt_, count, &rw_, types)) {
            described_.push_back(c.type.describe(c.name));
            resultTypes_.push_back(c.type);
        }
    }
    // INSERT (and with the option UPDATE) describes the column of each marker, when all have one.
    bool allKnown = true;
    bool describeMarkers =
        rw_.kind == SqlKind::Insert || (rw_.kind == SqlKind::Update && session_.describeUpdateMarkers());
    for (const ColumnRef& target : rw_.targets) {
        const ColumnDef* column = resolveColumn(db, target, rw_.tables, types);
        // An unresolved column still takes its place, because bindAll looks up the type by the
        // marker's number.
        markerTypes_.push_back(column ? std::optional<IfxType>(column->type) : std::nullopt);
        if (!column)
            allKnown = false;
        else if (describeMarkers && allKnown)
            described_.push_back(column->type.describe(column->name));
    }
    // A partial description would put columns against the wrong markers, so one unknown column
    // drops them all. The result columns of a SELECT stay, as describeMarkers is false for it.
    if (describeMarkers && !allKnown)
        described_.clear();
    if (rw_.kind == SqlKind::Insert && !rw_.tables.empty())
        if (const std::vector<ColumnDef>* columns = types.table(db, "main", rw_.tables[0].name))
            for (const ColumnDef& c : *columns)
                if (c.type.isSerial())
                    serialColumn_ = c.name;
    return true;
}

bool SqlStatement::bindAll(const std::vector<BindValue>& params, SqlError& error)
{
    // SQLite refuses to bind to a statement that is still in the middle of a run, so the reset
    // comes first. Clearing sets every parameter to NULL and drops the values of the last run.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    if (params.size() != rw_.markers) {
        error = SqlError{.sqlcode = sqlcode::WrongBindCount};
        return false;
    }
    for (std::size_t k = 0; k < params.size(); ++k) {
        // Needs one target for each marker. A null target means that the column's type is not
        // known.
        const IfxType* target = markerTypes_[k] ? &*markerTypes_[k] : nullptr;
        if (!bindValue(stmt_, static_cast<int>(k + 1), params[k], target, session_.values(), error))
            return false;
    }
    // The row id is an extra parameter after the client's: with 2 markers it is number 3. It is
    // looked up at each run, so one prepared statement follows the cursor from row to row.
    if (!rw_.currentOf.empty()) {
        std::optional<std::int64_t> rowid = session_.cursors().currentRowid(rw_.currentOf);
        if (!rowid) {
            error = SqlError{.sqlcode = sqlcode::CursorNotOpen, .param = rw_.currentOf};
            return false;
        }
        sqlite3_bind_int64(stmt_, static_cast<int>(rw_.markers + 1), *rowid);
    }
    return true;
}

std::uint32_t SqlStatement::serialValue()
{
    sqlite3* db = session_.db();
    // Compiled at the first insert that needs it and then kept until the statement is destroyed.
    if (!serialQuery_) {
        std::string sql =
            "SELECT \"" + serialColumn_ + "\" FROM \"" + rw_.tables[0].name + "\" WHERE rowid = last_insert_rowid()";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &serialQuery_, nullptr) != SQLITE_OK)
            return 0;
    }
    // Reads the stored value back, which covers a number given by the client as well as a
    // generated one. No row gives 0.
    std::uint32_t value = sqlite3_step(serialQuery_) == SQLITE_ROW
        ? static_cast<std::uint32_t>(sqlite3_column_int64(serialQuery_, 0))
        : 0;
    // Without the reset the query would stay active and hold its read lock on the database.
    sqlite3_reset(serialQuery_);
    return value;
}

bool SqlStatement::execute(const std::vector<BindValue>& params, ExecResult& out, SqlError& error)
{
    out = ExecResult{};
    if (!bindAll(params, error))
        return false;
    int rc;
    // Rows are stepped over and dropped; the statement's work is complete only at SQLITE_DONE.
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        return failed(sqlite3_extended_errcode(session_.db()), error);
    out.rows = static_cast<std::uint32_t>(sqlite3_changes64(session_.db()));
    // After an INSERT that added nothing, last_insert_rowid still names an earlier row, so the
    // serial is read only when rows were added. For several rows it is that of the last one.
    if (!serialColumn_.empty() && out.rows > 0)
        out.serial = serialValue();
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    return true;
}

bool SqlStatement::open(const std::vector<BindValue>& params, RowSet& rows, SqlError& error)
{
    // The whole result is encoded into memory before the cursor returns its first row, so the
    // SQLite statement is already finished when the client fetches.
    rows = RowSet{};
    if (!bindAll(params, error))
        return false;
    ByteWriter out;
    out.reserve(1 << 16);
    int count = static_cast<int>(resultTypes_.size());
    int rc;
    bool rounded = false;
    constexpr std::size_t kMaxResultBytes = 1u << 30;  // row offsets are 32-bit
    constexpr std::uint32_t kBooleanRoom = 4;
    if (session_.values().shortBooleans)
        for (const IfxType& t : resultTypes_)
            if (t.kind == Kind::Boolean)
                rows.booleanRoom += kBooleanRoom;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
        // Tested before a row is started, so the data can pass the limit by one row and the
        // offsets still fit in 32 bits.
        if (out.size() > kMaxResultBytes) {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
            rows = RowSet{};
            error = SqlError{.sqlcode = sqlcode::NotImplemented, .param = "result larger than 1 GiB"};
            return false;
        }
        rows.offsets.push_back(static_cast<std::uint32_t>(out.size()));
        for (int c = 0; c < count; ++c) {
            // encodeValue sets the error itself; the rows collected so far are dropped, so a
            // failed open leaves an empty set.
            if (!encodeValue(out, stmt_, c, resultTypes_[static_cast<std::size_t>(c)], session_.values(), error,
                             rounded)) {
                sqlite3_reset(stmt_);
                sqlite3_clear_bindings(stmt_);
                rows = RowSet{};
                return false;
            }
        }
        // Pushed once per row, so that rowids and rows share an index.
        if (rw_.rowidCarrier)
            rows.rowids.push_back(sqlite3_column_int64(stmt_, count));
        // Holds only with shortBooleans and at least one Boolean column; otherwise nullBooleans
        // stays empty. Values are counted per row: true, NULL, NULL gives 2.
        if (rows.booleanRoom > 0) {
            std::uint16_t nulls = 0;
            for (int c = 0; c < count; ++c)
                if (resultTypes_[static_cast<std::size_t>(c)].kind == Kind::Boolean &&
                    sqlite3_column_type(stmt_, c) == SQLITE_NULL)
                    ++nulls;
            rows.nullBooleans.push_back(nulls);
        }
    }
    // A cancel or an error in mid-result also discards the rows already encoded.
    if (rc != SQLITE_DONE) {
        rows = RowSet{};
        return failed(sqlite3_extended_errcode(session_.db()), error);
    }
    // The closing offset makes one entry more than there are rows, so row i ends where i + 1
    // starts. Rows of 10 and 12 bytes give 0, 10, 22; an empty result gives a single 0.
    rows.offsets.push_back(static_cast<std::uint32_t>(out.size()));
    rows.data = std::move(out.data());
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    return true;
}

// A session logged in without a database: only the session statements run.
class NoDatabaseSession : public EngineSession {
public:
    std::unique_ptr<PreparedStatement> prepare(const std::string& text, std::uint16_t, SqlError& error) override
    {
        error = SqlError{};
        if (auto statement = prepareSessionStatement(text, error))
            return statement;
        // A fault found by the session statements keeps its own code; only a text they do not
        // recognize becomes NoDatabase.
        if (!error.sqlcode)
            error = SqlError{.sqlcode = sqlcode::NoDatabase};
        return nullptr;
    }
    bool begin(SqlError& error) override { return noDatabase(error); }
    bool commit(SqlError& error) override { return noDatabase(error); }
    bool rollback(SqlError& error) override { return noDatabase(error); }
    // Nothing here runs on SQLite, so there is no long work to interrupt.
    void setInterruptCheck(bool (*)(void*), void*) override {}

private:
    static bool noDatabase(SqlError& error)
    {
        error = SqlError{.sqlcode = sqlcode::NoDatabase};
        return false;
    }
};

}  // namespace

std::unique_ptr<EngineSession> openEngineSession(DatabaseRegistry& registry, const SessionSettings& settings,
                                                 const CursorDirectory& cursors, SqlError& error)
{
    if (!settings.database)
        return std::make_unique<NoDatabaseSession>();
    std::string why;
    sqlite3* db = registry.open(*settings.database, why);
    if (!db) {
        error = SqlError{.sqlcode = sqlcode::NoSuchDatabase, .param = why};
        return nullptr;
    }
    // From here the session owns db and closes it. It keeps cursors by reference, so the directory
    // has to outlive it.
    return std::make_unique<SqliteSession>(db, settings, cursors, registry.lvarcharMax());
}

}  // namespace ifxtest
