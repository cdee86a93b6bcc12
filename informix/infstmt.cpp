// informix/infstmt.cpp
//
// The Informix statement on the server: the prepare (or EXECUTE IMMEDIATE), the description of
// the result columns into the IRD by the type table, the hold cursor every result is read
// through, the execution and its row count, the close and the release. Every server request
// goes through the session's gates, which hold the session lock; a refusal posts the session's
// records, whose sqlcode chooses the SQLSTATE (a missing table is 42S02 with the server's text).
#include "informix/infstmt.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "framework/baseattr.h"
#include "framework/basedesc.h"
#include "framework/basedescribe.h"
#include "framework/baseerr.h"
#include "framework/basesql.h"
#include "informix/infconn.h"
#include "informix/infspool.h"
#include "resources/tzmessageids.h"
#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIErrorRecord.h"

namespace {
// The statement types the driver tells apart (the values of BaseSqlStatementType).
constexpr int kTypeDelete = 3, kTypeInsert = 6, kTypeSelect = 8, kTypeUpdate = 9, kTypeOther = 11;

constexpr std::uint32_t kLvarcharLimit94 = 32740;
constexpr std::uint32_t kLvarcharLimit = 2048;
constexpr SQLULEN kLongSize = 2147483647;

// The Informix type a column is described by: a distinct type by its source, the extended
// BOOLEAN and LVARCHAR forms by their own codes.
SQLITypeCode columnType(const SQLIValue& column)
{
    if (column.typeWord & kSQLITypeDistinct)
        return sqliTypeOf(static_cast<std::uint16_t>(column.sourceType));
    return column.type();
}

// INTERVAL rows by start unit and by end unit (YEAR, MONTH, DAY, HOUR, MINUTE, SECOND,
// FRACTION): the SQL type and the row of the type table; 0 where no interval exists.
struct IntervalRow {
    SQLSMALLINT sqlType;
    std::uint16_t row;
};
IntervalRow intervalRow(unsigned start, unsigned end)
{
    const unsigned s = start > kSQLIUnitSecond ? 6 : start / 2;
    const unsigned e = end > kSQLIUnitSecond ? 6 : end / 2;
    static constexpr IntervalRow rows[7][7] = {
        {{101, kMsgTypeIntervalYearToYear}, {107, kMsgTypeIntervalYearToMonth}},
        {{}, {102, kMsgTypeIntervalMonthToMonth}},
        {{},
         {},
         {103, kMsgTypeIntervalDayToDay},
         {108, kMsgTypeIntervalDayToHour},
         {109, kMsgTypeIntervalDayToMinute},
         {110, kMsgTypeIntervalDayToSecond},
         {110, kMsgTypeIntervalDayToFraction}},
        {{},
         {},
         {},
         {104, kMsgTypeIntervalHourToHour},
         {111, kMsgTypeIntervalHourToMinute},
         {112, kMsgTypeIntervalHourToSecond},
         {112, kMsgTypeIntervalHourToFraction}},
        {{},
         {},
         {},
         {},
         {105, kMsgTypeIntervalMinuteToMinute},
         {113, kMsgTypeIntervalMinuteToSecond},
         {113, kMsgTypeIntervalMinuteToFraction}},
        {{}, {}, {}, {}, {}, {106, kMsgTypeIntervalSecondToSecond}, {106, kMsgTypeIntervalSecondToFraction}},
        {{}, {}, {}, {}, {}, {}, {106, kMsgTypeIntervalFractionToFraction}},
    };
    return s < 7 && e < 7 ? rows[s][e] : IntervalRow{};
}

// Bytes of a column's fetch buffer.
std::size_t bufferSize(const SQLIValue& column, std::uint32_t lvarcharLimit)
{
    switch (columnType(column)) {
    case SQLI_TYPE_DECIMAL:
    case SQLI_TYPE_MONEY: return sizeof(SQLIDecimal) > 46 ? sizeof(SQLIDecimal) : 46;
    case SQLI_TYPE_DATE: return 4;
    // The decoded record, two bytes longer than the wire form the length word gives.
    case SQLI_TYPE_INT8:
    case SQLI_TYPE_SERIAL8: return sizeof(SQLIInt8);
    case SQLI_TYPE_DATETIME: return 16;
    case SQLI_TYPE_INTERVAL: return 40;
    case SQLI_TYPE_BYTE:
    case SQLI_TYPE_TEXT: return 56;
    case SQLI_TYPE_CHAR:
    case SQLI_TYPE_NCHAR:
    case SQLI_TYPE_VARCHAR:
    case SQLI_TYPE_NVARCHAR: return column.length + 1;
    case SQLI_TYPE_LVARCHAR: return lvarcharLimit + 1;
    default:
        if (column.isSmartLob())
            return 72;
        if (column.extendedId == kSQLIExtendedLvarchar)
            return lvarcharLimit + 1;
        return column.length == 0 ? 1 : column.length;
    }
}

std::size_t aligned(std::size_t size) { return (size + 7) & ~std::size_t{7}; }

std::atomic<std::uint32_t> cursorCounter{0};
}  // namespace

