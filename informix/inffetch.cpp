// informix/inffetch.cpp
//
// The fetch side of the Informix statement: the next row of a forward cursor and the close that
// follows its last row; a row by its number on a scroll cursor, or from the spool that a
// scrollable SELECT with long columns fills at execution (one forward pass, then no round trip
// per row); on a keyset-driven cursor the ROWIDs read at execution and each row read again by
// its ROWID. Forward rows come from the SQLI statement's row block, which one FETCH fills with as
// many rows as its reply holds, and are decoded into the column buffers made at the first
// execution; so a forward cursor costs one round trip per block, not per row, and nothing is
// allocated per row. A row of a rowset that only the direct writers read is measured, not
// decoded, unless a writer declines a value. A column of the current row goes to the conversion
// engine decoded.
#include <sqlext.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "framework/basedesc.h"
#include "framework/baseerr.h"
#include "framework/basestring.h"
#include "informix/infconn.h"
#include "informix/infdecode.h"
#include "informix/infspool.h"
#include "informix/infstmt.h"
#include "sqli/SQLIClientAPI.h"
#include "resources/tzmessageids.h"
#include "sqli/SQLIErrorRecord.h"
#include "statement/baseconvert.h"

namespace {
bool isLongColumn(const SQLIValue& column)
{
    return column.type() == SQLI_TYPE_BYTE || column.type() == SQLI_TYPE_TEXT || column.isSmartLob();
}

std::size_t textLength(const SQLIValue& column)
{
    const void* nul = std::memchr(column.data, '\0', column.capacity);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - static_cast<const char*>(column.data))
               : column.capacity;
}

