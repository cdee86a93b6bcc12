// informix/inffetch.cpp
//
// The fetch side of the Informix statement: the next row of a forward cursor and the close that
// follows its last row; a row by its number on a scroll cursor, or from the spool that a
// scrollable SELECT with long columns fills at execution (one forward pass, then no round trip
// per row). Forward rows come from the SQLI statement's row block, which one FETCH fills with
// as many rows as its reply holds, and are decoded into the column buffers made at the first
// execution; so a forward cursor costs one round trip per block, not per row, and nothing is
// allocated per row.
#include <sqlext.h>

#include <cstdint>
#include <new>

#include "framework/baseerr.h"
#include "informix/infconn.h"
#include "informix/infspool.h"
#include "informix/infstmt.h"
#include "sqli/SQLIClientAPI.h"

namespace {
bool isLongColumn(const SQLIValue& column)
{
    return column.type() == SQLI_TYPE_BYTE || column.type() == SQLI_TYPE_TEXT || column.isSmartLob();
}
}  // namespace

bool InfStatement::scrollsOnServer() const
{
    if (!isSelect_ || options.cursorType == SQL_CURSOR_FORWARD_ONLY || !columns_)
        return false;
    for (const SQLIValue& column : *columns_)
        if (isLongColumn(column))
            return false;
    return true;
}

bool InfStatement::spoolsRows() const
{
    return isSelect_ && options.cursorType != SQL_CURSOR_FORWARD_ONLY && columns_ && !scrollsOnServer();
}

int InfStatement::cacheRowsToFile()
{
    SQLIClientAPI* server = session();
    if (!spool_) {
        spool_.reset(new (std::nothrow) InfRowSpool);
        if (!spool_) {
            postError(kKindMemory);
            return 1;
        }
    }
    spool_->reset();
    spooled_ = false;
    for (;;) {
        const SQLIResult rc = server->fetchNextRow(&sqli_);
        if (rc == SQLI_NO_DATA)
            break;
        if (rc < 0)
            return serverFailed();
        if (spool_->append(*columns_) != 0)
            return 1;
    }
    if (closeServerCursor() != 0)
        return 1;
    spooled_ = true;
    cachedRowCount = static_cast<SQLLEN>(spool_->rows());
    return 0;
}

void InfStatement::forgetSpooledRows()
{
    spooled_ = false;
    if (spool_)
        spool_->reset();
}

int InfStatement::fetchNext(bool& end)
{
    end = false;
    SQLIClientAPI* server = session();
    if (!server) {
        postError(kKindNotConnected);
        return 1;
    }
    if (!cursorOpen_) {
        end = true;
        return 0;
    }
    const SQLIResult rc = server->fetchNextRow(&sqli_);
    if (rc == SQLI_NO_DATA) {
        end = true;
        procedureFetchFailed_ = false;
        return closeServerCursor();
    }
    if (rc < 0) {
        // A procedure that failed once has no rows left to give: the failure is told once.
        if (isExecuteProcedure_ && procedureFetchFailed_) {
            end = true;
            return 0;
        }
        procedureFetchFailed_ = isExecuteProcedure_;
        return serverFailed();
    }
    procedureFetchFailed_ = false;
    return 0;
}

int InfStatement::fetchAt(SQLLEN row, SQLUSMALLINT& status, bool)
{
    status = SQL_ROW_NOROW;
    SQLIClientAPI* server = session();
    if (!server) {
        postError(kKindNotConnected);
        return 1;
    }
    if (spooled_) {
        if (row < 1 || static_cast<std::uint64_t>(row) > spool_->rows())
            return 0;
        if (spool_->load(static_cast<std::size_t>(row - 1), *columns_) != 0)
            return 1;
        status = SQL_ROW_SUCCESS;
        return 0;
    }
    // A scroll fetch names its row in 32 bits; rows outside them are beyond any result.
    if (!cursorOpen_ || sqli_.cursorMode() != SQLICMDStatement::CursorMode::ScrollHold || row < 1 ||
        static_cast<std::uint64_t>(row) > UINT32_MAX)
        return 0;
    const SQLIResult rc = server->scrollFetch(&sqli_, static_cast<std::uint32_t>(row));
    if (rc == SQLI_NO_DATA)
        return 0;
    if (rc < 0)
        return serverFailed();
    status = SQL_ROW_SUCCESS;
    return 0;
}