InfStatement::InfStatement(InfConnection& connection) : BaseStatement(connection)
{
    // From a counter, not the object's address: a 64-bit address does not fit the eight digits.
    char name[16];
    std::snprintf(name, sizeof name, "CURS%08X", static_cast<unsigned>(++cursorCounter));
    cursorName_ = name;
    sqli_.setCallbackArgument(this);
}

InfStatement::~InfStatement() { detachResultBuffers(); }

InfConnection& InfStatement::infConnection() const { return static_cast<InfConnection&>(connection()); }

SQLIClientAPI* InfStatement::session() const { return infConnection().session(); }

std::uint32_t InfStatement::lvarcharLimit() const
{
    const SQLIClientAPI* s = session();
    return s && s->isVersion94OrLater() ? kLvarcharLimit94 : kLvarcharLimit;
}

int InfStatement::serverFailed()
{
    infConnection().postServerErrors(kKindGeneralError);
    return 1;
}

int InfStatement::prepareOnServer(BaseSqlString& sql)
{
    SQLIClientAPI* server = session();
    if (!server) {
        postError(kKindNotConnected);
        return 1;
    }
    const int statementType = sql.classifyStatement();
    isSelect_ = statementType == kTypeSelect;
    isInsert_ = statementType == kTypeInsert;
    isExecuteProcedure_ = statementType == kTypeOther && ZoSubString(sql.textOf(sql.verb())).equalsNoCase("EXECUTE");
    resultColumnCount = 0;
    const InfConnection& connection = infConnection();
    const bool modifySql = connection.flags() & kConnModifySql;
    if (modifySql && sql.forUpdateOffset != 0 && connection.attributes().autocommit == SQL_AUTOCOMMIT_OFF &&
        (connection.flags() & kConnForUpdateCursors)) {
        sql.removeForUpdate();
        if (sql.appendForUpdate() != 0)
            return 1;
    }
    markers_ = sql.markerOffsets();
    literals_.clear();
    if (isExecuteProcedure_ && fixExecuteProcedure(sql) != 0)
        return 1;
    if (modifySql && (connection.driverFlags() & kInfImplicitTransactions) && convertBackquotedNames(sql) != 0)
        return 1;
    assignSlots();
    // The server gets the text as the translation library makes it. A translation keeps the byte
    // length, so the markers' and literals' offsets taken above still hold.
    if (connection.translates() &&
        infConnection().translateToDataSource(SQL_CHAR, sql.data(), static_cast<SQLINTEGER>(sql.view().size())) != 0)
        return 1;

    // A statement of SQLExecDirect that takes no values and returns no rows runs at once; a
    // literal the server refuses there sends it to PREPARE with the literal as a value.
    if (kind() == BaseStatementKind::ExecutedDirect && serverMarkers_ == 0 && !isSelect_ && !isExecuteProcedure_ &&
        !checksLiterals()) {
        const SQLIResult rc = server->executeImmediate(&sqli_, sql.view(), 0);
        if (rc >= 0) {
            executedImmediately_ = true;
            // A database that starts its transactions itself answers a change of no row with NOTFOUND.
            rowsAffected_ = rc == SQLI_NO_DATA ? 0 : sqli_.rowCount();
            resultDescribed = true;
            preparedText_.assign(sql.view());
            return infConnection().commitAfterStatement(*this);
        }
        const SQLIErrorRecord* newest = server->errorHandler() ? server->errorHandler()->latestRecord() : nullptr;
        if (!(rc == -202 || rc == -280 || rc == -282 || rc == -617) || !newest ||
            literalToParameter(sql, rc, newest->errorPosition()) != 0)
            return serverFailed();
        server->errorHandler()->clearList(0);
    }
    // A keyset-driven SELECT prepares the query of one row by its ROWID.
    if (setUpRowidKeyset(sql.view(), serverMarkers_) != 0)
        return 1;
    if (usesRowidKeyset_) {
        const SQLIResult rc = server->prepareStatement(&sqli_, keyset_.rowQuery, 1);
        if (rc < 0) {
            serverFailed();
            if (rc != -460)
                releaseServerStatement(false);
            return 1;
        }
    } else if (prepareWithRetries(sql) != 0) {
        return 1;
    }
    preparedText_.assign(sql.view());
    prepared_ = true;
    SQLIValueSet* columns = nullptr;
    if (server->getResultColumns(&sqli_, columns) < 0)
        return serverFailed();
    const bool changesRows =
        statementType == kTypeInsert || statementType == kTypeUpdate || statementType == kTypeDelete;
    if (!changesRows && columns && !columns->empty()) {
        // The row query of a keyset ends in the ROWID that the driver reads each row by; the
        // application's result is the select list alone, or it would see a column it never chose.
        if (describeColumns(*columns, usesRowidKeyset_ ? columns->count() - 1 : columns->count()) != 0)
            return 1;
        columns_ = columns;
        // Hold cursors, since the connection holds its cursors over commits; a scrollable SELECT
        // scrolls on the server unless long columns make its rows spool (inffetch.cpp); a keyset
        // reads each row by its ROWID, without a cursor.
        const SQLIResult named = usesRowidKeyset_ ? SQLI_OK
            : scrollsOnServer()                   ? server->setScrollHoldCursorName(&sqli_, cursorName_)
                                                  : server->setHoldCursorName(&sqli_, cursorName_);
        if (named < 0)
            return serverFailed();
    }
    resultDescribed = true;
    return 0;
}

