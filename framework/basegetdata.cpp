// framework/basegetdata.cpp
//
// SQLGetData and the transfer of one column of the current row, which the bound-column transfer
// of the fetch engine shares. The driver decodes the value and the conversion engine writes it
// (getColumnData); this file adds the ODBC rules on which columns may be read, in which order and
// in pieces. A piece that was cut advances the offset the conversion engine reads from by the
// length the engine reports for it (partialPieceLength): partialConvertedOffset in the re-encoded
// text while partialConverted is set, else partialSourceOffset in the source value, so the next
// piece starts at the first byte not given. A first read of a value as text goes to the driver's
// direct writer when it has one (planDirectColumn), which writes the value whole or leaves it to
// the engine.
#include <new>

#include "framework/baseattr.h"
#include "framework/basecatalog.h"
#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/baseenv.h"
#include "framework/basesqltoc.h"
#include "framework/basestmt.h"
#include "framework/basestmtattr.h"
#include "framework/basestring.h"

namespace {
// WorkArounds: an empty value reads as NULL.
constexpr std::uint32_t kWorkAroundEmptyAsNull = 0x80000000;

bool isLongType(SQLSMALLINT sqlType)
{
    return sqlType == SQL_LONGVARCHAR || sqlType == SQL_WLONGVARCHAR || sqlType == SQL_LONGVARBINARY;
}

bool isCharacterCType(SQLSMALLINT cType) { return cType == SQL_C_CHAR || cType == SQL_C_WCHAR; }
}  // namespace

void BaseStatement::resetGetDataProgress()
{
    getDataColumn_ = 0;
    getDataCType_ = 0;
    getDataReturned_ = 0;
    columnFullyReturned_ = false;
    partialSourceOffset = partialConvertedOffset = partialPieceLength = 0;
    partialConverted = false;
    partialConvertedText.clear();  // keeps its capacity
}

int BaseStatement::directWriterFor(SQLUSMALLINT column, SQLSMALLINT cType)
{
    if (catalogInfo || (cType != SQL_C_CHAR && cType != SQL_C_WCHAR) ||
        (connection_.workArounds() & (kWorkAroundEmptyAsNull | kWorkAroundDropTrailingZeros)))
        return 0;
    return planDirectColumn(column, cType);
}

int BaseStatement::getDataWriterFor(SQLUSMALLINT column, SQLSMALLINT cType)
{
    if (getDataWriters_.size() < column) {
        try {
            getDataWriters_.resize(column, GetDataWriter{0, 0});
        } catch (const std::bad_alloc&) {
            return 0;  // the engine reads the value instead
        }
    }
    GetDataWriter& kept = getDataWriters_[column - 1u];
    if (kept.cType != cType)
        kept = {cType, directWriterFor(column, cType)};
    return kept.writer;
}

int BaseStatement::transferColumnData(SQLUSMALLINT column, SQLSMALLINT cType, BaseOutString& out)
{
    if (cType == SQL_ARD_TYPE)
        if (const BaseAXDRecord* record = ard().axdRecord(static_cast<SQLSMALLINT>(column)))
            cType = record->cType;
    if (catalogInfo)
        return catalogInfo->getColumnValue(column, cType, out);
    if (readColumnData(column, cType, out) != 0)
        return 1;
    if ((connection_.workArounds() & kWorkAroundEmptyAsNull) && out.hasZeroLength())
        return out.setNull();
    return 0;
}

int BaseStatement::readColumnData(SQLUSMALLINT column, SQLSMALLINT cType, BaseOutString& out)
{
    if (options.maxLength == 0)
        return getColumnData(column, cType, out);
    const BaseIRDRecord* irdRecord = ird().irdRecord(static_cast<SQLSMALLINT>(column));
    if (!irdRecord || !isLongType(irdRecord->conciseType()))
        return getColumnData(column, cType, out);
    const SQLSMALLINT sqlType = irdRecord->conciseType();

    // SQL_ATTR_MAX_LENGTH: the application sees at most that many bytes of a long value, and
    // that is all it is told there is.
    SQLLEN allowance = static_cast<SQLLEN>(options.maxLength) - getDataReturned_;
    if (allowance < 0)
        allowance = 0;
    const int terminator = cType == SQL_C_WCHAR ? 2 : cType == SQL_C_CHAR ? 1 : 0;
    if (isCharacterCType(cType)) {
        if (sqlType == SQL_LONGVARBINARY)
            allowance *= 2;
        allowance += terminator;
    }
    if (allowance >= out.bufferLength())
        return getColumnData(column, cType, out);
    out.limitBuffer(allowance);
    const std::size_t before = errors_.size();
    if (getColumnData(column, cType, out) != 0)
        return 1;
    // The warning of the cut the limit made goes: the application asked for no more.
    if (errors_.size() > before) {
        if (ZoError* cut = errors_.removeLast(); cut && !cut->isStatic())
            delete cut;
        out.setResultLength(allowance - terminator);
    }
    return 0;
}

