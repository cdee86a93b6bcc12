// sqli/SQLIGates.cpp
//
// The session's statement gates and the database-locale lookup that runs through them. A gate
// takes the session lock, makes sure the session has an error handler, lends the statement the
// session, that handler and the session's socket, and runs one statement operation; a gate
// given no statement files kMsgSqliNoStatement and answers -1. Only sendCancel runs without the lock, since
// the request it interrupts holds it while it waits, and a fetch served from the rows a statement
// already holds, which touches nothing of the session's (a failure there is filed under the lock).
#include <atomic>
#include <cstdio>

#include "foundation/zomemory.h"
#include "resources/tzmessageids.h"
#include "sqli/SQLICMDStatement.h"
#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIErrorRecord.h"

namespace {
// Ends inside an open quote; lookupDatabaseLocale appends the name and the closing apostrophe.
constexpr std::string_view kLocaleQueryHead = "select dbs_collate from sysdbslocale where dbs_dbsname = '";
constexpr std::size_t kLocaleQueryLimit = 1024;
// Bounds the length the server's description may claim for the collation column, so the value
// buffer stays at 4096 bytes or less.
constexpr std::uint32_t kLocaleColumnLimit = 4096;

// A client message id that a prepare or execute-immediate returns becomes its sqlcode.
SQLIResult asSqlcode(SQLIResult rc)
{
    // With the base at 10600, message id 10801 becomes sqlcode -201. Zero, negative codes and
    // anything up to the base pass through unchanged, so a gate's -1 for a missing statement
    // survives.
    return rc > static_cast<SQLIResult>(kSQLIServerErrorBase) ? static_cast<SQLIResult>(kSQLIServerErrorBase) - rc : rc;
}
}  // namespace

// The operation runs to its end before this returns, which is why the callers' lambdas may capture
// their arguments by reference. Its result goes back untouched.
template <class Operation>
SQLIResult SQLIClientAPI::runGate(SQLICMDStatement* statement, Operation operation)
{
    // Held across the whole operation, so two statements cannot mix their traffic on the one
    // socket. The lock has to be re-entrant: lookupDatabaseLocale holds it while it calls further
    // gates.
    ZoLockGuard guard(lock_);
    if (!statement) {
        addError(kMsgSqliNoStatement);
        return SQLI_PROTOCOL_ERROR;
    }
    // Must come before the loan, which passes handler_ on by its current value.
    ensureHandler();
    statement->lend(this, handler_, &socket_);
    return operation(*statement);
}

SQLIResult SQLIClientAPI::prepareStatement(SQLICMDStatement* statement, std::string_view text,
                                           std::uint16_t markerCount)
{
    return asSqlcode(runGate(statement, [&](SQLICMDStatement& s) { return s.prepareStatement(text, markerCount); }));
}

SQLIResult SQLIClientAPI::executeImmediate(SQLICMDStatement* statement, std::string_view text,
                                           std::uint16_t markerCount)
{
    return asSqlcode(runGate(statement, [&](SQLICMDStatement& s) { return s.executeImmediate(text, markerCount); }));
}

SQLIResult SQLIClientAPI::readByteOrText(SQLICMDStatement* statement, const std::uint8_t* descriptor, SQLILobSink& sink,
                                         std::size_t& copied)
{
    // Cleared ahead of the gate, because a null statement returns before the operation could set
    // it.
    copied = 0;
    return runGate(statement, [&](SQLICMDStatement& s) { return s.readByteOrText(descriptor, sink, copied); });
}

SQLIResult SQLIClientAPI::openSmartLob(SQLICMDStatement* statement, const std::uint8_t* handle,
                                       std::int32_t& descriptor)
{
    return runGate(statement, [&](SQLICMDStatement& s) { return s.openSmartLob(handle, descriptor); });
}

SQLIResult SQLIClientAPI::readSmartLob(SQLICMDStatement* statement, SQLISmartLobRead& record, std::uint64_t offset,
                                       std::uint32_t size, SQLILobSink& sink, std::size_t& copied, std::uint32_t& total)
{
    copied = 0;
    total = 0;
    return runGate(statement,
                   [&](SQLICMDStatement& s) { return s.readSmartLob(record, offset, size, sink, copied, total); });
}