int InfStatement::describeColumns(const SQLIValueSet& columns, std::size_t described)
{
    described = std::min(described, columns.count());
    if (described > 32767) {
        postErrorMessage(kKindGeneralError, kMsgTypeUnsupported);
        return 1;
    }
    const auto count = static_cast<SQLSMALLINT>(described);
    if (ird().setRecordCount(count) != 0)
        return 1;
    const bool translates = connection().translates();
    for (SQLSMALLINT i = 1; i <= count; ++i) {
        const SQLIValue& column = columns[static_cast<std::size_t>(i - 1)];
        BaseIRDRecord& record = *ird().irdRecord(i);
        record.name = column.name.view();
        record.nullable = (column.typeWord & kSQLITypeNotNull) ? SQL_NO_NULLS : SQL_NULLABLE;
        record.updatable =
            record.name.starts_with('(') || record.name == "rowid" ? SQL_ATTR_READONLY : SQL_ATTR_READWRITE_UNKNOWN;
        // The application reads a column name as the translation library makes it, as it reads
        // fetched text; the driver's own judgements above take the server's name.
        if (translates && !record.name.empty() &&
            connection().translateToDriver(SQL_CHAR, record.name.data(), static_cast<SQLINTEGER>(record.name.size())) !=
                0)
            return 1;
        record.searchable = SQL_PRED_BASIC;
        record.driverFlags = kIrdComparable;
        SQLSMALLINT sqlType = 0;
        std::uint16_t row = 0;
        SQLULEN length = 0;
        SQLSMALLINT precision = 0, scale = 0;
        const std::uint32_t high = column.length >> 8 & 0xFF, low = column.length & 0xFF;
        switch (columnType(column)) {
        case SQLI_TYPE_CHAR:
        case SQLI_TYPE_NCHAR:
            sqlType = SQL_CHAR;
            row = columnType(column) == SQLI_TYPE_CHAR ? kMsgTypeChar : kMsgTypeNchar;
            length = column.length;
            record.searchable = SQL_SEARCHABLE;
            record.recFlags |= kRecCaseSensitive;
            break;
        case SQLI_TYPE_VARCHAR:
        case SQLI_TYPE_NVARCHAR:
            sqlType = SQL_VARCHAR;
            row = columnType(column) == SQLI_TYPE_VARCHAR ? kMsgTypeVarchar : kMsgTypeNvarchar;
            length = (column.length & 0xFF) == 0 ? 1 : column.length & 0xFF;
            record.searchable = SQL_SEARCHABLE;
            record.recFlags |= kRecCaseSensitive;
            break;
        case SQLI_TYPE_LVARCHAR:
            sqlType = SQL_VARCHAR;
            row = kMsgTypeLvarchar;
            // As long as the fetch buffer, so no value is cut by the description alone.
            length = lvarcharLimit();
            record.searchable = SQL_SEARCHABLE;
            record.recFlags |= kRecCaseSensitive;
            break;
        case SQLI_TYPE_SMALLINT: sqlType = SQL_SMALLINT, row = kMsgTypeSmallint; break;
        case SQLI_TYPE_INTEGER: sqlType = SQL_INTEGER, row = kMsgTypeInteger; break;
        case SQLI_TYPE_SERIAL:
            sqlType = SQL_INTEGER, row = kMsgTypeSerial;
            record.updatable = SQL_ATTR_READONLY;
            record.recFlags |= kRecAutoUnique;
            break;
        case SQLI_TYPE_INT8:
        case SQLI_TYPE_SERIAL8:
            sqlType = SQL_BIGINT, length = 20, precision = 20;
            row = columnType(column) == SQLI_TYPE_INT8 ? kMsgTypeInt8 : kMsgTypeSerial8;
            if (columnType(column) == SQLI_TYPE_SERIAL8) {
                record.updatable = SQL_ATTR_READONLY;
                record.recFlags |= kRecAutoUnique;
            }
            break;
        case SQLI_TYPE_FLOAT:
            sqlType = SQL_DOUBLE, row = kMsgTypeFloat;
            record.driverFlags = 0;
            break;
        case SQLI_TYPE_SMALLFLOAT:
            sqlType = SQL_REAL, row = kMsgTypeSmallfloat;
            record.driverFlags = 0;
            break;
        case SQLI_TYPE_DECIMAL:
        case SQLI_TYPE_MONEY:
            if (low == 255) {  // a floating decimal
                sqlType = high > 8 ? SQL_DOUBLE : SQL_REAL;
                row = high > 8 ? kMsgTypeFloat : kMsgTypeSmallfloat;
                record.driverFlags = 0;
                break;
            }
            sqlType = SQL_DECIMAL, precision = static_cast<SQLSMALLINT>(high), scale = static_cast<SQLSMALLINT>(low);
            length = high;
            row = columnType(column) == SQLI_TYPE_DECIMAL ? kMsgTypeDecimal : kMsgTypeMoney;
            if (columnType(column) == SQLI_TYPE_MONEY)
                record.recFlags |= kRecFixedPrecScale;
            break;
        case SQLI_TYPE_DATE: sqlType = SQL_TYPE_DATE, row = kMsgTypeDate, length = 10; break;
        case SQLI_TYPE_DATETIME:
            switch (column.length) {
            case 2052:  // YEAR TO DAY
                sqlType = SQL_TYPE_DATE, row = kMsgTypeDatetimeYearToDay, length = 10;
                break;
            case 3594:  // YEAR TO SECOND
                sqlType = SQL_TYPE_TIMESTAMP, row = kMsgTypeDatetimeYearToSecond, length = 19;
                break;
            case 1642:  // HOUR TO SECOND
                sqlType = SQL_TYPE_TIME, row = kMsgTypeDatetimeHourToSecond, length = 8;
                break;
            case 2927:  // HOUR TO FRACTION(5)
                sqlType = SQL_TYPE_TIME, row = kMsgTypeDatetimeHourToFraction, length = 14, scale = 5;
                break;
            default: {
                const SQLSMALLINT digits = column.length == 3851 ? 1
                    : column.length == 4108                      ? 2
                    : column.length == 4365                      ? 3
                    : column.length == 4622                      ? 4
                                                                 : 5;
                sqlType = SQL_TYPE_TIMESTAMP, row = kMsgTypeDatetimeYearToFraction;
                length = static_cast<SQLULEN>(20 + digits), scale = digits;
            }
            }
            break;
        case SQLI_TYPE_BYTE:
            sqlType = SQL_LONGVARBINARY, row = kMsgTypeByte, length = kLongSize;
            record.searchable = SQL_PRED_NONE;
            record.driverFlags = 0;
            break;
        case SQLI_TYPE_TEXT:
            sqlType = SQL_LONGVARCHAR, row = kMsgTypeText, length = kLongSize;
            record.driverFlags = 0;
            break;
        case SQLI_TYPE_BOOLEAN: sqlType = SQL_BIT, row = kMsgTypeBoolean; break;
        case SQLI_TYPE_INTERVAL: {
            const IntervalRow interval = intervalRow(column.length >> 4 & 0xF, column.length & 0xF);
            sqlType = interval.sqlType, row = interval.row;
            const unsigned end = column.length & 0xF;
            record.intervalPrecision =
                static_cast<SQLINTEGER>(high) - static_cast<SQLINTEGER>(end - (column.length >> 4 & 0xF));
            // FRACTION(n) ends the qualifier n units after SECOND: the digits of the seconds.
            scale = precision = end > kSQLIUnitSecond ? static_cast<SQLSMALLINT>(end - kSQLIUnitSecond) : 0;
            length = static_cast<SQLULEN>(intervalColumnSize(sqlType, record.intervalPrecision, scale));
            break;
        }
        default:
            if (column.isSmartLob()) {
                const bool clob = column.effectiveId() == kSQLIExtendedClob;
                sqlType = clob ? SQL_LONGVARCHAR : SQL_LONGVARBINARY;
                row = clob ? kMsgTypeClob : kMsgTypeBlob;
                length = kLongSize;
                record.driverFlags = 0;
            }
            break;
        }
        if (sqlType == 0) {
            postErrorMessage(kKindGeneralError, kMsgTypeUnsupported);
            return 1;
        }
        record.setType(sqlType);
        record.length = length;
        record.precision = precision;
        record.scale = scale;
        // Character and binary columns count their bytes; every other type the bytes of its
        // default C type, as ODBC's transfer octet length has it (an INTEGER 4, a DATE 6).
        record.octetLength = isCharacterOrBinaryType(sqlType) ? static_cast<SQLLEN>(length)
                                                              : defaultOctetLength(sqlType, precision, scale, 0);
        record.typeInfo = infConnection().findTypeInfo(row);
    }
    resultColumnCount = count;
    return 0;
}