// The SQL type a translation library is told for a fetched value, and the bytes it gets; 0 for
// the large objects, whose buffers hold descriptors and handles rather than their bytes.
SQLSMALLINT translationType(const SQLIValue& column, std::size_t& length)
{
    length = column.capacity;
    switch (column.type()) {
    case SQLI_TYPE_CHAR:
    case SQLI_TYPE_NCHAR: length = textLength(column); return SQL_CHAR;
    case SQLI_TYPE_VARCHAR:
    case SQLI_TYPE_NVARCHAR:
    case SQLI_TYPE_LVARCHAR: length = textLength(column); return SQL_VARCHAR;
    case SQLI_TYPE_SMALLINT: length = 2; return SQL_SMALLINT;
    case SQLI_TYPE_INTEGER:
    case SQLI_TYPE_SERIAL: length = 4; return SQL_INTEGER;
    case SQLI_TYPE_FLOAT: length = 8; return SQL_DOUBLE;
    case SQLI_TYPE_SMALLFLOAT: length = 4; return SQL_REAL;
    case SQLI_TYPE_DECIMAL:
    case SQLI_TYPE_MONEY: length = sizeof(SQLIDecimal); return SQL_DECIMAL;
    case SQLI_TYPE_DATE: length = 4; return SQL_TYPE_DATE;
    case SQLI_TYPE_DATETIME: length = sizeof(SQLIDateTime); return SQL_TYPE_TIMESTAMP;
    case SQLI_TYPE_INTERVAL: return SQL_INTERVAL;
    case SQLI_TYPE_INT8:
    case SQLI_TYPE_SERIAL8: length = sizeof(SQLIInt8); return SQL_BIGINT;
    case SQLI_TYPE_BOOLEAN: length = 1; return SQL_BIT;
    default: return 0;
    }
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
    wireRow_ = rowUndecoded_ = false;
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

int InfStatement::translateFetchedRow()
{
    BaseConnection& link = connection();
    if (!link.translates())
        return 0;
    for (SQLIValue& column : *columns_) {
        std::size_t length = 0;
        const SQLSMALLINT type = column.isNull() || !column.data ? 0 : translationType(column, length);
        if (type != 0 && length <= column.capacity &&
            link.translateToDriver(type, column.data, static_cast<SQLINTEGER>(length)) != 0)
            return 1;
    }
    return 0;
}

void InfStatement::forgetCachedRows()
{
    spooled_ = false;
    if (spool_)
        spool_->reset();
    usesRowidKeyset_ = false;
    keyset_ = {};
    rowids_.clear();
}

int InfStatement::setUpRowidKeyset(std::string_view text, std::uint16_t markers)
{
    usesRowidKeyset_ = false;
    if (!isSelect_ || options.cursorType != SQL_CURSOR_KEYSET_DRIVEN)
        return 0;
    SQLIClientAPI* server = session();
    const bool autocommit = connection().attributes().autocommit != SQL_AUTOCOMMIT_OFF;
    bool keyed = buildRowidKeyset(text, !autocommit, keyset_);
    if (keyed) {
        // The keyset query is tried on the server once: what it refuses cannot be keyed.
        SQLICMDStatement probe;
        probe.setCallbackArgument(this);
        keyed = server->prepareStatement(&probe, keyset_.keysetQuery, markers) >= 0;
        if (keyed && server->releaseStatement(&probe) < 0)
            return serverFailed();
        if (!keyed && server->errorHandler())
            server->errorHandler()->clearList(0);
    }
    if (!keyed) {
        keyset_ = {};
        options.cursorType = SQL_CURSOR_STATIC;
        postWarning(kKindOptionChanged);
        return 0;
    }
    usesRowidKeyset_ = true;
    return 0;
}

int InfStatement::loadKeyset()
{
    SQLIClientAPI* server = session();
    rowids_.clear();
    cachedRowCount = -1;
    SQLICMDStatement keys;
    keys.setCallbackArgument(this);
    SQLIValueSet* columns = nullptr;
    // The keyset query keeps the statement's condition, and with it its markers and literals.
    bool failed = server->prepareStatement(&keys, keyset_.keysetQuery, serverMarkers_) < 0 ||
        server->getResultColumns(&keys, columns) < 0 || !columns || columns->empty();
    bool prepared = !failed;
    // Every column but the last (the ROWID) into a buffer of its length and 128 bytes.
    ZoBlock<unsigned char> buffers;
    std::int16_t indicator = 0;
    std::int32_t rowid = 0;
    if (!failed) {
        std::size_t total = 0;
        for (std::size_t i = 0; i + 1 < columns->count(); ++i)
            total += (*columns)[i].length + 128;
        buffers = allocBlockOrReport<unsigned char>(total > 0 ? total : 1);
        if (!buffers) {
            server->releaseStatement(&keys);
            return 1;
        }
        std::size_t at = 0;
        for (std::size_t i = 0; i < columns->count(); ++i) {
            SQLIValue& column = (*columns)[i];
            const bool last = i + 1 == columns->count();
            column.data = last ? static_cast<void*>(&rowid) : buffers.get() + at;
            column.capacity = last ? sizeof rowid : column.length + 128;
            column.indicator = last ? &indicator : nullptr;
            at += last ? 0 : column.length + 128;
        }
        failed = server->setCursorName(&keys, cursorName_) < 0 ||
            (parameterValues_.empty() ? server->openCursor(&keys)
                                      : server->openCursorWithValues(&keys, parameterValues_)) < 0;
    }
    while (!failed) {
        const SQLIResult rc = server->fetchNextRow(&keys);
        if (rc == SQLI_NO_DATA)
            break;
        failed = rc < 0;
        if (!failed && indicator >= 0)
            rowids_.push_back(rowid);
    }
    if (!failed)
        failed = server->closeCursor(&keys) < 0;
    if (prepared && server->releaseStatement(&keys) < 0)
        failed = true;
    if (failed) {
        rowids_.clear();
        return serverFailed();
    }
    cachedRowCount = static_cast<SQLLEN>(rowids_.size());
    return 0;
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
    // A row left undecoded is decoded before a fetch that may end the rows: it would stay the
    // current row with nothing of it in the buffers.
    if (rowUndecoded_ && !sqli_.hasBufferedRow() && decodeFetchedRow() != 0)
        return 1;
    const bool translates = connection().translates();
    const bool measureOnly = fetchForDirectWriters && !translates;
    const SQLIResult rc = server->fetchNextRow(&sqli_, !measureOnly);
    if (rc == SQLI_NO_DATA) {
        end = true;
        procedureFetchFailed_ = false;
        return closeServerCursor();
    }
    wireRow_ = rc >= 0 && !translates;
    rowUndecoded_ = rc >= 0 && measureOnly;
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
    return translates ? translateFetchedRow() : 0;
}

int InfStatement::decodeFetchedRow()
{
    if (!rowUndecoded_)
        return 0;
    rowUndecoded_ = false;
    SQLIClientAPI* server = session();
    if (!server) {
        postError(kKindNotConnected);
        return 1;
    }
    return server->decodeCurrentRow(&sqli_) < 0 ? serverFailed() : 0;
}

int InfStatement::fetchAt(SQLLEN row, SQLUSMALLINT& status, bool)
{
    status = SQL_ROW_NOROW;
    SQLIClientAPI* server = session();
    if (!server) {
        postError(kKindNotConnected);
        return 1;
    }
    rowUndecoded_ = false;
    // Rows fetched here are decoded; only the spool's have no wire bytes to read.
    wireRow_ = !spooled_ && !connection().translates();
    if (usesRowidKeyset_) {
        // Each row is read again by its key: one gone since the keyset was read is deleted.
        if (row < 1 || static_cast<std::uint64_t>(row) > rowids_.size())
            return 0;
        const SQLIResult rc = server->fetchByKey(&sqli_, rowids_[static_cast<std::size_t>(row - 1)]);
        if (rc == SQLI_NO_DATA) {
            status = SQL_ROW_DELETED;
            return 0;
        }
        if (rc < 0)
            return serverFailed();
        status = SQL_ROW_SUCCESS;
        return translateFetchedRow();
    }
    if (spooled_) {
        if (row < 1 || static_cast<std::uint64_t>(row) > spool_->rows())
            return 0;
        if (spool_->load(static_cast<std::size_t>(row - 1), *columns_) != 0)
            return 1;
        status = SQL_ROW_SUCCESS;
        return translateFetchedRow();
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
    return translateFetchedRow();
}

int InfStatement::getColumnData(SQLUSMALLINT column, SQLSMALLINT cType, BaseOutString& out)
{
    if (!columns_ || column == 0 || column > columns_->count()) {
        postError(kKindInvalidNumber);
        return 1;
    }
    const BaseIRDRecord* record = ird().irdRecord(static_cast<SQLSMALLINT>(column));
    InfDecodeScratch scratch;
    InfDecodedValue value;
    switch (decodeInfValue((*columns_)[column - 1u], record ? record->conciseType() : 0, cType, scratch, value)) {
    case InfDecodeResult::Value: break;
    case InfDecodeResult::Null: return out.setNull();
    case InfDecodeResult::LargeObject: return getLargeColumnData(column, cType, out);
    case InfDecodeResult::DateOutOfRange: postError(kKindOutOfRange); return 1;
    case InfDecodeResult::Unsupported: postErrorMessage(kKindGeneralError, kMsgTypeUnsupported); return 1;
    }
    // The engine reads text and binary values from the statement's partial-read offsets on.
    return convertColumnValue(*this, column, cType, out, value.data, value.length, value.kind);
}