SQLIResult SQLIClientAPI::closeSmartLob(SQLICMDStatement* statement, std::int32_t descriptor)
{
    return runGate(statement, [&](SQLICMDStatement& s) { return s.closeSmartLob(descriptor); });
}

// Hands out a pointer to the statement's own set, not a copy. The caller binds its buffers there,
// as lookupDatabaseLocale does, and must drop the pointer before the statement goes.
SQLIResult SQLIClientAPI::getResultColumns(SQLICMDStatement* statement, SQLIValueSet*& columns)
{
    columns = nullptr;
    return runGate(statement, [&](SQLICMDStatement& s) {
        columns = &s.resultColumns();
        return SQLI_OK;
    });
}

// This and the three setters after it differ only in the CursorMode they pass on.
SQLIResult SQLIClientAPI::setCursorName(SQLICMDStatement* statement, std::string_view name)
{
    return runGate(statement,
                   [&](SQLICMDStatement& s) { return s.setCursorName(name, SQLICMDStatement::CursorMode::Plain); });
}

SQLIResult SQLIClientAPI::setScrollCursorName(SQLICMDStatement* statement, std::string_view name)
{
    return runGate(statement,
                   [&](SQLICMDStatement& s) { return s.setCursorName(name, SQLICMDStatement::CursorMode::Scroll); });
}

SQLIResult SQLIClientAPI::setHoldCursorName(SQLICMDStatement* statement, std::string_view name)
{
    return runGate(statement,
                   [&](SQLICMDStatement& s) { return s.setCursorName(name, SQLICMDStatement::CursorMode::Hold); });
}

SQLIResult SQLIClientAPI::setScrollHoldCursorName(SQLICMDStatement* statement, std::string_view name)
{
    return runGate(statement, [&](SQLICMDStatement& s) {
        return s.setCursorName(name, SQLICMDStatement::CursorMode::ScrollHold);
    });
}

SQLIResult SQLIClientAPI::openCursor(SQLICMDStatement* statement)
{
    return runGate(statement, [](SQLICMDStatement& s) { return s.openCursor(); });
}

SQLIResult SQLIClientAPI::openCursorWithValues(SQLICMDStatement* statement, const SQLIValueSet& values)
{
    return runGate(statement, [&](SQLICMDStatement& s) { return s.openCursorWithValues(values); });
}

SQLIResult SQLIClientAPI::fetchNextRow(SQLICMDStatement* statement, bool decode)
{
    // The statement's block belongs to the thread that runs the statement, as its buffers do.
    if (statement && statement->hasBufferedRow()) {
        // A row served here returns without touching the lock. Only a failure enters the gate,
        // since filing it needs the session's error handler. A null statement skips this branch
        // and is reported by the gate below.
        const SQLIResult rc = statement->serveBufferedRow(decode);
        return rc == SQLI_OK ? rc : runGate(statement, [rc](SQLICMDStatement& s) { return s.fileRowFailure(rc); });
    }
    return runGate(statement, [decode](SQLICMDStatement& s) { return s.fetchNextRow(decode); });
}

SQLIResult SQLIClientAPI::decodeCurrentRow(SQLICMDStatement* statement)
{
    return runGate(statement, [](SQLICMDStatement& s) { return s.decodeCurrentRow(); });
}

SQLIResult SQLIClientAPI::scrollFetch(SQLICMDStatement* statement, std::uint32_t position)
{
    return runGate(statement, [&](SQLICMDStatement& s) { return s.scrollFetch(position); });
}

SQLIResult SQLIClientAPI::fetchByKey(SQLICMDStatement* statement, std::int32_t key)
{
    return runGate(statement, [&](SQLICMDStatement& s) { return s.fetchByKey(key); });
}

SQLIResult SQLIClientAPI::executePrepared(SQLICMDStatement* statement, bool closeAfterwards)
{
    return runGate(statement, [&](SQLICMDStatement& s) { return s.executePrepared(closeAfterwards); });
}

SQLIResult SQLIClientAPI::executePreparedWithValues(SQLICMDStatement* statement, const SQLIValueSet& values)
{
    return runGate(statement, [&](SQLICMDStatement& s) { return s.executePreparedWithValues(values); });
}

SQLIResult SQLIClientAPI::closeCursor(SQLICMDStatement* statement)
{
    return runGate(statement, [](SQLICMDStatement& s) { return s.closeCursor(); });
}