int InfStatement::allocateResultBuffers()
{
    if (!columns_ || resultBuffers_)
        return 0;
    // One block: the indicators of every column, then each column's value, 8-byte aligned.
    const std::uint32_t limit = lvarcharLimit();
    std::size_t total = aligned(columns_->count() * sizeof(std::int16_t));
    for (const SQLIValue& column : *columns_)
        total += aligned(bufferSize(column, limit));
    resultBuffers_ = allocBlockOrReport<unsigned char>(total, true);
    if (!resultBuffers_)
        return 1;
    auto* indicators = reinterpret_cast<std::int16_t*>(resultBuffers_.get());
    std::size_t offset = aligned(columns_->count() * sizeof(std::int16_t));
    for (std::size_t i = 0; i < columns_->count(); ++i) {
        SQLIValue& column = (*columns_)[i];
        const std::size_t size = bufferSize(column, limit);
        column.indicator = &indicators[i];
        column.data = resultBuffers_.get() + offset;
        column.capacity = size;
        offset += aligned(size);
    }
    return 0;
}

void InfStatement::detachResultBuffers()
{
    if (columns_) {
        for (SQLIValue& column : *columns_) {
            column.data = nullptr;
            column.indicator = nullptr;
            column.capacity = 0;
        }
    }
    columns_ = nullptr;
    resultBuffers_.reset();
}