int BaseStatement::getDataBody(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER target, SQLLEN bufferLength,
                               SQLLEN* strLenOrInd)
{
    if (cursorState_ != BaseCursorState::CursorOpen || rowsetPosition == 0 || rowsetPosition == -1) {
        postError(kKindInvalidCursorState);
        return 1;
    }
    if (options.cursorType == SQL_CURSOR_FORWARD_ONLY && lastRowsetSize_ > 1) {
        postError(kKindInvalidCursorPosition);
        return 1;
    }
    if (column == 0) {
        const std::uint32_t capabilities = connection_.cursorCapabilities(cursorWordOf(options.cursorType));
        if (options.useBookmarks != SQL_UB_OFF && (capabilities & kCapBookmarkByFramework)) {
            // The bookmark is the row's number, in the 32-bit or 64-bit C type asked for.
            const auto bookmark = static_cast<std::uint32_t>(getCurrentRowNumber());
            BaseOutString out(target, bufferLength, strLenOrInd);
            if (cType == SQL_C_SBIGINT || cType == SQL_C_UBIGINT) {
                const std::uint64_t wide = bookmark;
                out.setBytes(&wide, sizeof wide);
            } else {
                out.setBytes(&bookmark, sizeof bookmark);
            }
            return 0;
        }
        if (!(capabilities & kCapBookmark)) {
            postError(kKindInvalidNumber);
            return 1;
        }
    }
    if (column > resultColumnCount - hiddenColumnCount) {
        postError(kKindInvalidNumber);
        return 1;
    }
    if (column <= highestBoundColumn || column < getDataColumn_) {
        if (getDataExtensions_ < 0) {
            SQLUINTEGER extensions = 0;
            if (connection_.getInfoValue(SQL_GETDATA_EXTENSIONS, extensions) != 0)
                return 1;
            getDataExtensions_ = static_cast<SQLINTEGER>(extensions);
        }
        const auto extensions = static_cast<SQLUINTEGER>(getDataExtensions_);
        const BaseRecord* record = ard().record(static_cast<SQLSMALLINT>(column));
        const bool bound = record && record->dataPtr;
        const bool allowed = (column > highestBoundColumn ||
                              ((extensions & SQL_GD_ANY_COLUMN) && (!bound || (extensions & SQL_GD_BOUND)))) &&
            (column >= getDataColumn_ || (extensions & SQL_GD_ANY_ORDER));
        if (!allowed) {
            postError(kKindInvalidNumber);
            return 1;
        }
    }
    diagColumn_ = column;
    errors_.currentRow = &currentRow;
    errors_.currentColumn = &diagColumn_;
    if (!isCurrentRowValid()) {
        const bool noRow = currentRow >= rowStatus_.size() || rowStatus_[currentRow] == SQL_ROW_NOROW;
        postError(noRow ? kKindInvalidCursorState : kKindInvalidCursorPosition);
        return 1;
    }
    const SQLSMALLINT sqlType = ird().record(static_cast<SQLSMALLINT>(column))->conciseType();
    if (connection_.environment().isOdbc2() && cType >= SQL_C_DATE && cType <= SQL_C_TIMESTAMP)
        cType = static_cast<SQLSMALLINT>(cType + 82);
    if (cType == SQL_ARD_TYPE) {
        const BaseAXDRecord* record = ard().axdRecord(static_cast<SQLSMALLINT>(column));
        cType = record ? record->cType : SQL_C_DEFAULT;
    }
    if (cType == SQL_C_DEFAULT)
        cType = defaultCType(sqlType, connection_.attributes().ansiApplication);

    if (column == getDataColumn_) {
        if (columnFullyReturned_) {
            if (strLenOrInd)
                *strLenOrInd = 0;
            return -1;  // SQL_NO_DATA
        }
        if (getDataReturned_ > 0 && cType != getDataCType_) {
            postError(kKindBufferType);
            return 1;
        }
    } else {
        resetGetDataProgress();
        getDataColumn_ = column;
    }
    // A first read of the value into a buffer that takes it whole needs no engine. Writers are
    // only made for SQL_C_CHAR and SQL_C_WCHAR, which every SQL type converts to.
    const int writer =
        getDataReturned_ == 0 && target && options.maxLength == 0 && column > 0 ? getDataWriterFor(column, cType) : 0;
    if (writer == 0 && checkSqlToCConversion(column, sqlType, cType) != 0)
        return 1;
    const int width = cType == SQL_C_WCHAR ? 2 : cType == SQL_C_CHAR ? 1 : 0;
    BaseOutString out(target, bufferLength, strLenOrInd, nullptr, width);
    if (writer != 0) {
        const int rc = writeDirectColumn(column, writer, out);
        if (rc > 0)
            return 1;
        if (rc == 0) {
            getDataCType_ = cType;
            columnFullyReturned_ = true;
            return 0;
        }
    }
    const std::size_t before = errors_.size();
    if (transferColumnData(column, cType, out) != 0)
        return 1;
    getDataCType_ = cType;
    // Only a piece that ends in the truncation warning leaves more to read: a value SQL_ATTR_
    // MAX_LENGTH cut had its warning taken back and is whole as far as the application goes.
    const ZoError* last = errors_.size() > before ? errors_.last() : nullptr;
    if (!last || last->stateIndex() != kKindTruncated) {
        columnFullyReturned_ = true;
        return 0;
    }
    // The engine tells how far its piece moves the offset it reads from.
    getDataReturned_ += static_cast<SQLLEN>(partialPieceLength);
    if (partialConverted)
        partialConvertedOffset += partialPieceLength;
    else
        partialSourceOffset += partialPieceLength;
    return 0;
}

SQLRETURN BaseStatement::getData(SQLUSMALLINT columnNumber, SQLSMALLINT targetType, SQLPOINTER targetValue,
                                 SQLLEN bufferLength, SQLLEN* strLenOrInd)
{
    BaseStatementCall call(*this, SQL_API_SQLGETDATA);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    const int rc = getDataBody(columnNumber, targetType, targetValue, bufferLength, strLenOrInd);
    return call.exit(rc < 0 ? SQL_NO_DATA : rc == 0 ? SQL_SUCCESS : SQL_ERROR);
}