SQLIResult SQLIClientAPI::releaseStatement(SQLICMDStatement* statement)
{
    return runGate(statement, [](SQLICMDStatement& s) { return s.releaseStatement(); });
}

SQLIResult SQLIClientAPI::describeColumn(SQLICMDStatement* statement, std::string_view table, std::string_view column,
                                         std::uint16_t& type, std::uint32_t& length)
{
    return runGate(statement, [&](SQLICMDStatement& s) { return s.describeColumn(table, column, type, length); });
}

SQLIResult SQLIClientAPI::sendCancel(SQLICMDStatement* statement)
{
    // The statement is only tested for null; the cancel itself needs nothing but the socket.
    // Unlike a gate, a null statement here answers the code without filing an error.
    return statement ? SQLICMDStatement::sendCancel(socket_) : SQLI_PROTOCOL_ERROR;
}

// ---- The database locale

int SQLIClientAPI::lookupDatabaseLocale(std::string_view database, SQLIKeptText& locale)
{
    // Emptied first, so an early return does not leave the caller with the locale of a previous
    // lookup.
    locale.clear();
    // The name goes in as a quoted literal, every apostrophe doubled.
    char query[kLocaleQueryLimit];
    std::size_t length = kLocaleQueryHead.copy(query, kLocaleQueryHead.size());
    for (char c : database) {
        // Three bytes are the most one step can need: the character, its doubled apostrophe and
        // the closing quote. At length 1021 an apostrophe fills the buffer up to 1023 and the
        // quote takes the last byte; at 1022 the name is refused. No terminator is needed, as the
        // query travels with its length.
        if (length + 3 > sizeof query)
            return 1;
        query[length++] = c;
        if (c == '\'')
            query[length++] = '\'';
    }
    query[length++] = '\'';

    // Shared by all sessions, each of which holds only its own lock, hence the atomic. The first
    // name is CURS00000001: 12 characters and the terminator, within the 16 bytes.
    static std::atomic<std::uint32_t> cursorNumber{0};
    char cursor[16];
    std::snprintf(cursor, sizeof cursor, "CURS%08X", static_cast<unsigned>(++cursorNumber));

    // Keeps prepare, open, fetch and release together as one sequence on the session. Declared
    // before the statement, so the statement is destroyed while the lock is still held.
    ZoLockGuard guard(lock_);
    SQLICMDStatement statement;
    if (prepareStatement(&statement, std::string_view(query, length), 0) != SQLI_OK)
        return 1;
    SQLIValueSet* columns = nullptr;
    // The result can be ignored: on failure columns stays null, which is tested below.
    getResultColumns(&statement, columns);
    int result = 1;
    ZoBlock<char> value;
    // Starts as nonzero, so a fetch that answers SQLI_OK without storing a value is not taken for
    // one.
    std::int16_t indicator = -1;
    if (columns && !columns->empty() && (*columns)[0].length < kLocaleColumnLimit) {
        SQLIValue& column = (*columns)[0];
        // The extra byte leaves room for the terminator that the string_view below relies on to
        // find the end.
        const std::size_t capacity = column.length + 1;
        value = allocBlockOrReport<char>(capacity, true);
        column.data = value.get();
        column.capacity = value ? capacity : 0;
        column.indicator = &indicator;
    }
    // value is null when there is no column, its length is over the limit or the allocation
    // failed; all three go straight to the release with result still 1.
    if (value && setHoldCursorName(&statement, cursor) == SQLI_OK && openCursor(&statement) == SQLI_OK) {
        if (fetchNextRow(&statement) == SQLI_OK && indicator == 0) {
            std::string_view text(value.get());
            // Cuts blank padding: "en_US.819   " becomes "en_US.819". Without a blank, find gives
            // npos and the whole text stays; a value that starts with a blank ends up empty and
            // counts as not found.
            text = text.substr(0, text.find(' '));
            result = !text.empty() && locale.assign(text) ? 0 : 1;
        }
        closeCursor(&statement);
    }
    releaseStatement(&statement);
    // The value block is declared after the statement and so is freed first; the column must not
    // keep pointing at it. The set is tested again because the release has run since the first
    // test.
    if (columns && !columns->empty())
        (*columns)[0].data = nullptr;
    return result;
}