int InfStatement::executeOnServer()
{
    if (executedImmediately_)
        return 0;
    SQLIClientAPI* server = session();
    if (!server || !prepared_) {
        postError(server ? kKindSequenceError : kKindNotConnected);
        return 1;
    }
    rowsAffected_ = -1;
    procedureFetchFailed_ = false;
    if (bindLiteralValues() != 0)
        return 1;
    if (resultColumnCount > 0) {
        if (allocateResultBuffers() != 0)
            return 1;
        if (usesRowidKeyset_)
            return loadKeyset();
        const SQLIResult opened = parameterValues_.empty() ? server->openCursor(&sqli_)
                                                           : server->openCursorWithValues(&sqli_, parameterValues_);
        if (opened < 0)
            return serverFailed();
        cursorOpen_ = true;
        return spoolsRows() ? cacheRowsToFile() : 0;
    }
    const SQLIResult rc =
        parameterValues_.empty() ? server->executePrepared(&sqli_, false) : executeWithLongDataRetry(*server);
    if (rc < 0)
        return serverFailed();
    rowsAffected_ = rc == SQLI_NO_DATA ? 0 : sqli_.rowCount();
    return infConnection().commitAfterStatement(*this);
}

int InfStatement::closeServerCursor()
{
    if (!cursorOpen_)
        return 0;
    cursorOpen_ = false;
    wireRow_ = rowUndecoded_ = false;
    SQLIClientAPI* server = session();
    if (server && server->closeCursor(&sqli_) < 0)
        return serverFailed();
    return server ? infConnection().commitAfterStatement(*this) : 0;
}

int InfStatement::releaseServerStatement(bool final)
{
    int failed = closeServerCursor();
    // A lost session took the cursor and the statement with it: the release goes on as a final one.
    if (failed && !final && infConnection().sessionAlive())
        return 1;
    wireRow_ = rowUndecoded_ = false;
    detachResultBuffers();
    forgetCachedRows();
    if (prepared_) {
        prepared_ = false;
        SQLIClientAPI* server = session();
        if (server && server->releaseStatement(&sqli_) < 0) {
            serverFailed();
            failed = 1;
        }
    }
    sqli_.reset();
    sqli_.setCallbackArgument(this);
    executedImmediately_ = isSelect_ = isInsert_ = isExecuteProcedure_ = false;
    preparedText_.clear();
    markers_.clear();
    literals_.clear();
    markerOrder_.clear();
    serverMarkers_ = 0;
    rowsAffected_ = -1;
    resultColumnCount = 0;
    resultDescribed = false;
    if (ird().setRecordCount(0) != 0)
        failed = 1;
    return failed;
}
